#pragma once
// An in-memory window shell for unit tests: it records what the host asks of it and
// fails where a test tells it to.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/commands/application.h"
#include "shell/shell.h"

namespace glimmerleaf::testing {

class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  // Requests in the order they came, such as "show", "set_focus", "hide".
  std::vector<std::string> requests;
  bool visible = true;
  bool maximized = false;
  shell::Point position{100, 80};
  shell::Size size{820, 520};
  std::optional<std::string> failure;  // every request fails with this text
  std::map<std::string, std::string> request_failures;  // one request fails with its text
  std::function<void()> on_close;  // the page hearing the close request, when one listens

  const std::string& label() const override { return label_; }
  Status show() override { return record("show", [&] { visible = true; }); }
  Status hide() override { return record("hide", [&] { visible = false; }); }
  Status set_focus() override { return record("set_focus", [] {}); }
  Result<bool> is_visible() override { return answer("is_visible", visible); }
  Result<bool> is_maximized() override { return answer("is_maximized", maximized); }
  Result<shell::Point> outer_position() override { return answer("outer_position", position); }
  Result<shell::Size> outer_size() override { return answer("outer_size", size); }
  Status set_size(shell::Size outer) override { return record("set_size", [&] { size = outer; }); }
  Status set_position(shell::Point outer) override {
    return record("set_position", [&] { position = outer; });
  }
  void start_dragging(std::function<void(Status)> settled) override {
    settled(record("start_dragging", [] {}));
  }
  Status toggle_maximize() override {
    return record("toggle_maximize", [&] { maximized = !maximized; });
  }
  Status close() override {
    return record("close", [&] {
      if (on_close) on_close();
    });
  }
  Status destroy() override { return record("destroy", [] {}); }

 private:
  template <class Change>
  Status record(const char* request, Change change) {
    if (std::optional<std::string> text = refusal(request)) return Error{*text};
    change();
    return done();
  }
  template <class T>
  Result<T> answer(const char* request, T value) {
    if (std::optional<std::string> text = refusal(request)) return Error{*text};
    return value;
  }
  std::optional<std::string> refusal(const char* request) {
    requests.push_back(request);
    if (auto found = request_failures.find(request); found != request_failures.end()) return found->second;
    return failure;
  }

  std::string label_;
};

class FakeGlobalShortcuts : public shell::GlobalShortcuts {
 public:
  std::map<std::string, Handler> registered;
  std::optional<std::string> failure;
  std::map<std::string, std::string> refusals;  // a shortcut refused with its text
  std::vector<std::string> calls;               // "register {}" and "unregister {}", in order
  bool throws = false;                          // registering throws, as a broken facility might
  std::optional<std::string> unregister_failure;  // every unregister fails with this text

  Status register_shortcut(std::string_view shortcut, Handler handler) override {
    calls.push_back("register " + std::string(shortcut));
    if (throws) throw std::runtime_error("the facility broke down");
    if (failure) return Error{*failure};
    if (auto refused = refusals.find(std::string(shortcut)); refused != refusals.end()) {
      return Error{refused->second};
    }
    registered[std::string(shortcut)] = std::move(handler);
    return done();
  }
  Status unregister_shortcut(std::string_view shortcut) override {
    calls.push_back("unregister " + std::string(shortcut));
    if (unregister_failure) return Error{*unregister_failure};
    registered.erase(std::string(shortcut));
    return done();
  }
};

struct EmittedEvent {
  std::string name;
  std::string payload_json;
  bool operator==(const EmittedEvent&) const = default;
};

class FakeShell : public shell::Shell {
 public:
  std::map<std::string, std::unique_ptr<FakeWindow>> windows;
  std::vector<EmittedEvent> emitted;
  std::optional<shell::TraySpec> tray;
  std::optional<std::string> tray_failure;
  std::vector<shell::Monitor> monitor_list;
  std::optional<std::string> monitors_failure;
  // Cannot be made, not even by root: tests that write point it at a folder of their own.
  std::filesystem::path data_folder = "/dev/null/local.glimmerleaf";
  FakeGlobalShortcuts shortcuts;
  // The desktop's proxy settings: the answers for each address, "direct://" when unlisted.
  std::shared_ptr<std::map<std::string, std::vector<std::string>>> system_proxy_answers =
      std::make_shared<std::map<std::string, std::vector<std::string>>>();

