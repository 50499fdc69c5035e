#pragma once
// How the core reports failure: an operation gives either its value or a finished message
// for the user (one plain English sentence). Nothing is thrown across the core.

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace kestrin {

// A failure's message, as handed to a Result. Spelled out at the call site:
// `return Message{"Your box's Wi-Fi settings couldn't be read."};`
struct Message {
  std::string text;
};

// Nothing when the operation worked, otherwise the message for the user.
using MaybeMessage = std::optional<std::string>;

template <class T>
class Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Message message) : message_(std::move(message.text)) {}

  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return *value_;
  }
  const T& value() const& {
    assert(ok());
    return *value_;
  }
  T&& value() && {
    assert(ok());
    return std::move(*value_);
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  // The message of a failed operation; empty when it worked.
  const std::string& message() const { return message_; }

 private:
  std::optional<T> value_;
  std::string message_;
};

}  // namespace kestrin
