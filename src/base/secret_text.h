#pragma once
// Text that holds a secret (the router password and what is built from it): its memory is
// wiped before it goes back to the heap, whether the text is destroyed, moved from, or
// grows into a larger buffer. A short text sits inside the object itself (the small string
// buffer), which the allocator never sees: the destructor wipes that too.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace kestrin {

// Zeroes the bytes in a way the compiler may not leave out as a dead store.
void wipe_bytes(void* bytes, std::size_t count);

// Wipes a plain string's bytes (its whole buffer, not only the text) and empties it.
void wipe_string(std::string& text);

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    wipe_bytes(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const WipingAllocator&, const WipingAllocator&) { return true; }
};

class SecretText {
 public:
  using String = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

  SecretText() = default;
  SecretText(std::string_view text) : text_(text) {}
  SecretText(const char* text) : text_(text) {}
  SecretText(const std::string& text) : text_(text) {}
  SecretText(const SecretText& other) : text_(other.text_) {}
  SecretText(SecretText&& other) noexcept : text_(other.text_) { other.wipe(); }
  SecretText& operator=(const SecretText& other) {
    if (this != &other) {
      wipe();
      text_ = other.text_;
    }
    return *this;
  }
  SecretText& operator=(SecretText&& other) noexcept {
    if (this != &other) {
      wipe();
      text_ = other.text_;
      other.wipe();
    }
    return *this;
  }
  ~SecretText() { wipe(); }

  std::string_view view() const { return text_; }
  const char* data() const { return text_.data(); }
  std::size_t size() const { return text_.size(); }
  bool empty() const { return text_.empty(); }
  void append(std::string_view more) { text_.append(more); }
  void reserve(std::size_t bytes) { text_.reserve(bytes); }

  // Zeroes the whole buffer and leaves the text empty.
  void wipe() {
    wipe_bytes(text_.data(), text_.capacity());
    text_.clear();
  }

  friend bool operator==(const SecretText& a, const SecretText& b) { return a.text_ == b.text_; }

 private:
  String text_;
};

}  // namespace kestrin
