#pragma once
// One command call of the page as the shell hands it on: the name exactly as sent, the
// argument object as JSON text, and the channel through which it is answered once.
#include <functional>
#include <string>
#include <utility>

namespace glimmerleaf::shell {

struct Answer {
  bool is_error = false;
  std::string body;  // the JSON text of the value, or the plain error text

  static Answer value(std::string json) { return {false, std::move(json)}; }
  static Answer error(std::string text) { return {true, std::move(text)}; }
};

class CommandCall {
 public:
  // Delivers the answer to the page; callable from any thread (the shell marshals it to
  // its main thread).
  using Responder = std::function<void(Answer)>;

  CommandCall(std::string name, std::string args_json, Responder respond)
      : name_(std::move(name)), args_json_(std::move(args_json)), respond_(std::move(respond)) {}
  CommandCall(CommandCall&&) = default;
  CommandCall& operator=(CommandCall&&) = default;
  CommandCall(const CommandCall&) = delete;
  CommandCall& operator=(const CommandCall&) = delete;

  const std::string& name() const { return name_; }
  const std::string& args_json() const { return args_json_; }
  bool answered() const { return !respond_; }

  // Hands the answer over to be given later, once; the call itself counts as answered.
  Responder defer() { return std::exchange(respond_, nullptr); }

  // Only the first answer reaches the page. Call it from the thread that holds the call.
  void answer(Answer answer) {
    if (auto respond = std::exchange(respond_, nullptr)) respond(std::move(answer));
  }

 private:
  std::string name_;
  std::string args_json_;
  Responder respond_;
};

}  // namespace glimmerleaf::shell
