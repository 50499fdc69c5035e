/*
 * Holds one process-wide SocketSeams behind a mutex; readers get a copy, so they can call its
 * functions without holding the lock.
 */
#include <mutex>

#include "platform/socket.h"

namespace kestrin {
namespace {

std::mutex& seams_mutex() {
  static std::mutex mutex;
  return mutex;
}

SocketSeams& seams_held() {
  static SocketSeams seams;
  return seams;
}

}  // namespace

void set_socket_seams(SocketSeams seams) {
  std::lock_guard lock(seams_mutex());
  seams_held() = std::move(seams);
}

SocketSeams socket_seams() {
  std::lock_guard lock(seams_mutex());
  return seams_held();
}

}  // namespace kestrin
