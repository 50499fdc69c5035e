#include "base/secret_text.h"

namespace kestrin {

void wipe_bytes(void* bytes, std::size_t count) {
  // Stores through a volatile pointer are never dropped, even right before a free.
  volatile unsigned char* p = static_cast<volatile unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) p[i] = 0;
}

void wipe_string(std::string& text) {
  wipe_bytes(text.data(), text.capacity());
  text.clear();
}

}  // namespace kestrin
