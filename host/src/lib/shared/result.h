#pragma once
// Errors are values: every fallible operation of the host answers either its value or
// one plain text, which travels to the page unchanged as a command's rejection.
#include <string>
#include <utility>
#include <variant>

namespace glimmerleaf {

struct Error {
  std::string text;
};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : outcome_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : outcome_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return outcome_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(outcome_); }
  const T& value() const& { return std::get<0>(outcome_); }
  T&& value() && { return std::get<0>(std::move(outcome_)); }
  const std::string& error() const { return std::get<1>(outcome_).text; }

 private:
  std::variant<T, Error> outcome_;
};

// The outcome of an operation that yields nothing but may fail.
struct Done {};
using Status = Result<Done>;
inline Status done() { return Done{}; }

}  // namespace glimmerleaf
