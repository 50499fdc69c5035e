#pragma once
// TCP sockets: the client side of one exchange with the box, and the server side the box
// simulator uses. POSIX sockets natively, Winsock on Windows (initialised once per process
// on first use). Every failure comes back as the text the user will see inside the
// "couldn't be reached" message: "no address", "connection timed out", "failed to write
// whole buffer", or the system's description as "{} (os error {})".

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kestrin {

// One open socket, closed when the object goes. Move-only.
class Socket {
 public:
  Socket() = default;
  explicit Socket(std::intptr_t handle) : handle_(handle) {}
  ~Socket() { close(); }
  Socket(Socket&& other) noexcept : handle_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept {
    if (this != &other) {
      close();
      handle_ = other.release();
    }
    return *this;
  }
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  bool valid() const { return handle_ != kInvalid; }
  std::intptr_t get() const { return handle_; }
  std::intptr_t release() {
    const std::intptr_t h = handle_;
    handle_ = kInvalid;
    return h;
  }
  void close();  // keeps the thread's last error as it was

  // The native "no socket" value (-1 natively, INVALID_SOCKET on Windows) in this type.
  static constexpr std::intptr_t kInvalid = -1;

 private:
  std::intptr_t handle_ = kInvalid;
};

// Connects to (host, port). A host that reads as an IPv4 or IPv6 address (an IPv6 zone
// such as "%12" included) is used as it is; anything else goes to the system's name
// resolver, and each address it gives is tried in turn, all within the one `timeout`. With
// `refused`, tells whether a failure was every address refusing the connection (nothing
// listens on that port), as opposed to a time-out or any other failure. With `peer`, gives
// the numeric text of the address the connection was made to.
Result<Socket> connect_tcp(const std::string& host, std::uint16_t port,
                           std::chrono::milliseconds timeout, bool* refused = nullptr,
                           std::string* peer = nullptr);

// Stand-ins that let a test give a name addresses of its choosing and pretend a loopback
// connection went elsewhere, so that no test ever sends a byte beyond loopback.
struct SocketSeams {
  // The literal addresses of a host name; nothing: the system resolver answers.
  std::function<std::optional<std::vector<std::string>>(const std::string& host)> resolve;
  // The address reported for a connection, given the real one.
  std::function<std::string(const std::string& peer)> connected_as;
};
void set_socket_seams(SocketSeams seams);  // tests only
SocketSeams socket_seams();

// Limits each later send and receive on the socket. False when the system refused.
bool set_send_receive_timeouts(Socket& socket, std::chrono::milliseconds timeout);

// Sends every byte, retrying partial and interrupted sends. Nothing or the error's text.
MaybeMessage send_all(Socket& socket, std::string_view bytes);

// Receives up to `capacity` bytes into `buffer`: the count (0 when the peer closed the
// connection), or the error's text (a receive time-out included).
Result<std::size_t> receive_some(Socket& socket, char* buffer, std::size_t capacity);

// Waits until the socket has something to read (data, a closed connection or, on a
// listening socket, a connection to accept). False when the time ran out first.
bool wait_readable(Socket& socket, std::chrono::milliseconds timeout);

// A listening socket on a literal address and port. `backlog` is passed on as it is.
Result<Socket> listen_tcp(const std::string& address, std::uint16_t port, int backlog);

// The next connection of a listening socket (blocks; see wait_readable).
Result<Socket> accept_tcp(Socket& listener);

}  // namespace kestrin