  FakeWindow& add_window(const std::string& label) {
    return *(windows[label] = std::make_unique<FakeWindow>(label));
  }

  shell::Window* find_window(std::string_view label) override {
    auto found = windows.find(std::string(label));
    return found == windows.end() ? nullptr : found->second.get();
  }
  Status emit(std::string_view event, std::string_view payload_json) override {
    emitted.push_back({std::string(event), std::string(payload_json)});
    return done();
  }
  Status create_tray(shell::TraySpec spec) override {
    if (tray_failure) return Error{*tray_failure};
    tray = std::move(spec);
    return done();
  }
  Result<std::vector<shell::Monitor>> monitors() override {
    if (monitors_failure) return Error{*monitors_failure};
    return monitor_list;
  }
  shell::GlobalShortcuts& global_shortcuts() override { return shortcuts; }
  Result<std::filesystem::path> app_data_folder() override { return data_folder; }
  shell::ProxyLookup system_proxies() override {
    return [answers = system_proxy_answers](const std::string& url) {
      auto found = answers->find(url);
      return found == answers->end() ? std::vector<std::string>{"direct://"} : found->second;
    };
  }

  void request_exit(int code) override {
    std::lock_guard guard(exit_lock_);
    exit_codes_.push_back(code);
  }
  std::vector<int> exit_codes() {
    std::lock_guard guard(exit_lock_);
    return exit_codes_;
  }

  // A clock that moves only when a test moves it.
  std::chrono::milliseconds now{0};
  void run_after(std::chrono::milliseconds delay, std::function<void()> callback) override {
    timers_.push_back({now + delay, std::move(callback)});
  }
  // Moves the clock on, running the callbacks that come due on the way, in time order, as
  // the loop would: none once an exit has been requested.
  void advance(std::chrono::milliseconds by) {
    const std::chrono::milliseconds until = now + by;
    while (exit_codes().empty()) {
      auto next = std::min_element(timers_.begin(), timers_.end(),
                                   [](const Timer& a, const Timer& b) { return a.due < b.due; });
      if (next == timers_.end() || next->due > until) break;
      now = next->due;
      std::function<void()> callback = std::move(next->callback);
      timers_.erase(next);
      callback();
    }
    now = until;
  }

  // The descriptors watched for reading, with what runs when one has something to read.
  std::map<int, std::function<void()>> readable_watches;
  void watch_readable(int fd, std::function<void()> on_readable) override {
    readable_watches[fd] = std::move(on_readable);
  }

 private:
  struct Timer {
    std::chrono::milliseconds due;
    std::function<void()> callback;
  };
  std::vector<Timer> timers_;

  std::mutex exit_lock_;
  std::vector<int> exit_codes_;
};

// The application as the host's operations receive it, over a fake shell.
struct FakeApplication {
  FakeShell shell;
  AppContext context = build_app_context({});
  BossShortcutState boss_shortcut;
  TaskRunner tasks{2};
  SerialWorker memory_worker;
  RelayTransfers relay;  // opened by the tests that send through it
  PendingQuit pending_quit;
  WindowFrameSaves frame_saves;
  Application app{{shell, boss_shortcut, frame_saves, pending_quit}, context, tasks, memory_worker, relay};
};

// Collects the answers of command calls, from whichever thread they come.
class AnswerLog {
 public:
  shell::CommandCall call(std::string name, std::string args_json) {
    return shell::CommandCall(std::move(name), std::move(args_json),
                              [this, index = reserve()](shell::Answer answer) {
                                std::lock_guard guard(lock_);
                                answers_[index] = std::move(answer);
                                order_.push_back(index);
                                changed_.notify_all();
                              });
  }

  std::optional<shell::Answer> answer(std::size_t index) {
    std::lock_guard guard(lock_);
    return answers_.at(index);
  }
  // Waits until the call with that index is answered; false after a generous limit.
  bool wait_for(std::size_t index) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, std::chrono::seconds(10),
                             [&] { return answers_.at(index).has_value(); });
  }
  // Indexes of the calls in the order their answers arrived.
  std::vector<std::size_t> answered_order() {
    std::lock_guard guard(lock_);
    return order_;
  }

 private:
  std::size_t reserve() {
    std::lock_guard guard(lock_);
    answers_.emplace_back();
    return answers_.size() - 1;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::optional<shell::Answer>> answers_;
  std::vector<std::size_t> order_;
};

}  // namespace glimmerleaf::testing
