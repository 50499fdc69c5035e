/*
 * Carries TCP traffic over POSIX sockets, from connecting or listening to sending, receiving and
 * waiting. connect_tcp hands connect_one to address_lookup, which supplies an endpoint and a
 * deadline; connect_one connects in non-blocking mode and gives back a blocking socket, which the
 * send and receive calls rely on. A new descriptor goes straight into a Socket, so an early return
 * closes it. Failures become text from errno right where they happen, before another call can
 * change it.
 */
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "base/text.h"
#include "platform/address_lookup.h"
#include "platform/os_error.h"
#include "platform/socket.h"

namespace kestrin {
namespace {

using address_lookup::AddressList;
using address_lookup::resolve;

int fd_of(const Socket& socket) { return static_cast<int>(socket.get()); }

Message os_failure(int code) { return Message{os_error_text(code)}; }

// Changes O_NONBLOCK alone and writes the other status flags back as they were read.
bool set_blocking(int fd, bool blocking) {
  const int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  return fcntl(fd, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK) == 0;
}

// poll() that resumes after a signal with the time that is left.
int poll_one(int fd, short events, std::chrono::milliseconds timeout) {
  // The deadline is fixed once, so repeated signals cannot stretch the wait: interrupted after 300
  // of 1000 ms, the next poll gets at most 700.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pollfd entry{fd, events, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait forever, so a passed deadline becomes 0, which
    // checks once and returns.
    const int ready = poll(&entry, 1, static_cast<int>(std::max<std::int64_t>(0, left.count())));
    if (ready >= 0 || errno != EINTR) return ready;
  }
}

}  // namespace

// getaddrinfo's own codes have their own descriptions; EAI_SYSTEM means errno tells.
Message address_lookup::lookup_failure(int code) {
  if (code == EAI_SYSTEM) return os_failure(errno);
  return Message{fill("{} (os error {})", {gai_strerror(code), decimal(code)})};
}

void Socket::close() {
  if (!valid()) return;
  // ::close may change errno, which a caller may still want to read after a Socket goes. release()
  // empties the object as well, so a second close does nothing.
  const int saved = errno;
  ::close(static_cast<int>(release()));
  errno = saved;
}

namespace {

// One address, within what is left of the time: the socket, or the failure and whether it
// was a refusal.
Result<Socket> connect_one(const address_lookup::Endpoint& endpoint,
                           std::chrono::steady_clock::time_point deadline, bool& refused) {
  refused = false;
  // Used for the connection attempt's own result; failures of socket, fcntl or poll, and a
  // time-out, leave `refused` false.
  const auto connect_failure = [&refused](int code) {
    refused = code == ECONNREFUSED;
    return os_failure(code);
  };
  Socket socket(::socket(endpoint.family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return os_failure(errno);
  const int fd = fd_of(socket);
  if (!set_blocking(fd, false)) return os_failure(errno);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length) != 0) {
    // EINPROGRESS means the outcome comes later; another code is final, and a refusal can arrive
    // at once.
    if (errno != EINPROGRESS) return connect_failure(errno);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const int ready = poll_one(fd, POLLOUT, std::max(left, std::chrono::milliseconds(0)));
    if (ready < 0) return os_failure(errno);
    if (ready == 0) return Message{"connection timed out"};
    int error = 0;
    socklen_t length = sizeof error;
    // Writable says just that the attempt has ended. SO_ERROR holds how: 0 for a connection,
    // otherwise an errno value such as ECONNREFUSED.
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return os_failure(errno);
    if (error != 0) return connect_failure(error);
  }
  // Left non-blocking, a later send or receive that had to wait would fail with EAGAIN.
  if (!set_blocking(fd, true)) return os_failure(errno);
  return socket;
}

}  // namespace

Result<Socket> connect_tcp(const std::string& host, std::uint16_t port,
                           std::chrono::milliseconds timeout, bool* refused, std::string* peer) {
  if (refused) *refused = false;
  return address_lookup::connect_any(host, port, timeout, refused, peer, connect_one);
}

bool set_send_receive_timeouts(Socket& socket, std::chrono::milliseconds timeout) {
  timeval limit{};
  // 1500 ms becomes 1 s and 500000 µs, as tv_usec must stay below a million. A timeout of 0 means
  // no limit.
  limit.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>(timeout.count() % 1000 * 1000);
  const bool receive = setsockopt(fd_of(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) == 0;
  const bool send = setsockopt(fd_of(socket), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
  return receive && send;
}

MaybeMessage send_all(Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // MSG_NOSIGNAL: a peer that went away gives EPIPE here, not a SIGPIPE that ends us.
    const ssize_t sent = send(fd_of(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    if (sent == 0) return "failed to write whole buffer";
    // After 400 of 1000 bytes went out, the next send starts at byte 400.
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return std::nullopt;
}

Result<std::size_t> receive_some(Socket& socket, char* buffer, std::size_t capacity) {
  for (;;) {
    const ssize_t got = recv(fd_of(socket), buffer, capacity, 0);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return os_failure(errno);
  }
}

bool wait_readable(Socket& socket, std::chrono::milliseconds timeout) {
  // poll also reports hang-ups and errors, so after true the next receive may return 0 or fail. A
  // failed poll gives false, like a time-out.
  return poll_one(fd_of(socket), POLLIN, timeout) > 0;
}

Result<Socket> listen_tcp(const std::string& address, std::uint16_t port, int backlog) {
  Result<AddressList> addresses = resolve(address, port, true);
  if (!addresses) return Message{addresses.message()};
  const addrinfo& first = *addresses.value();
  Socket socket(::socket(first.ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return os_failure(errno);
  // Lets a new listener take the address while old connections sit in TIME_WAIT.
  const int on = 1;
  setsockopt(fd_of(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (bind(fd_of(socket), first.ai_addr, first.ai_addrlen) != 0) return os_failure(errno);
  if (listen(fd_of(socket), backlog) != 0) return os_failure(errno);
  return socket;
}

Result<Socket> accept_tcp(Socket& listener) {
  for (;;) {
    const int fd = accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return Socket(fd);
    // ECONNABORTED concerns one client that gave up while queued; the listener still works, so the
    // wait goes on.
    if (errno != EINTR && errno != ECONNABORTED) return os_failure(errno);
  }
}

}  // namespace kestrin
