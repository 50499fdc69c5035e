#pragma once
// One finished result handed from a worker thread to the user interface thread: holds
// nothing or one value, behind one lock, shared by both sides (std::shared_ptr), so that a
// result may arrive after the window that waited for it is gone. A value put in while
// another waits replaces it.

#include <mutex>
#include <optional>
#include <utility>

namespace kestrin {

template <class T>
class HandOver {
 public:
  void put(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  std::optional<T> take() {
    std::lock_guard lock(mutex_);
    std::optional<T> out = std::move(value_);
    value_.reset();
    return out;
  }

 private:
  std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace kestrin
