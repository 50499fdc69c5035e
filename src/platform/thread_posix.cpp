#include "platform/thread.h"

namespace kestrin {

// The C library frees an ended thread's stack itself.
void release_unused_stack() {}

}  // namespace kestrin
