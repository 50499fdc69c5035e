/*
 * Carries the same TCP operations over Winsock. connect_tcp and listen_tcp start Winsock before
 * anything else, so the functions that take a Socket can count on it running. Connecting goes
 * through address_lookup, which is given connect_one; that function waits with select on a
 * non-blocking socket and returns it in blocking mode. Errors come from WSAGetLastError rather
 * than errno, and a Socket owns each new handle at once, so early returns close it.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <memory>
#include <mutex>

#include "base/text.h"
#include "platform/address_lookup.h"
#include "platform/os_error.h"
#include "platform/socket.h"

namespace kestrin {
namespace {

using address_lookup::AddressList;
using address_lookup::resolve;

SOCKET handle_of(const Socket& socket) { return static_cast<SOCKET>(socket.get()); }

Message os_failure(int code) { return Message{os_error_text(code)}; }
// Has to run before another Winsock call, which could replace the thread's last error.
Message last_failure() { return os_failure(WSAGetLastError()); }

// Winsock wants WSAStartup once before any other call; it is never undone (the process
// ends with it).
bool start_winsock() {
  // The first caller runs WSAStartup and concurrent ones wait for it; later callers reuse the
  // stored result, so a failed start is not tried again.
  static std::once_flag once;
  static int result = 0;
  std::call_once(once, [] {
    WSADATA data;
    result = WSAStartup(MAKEWORD(2, 2), &data);
  });
  // WSAStartup returns its error directly, so it is set here on every call for the last_failure()
  // that follows.
  if (result != 0) WSASetLastError(result);
  return result == 0;
}

bool set_blocking(SOCKET s, bool blocking) {
  u_long non_blocking = blocking ? 0 : 1;
  return ioctlsocket(s, FIONBIO, &non_blocking) == 0;
}

timeval to_timeval(std::chrono::milliseconds timeout) {
  timeval t{};
  // A passed deadline gives a negative count; as 0 it makes select check once and return. 1500 ms
  // becomes 1 s and 500000 µs.
  const long long ms = std::max<long long>(0, timeout.count());
  t.tv_sec = static_cast<long>(ms / 1000);
  t.tv_usec = static_cast<long>(ms % 1000 * 1000);
  return t;
}

}  // namespace

// getaddrinfo gives Winsock codes, which FormatMessageW knows.
Message address_lookup::lookup_failure(int code) { return os_failure(code); }

void Socket::close() {
  if (!valid()) return;
  // closesocket may replace the last error, which a caller may still want to read after a Socket
  // goes.
  const int saved = WSAGetLastError();
  closesocket(static_cast<SOCKET>(release()));
  WSASetLastError(saved);
}

namespace {

// One address, within what is left of the time: the socket, or the failure and whether it
// was a refusal.
Result<Socket> connect_one(const address_lookup::Endpoint& endpoint,
                           std::chrono::steady_clock::time_point deadline, bool& refused) {
  refused = false;
  const auto connect_failure = [&refused](int code) {
    refused = code == WSAECONNREFUSED;
    return os_failure(code);
  };
  // INVALID_SOCKET has all bits set, so the cast turns it into -1, the kInvalid that valid() tests
  // for.
  Socket socket(static_cast<std::intptr_t>(::socket(endpoint.family, SOCK_STREAM, IPPROTO_TCP)));
  if (!socket.valid()) return last_failure();
  const SOCKET s = handle_of(socket);
  if (!set_blocking(s, false)) return last_failure();
  if (connect(s, reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length) != 0) {
    const int code = WSAGetLastError();
    // WSAEWOULDBLOCK is Winsock's sign that the connection is under way; another code is the final
    // result.
    if (code != WSAEWOULDBLOCK) return connect_failure(code);
    // A failed connection shows in the exception set, a made one in the write set.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s, &writable);
    FD_SET(s, &failed);
    timeval limit = to_timeval(std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now()));
    // Winsock ignores the first argument, which elsewhere is the highest descriptor plus one.
    const int ready = select(0, nullptr, &writable, &failed, &limit);
    if (ready == SOCKET_ERROR) return last_failure();
    if (ready == 0) return Message{"connection timed out"};
    int error = 0;
    int length = sizeof error;
    // Either set can end the wait, so SO_ERROR decides: 0 means connected, otherwise it is the
    // Winsock code, and WSAECONNREFUSED sets `refused`.
    if (getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
      return last_failure();
    }
    if (error != 0) return connect_failure(error);
  }
  if (!set_blocking(s, true)) return last_failure();
  return socket;
}

}  // namespace

Result<Socket> connect_tcp(const std::string& host, std::uint16_t port,
                           std::chrono::milliseconds timeout, bool* refused, std::string* peer) {
  if (refused) *refused = false;
  // Name resolution needs Winsock too, so this comes before connect_any. `refused` is already
  // false if the start fails.
  if (!start_winsock()) return last_failure();
  return address_lookup::connect_any(host, port, timeout, refused, peer, connect_one);
}

bool set_send_receive_timeouts(Socket& socket, std::chrono::milliseconds timeout) {
  // Winsock takes these limits as a DWORD of milliseconds, not a timeval; 0 means no limit.
  const DWORD ms = static_cast<DWORD>(timeout.count());
  const char* value = reinterpret_cast<const char*>(&ms);
  const bool receive = setsockopt(handle_of(socket), SOL_SOCKET, SO_RCVTIMEO, value, sizeof ms) == 0;
  const bool send = setsockopt(handle_of(socket), SOL_SOCKET, SO_SNDTIMEO, value, sizeof ms) == 0;
  return receive && send;
}

MaybeMessage send_all(Socket& socket, std::string_view bytes) {
  while (!bytes.empty()) {
    // send takes an int length, so a piece is at most 1 << 30 bytes: 3 GiB needs at least three
    // rounds.
    const int piece = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 30));
    const int sent = send(handle_of(socket), bytes.data(), piece, 0);
    if (sent == SOCKET_ERROR) {
      if (WSAGetLastError() == WSAEINTR) continue;
      return os_error_text(WSAGetLastError());
    }
    if (sent == 0) return "failed to write whole buffer";
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return std::nullopt;
}

Result<std::size_t> receive_some(Socket& socket, char* buffer, std::size_t capacity) {
  // Capping the int length is harmless to callers, who must expect fewer bytes than `capacity`
  // anyway.
  const int piece = static_cast<int>(std::min<std::size_t>(capacity, 1 << 30));
  for (;;) {
    const int got = recv(handle_of(socket), buffer, piece, 0);
    if (got != SOCKET_ERROR) return static_cast<std::size_t>(got);
    if (WSAGetLastError() != WSAEINTR) return last_failure();
  }
}

bool wait_readable(Socket& socket, std::chrono::milliseconds timeout) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(handle_of(socket), &readable);
  timeval limit = to_timeval(timeout);
  // A select error is -1 and gives false, just as a time-out does.
  return select(0, &readable, nullptr, nullptr, &limit) > 0;
}

Result<Socket> listen_tcp(const std::string& address, std::uint16_t port, int backlog) {
  if (!start_winsock()) return last_failure();
  Result<AddressList> addresses = resolve(address, port, true);
  if (!addresses) return Message{addresses.message()};
  // `first` refers into the list that `addresses` holds, so the list must live until bind has read
  // the address.
  const addrinfo& first = *addresses.value();
  Socket socket(static_cast<std::intptr_t>(::socket(first.ai_family, SOCK_STREAM, IPPROTO_TCP)));
  if (!socket.valid()) return last_failure();
  // SO_REUSEADDR is not set here: on Windows it would let a socket bind a port that another one
  // still holds.
  if (bind(handle_of(socket), first.ai_addr, static_cast<int>(first.ai_addrlen)) != 0) {
    return last_failure();
  }
  if (listen(handle_of(socket), backlog) != 0) return last_failure();
  return socket;
}

Result<Socket> accept_tcp(Socket& listener) {
  for (;;) {
    const SOCKET s = accept(handle_of(listener), nullptr, nullptr);
    if (s != INVALID_SOCKET) return Socket(static_cast<std::intptr_t>(s));
    const int error = WSAGetLastError();
    // WSAECONNRESET means a queued client dropped its connection before it was accepted; the
    // listener goes on to the next.
    if (error != WSAEINTR && error != WSAECONNRESET) return os_failure(error);
  }
}

}  // namespace kestrin
