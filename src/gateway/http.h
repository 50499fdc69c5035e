#pragma once
// One HTTP/1.1 exchange with the box over a fresh TCP connection: send one request marked
// "Connection: close", read until the box closes, and split what came back into a status
// code and a body text. The endpoints are the callers' business.
//
// The address may carry a port ("host:port", "[IPv6]:port"). Without one, port 80 is tried
// first and, when the box refuses that connection, 8080 (newer firmware serves its API
// there only); the port that answered is remembered for the address until another address
// is used, so later exchanges go straight there, and when that port refuses later (a
// firmware update moved the box overnight) the other one is tried once.
//
// A request that carries a token or signs in goes only to an address of the home network
// (is_home_address on the address actually connected to), unless public routers are allowed.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "gateway/box_address.h"

namespace kestrin {

struct HttpReply {
  std::uint32_t status = 0;            // as the box wrote it; any value is taken
  std::string body;                    // chunked coding undone; invalid UTF-8 replaced by U+FFFD
  std::optional<std::int64_t> date{};  // the Date header, seconds since 1970, when it reads
  friend bool operator==(const HttpReply&, const HttpReply&) = default;
};

// The fixed limits of every exchange with the box.
struct ExchangeLimits {
  std::uint16_t port = 80;  // the first port tried at an address without one
  std::chrono::milliseconds connect_time{5000};
  std::chrono::milliseconds send_receive_time{10000};  // for each send and each receive
  std::size_t largest_answer = 5'000'000;  // head and body together
  std::uint16_t fallback_port = 8080;      // tried once when `port` refuses the connection
};
inline constexpr ExchangeLimits kBoxLimits{};

// One exchange with the box at `address` (an IPv4 or IPv6 address or a host name, with or
// without a port, see above). Every status comes back as an HttpReply; the message is one of the
// two sentences "Your T-Mobile box at {} couldn't be reached ({})." and "Your T-Mobile box sent an
// answer Kestrin couldn't read."
Result<HttpReply> box_request(const std::string& address, std::string_view method,
                              std::string_view path, const std::optional<std::string>& token,
                              const std::optional<std::string>& body);

// The same with other limits (tests shorten the time limits).
Result<HttpReply> box_request(const ExchangeLimits& limits, const std::string& address,
                              std::string_view method, std::string_view path,
                              const std::optional<std::string>& token,
                              const std::optional<std::string>& body);

// An exchange as above, and whether the request went out whole while no answer head came
// back (the box closed the connection or let the time run out first): a box that takes
// new Wi-Fi settings restarts its Wi-Fi and often drops the request's own connection.
struct Exchange {
  Result<HttpReply> reply;
  bool answer_lost = false;
  // The request went out whole, whatever came back: it reached the box. False when the
  // connection could not be made or the request could not be written (or no sign-in).
  bool request_sent = false;
  std::uint16_t port = 0;  // the port connected to; 0 when no connection was made
};
Exchange box_exchange(const ExchangeLimits& limits, const std::string& address,
                      std::string_view method, std::string_view path,
                      const std::optional<std::string>& token,
                      const std::optional<std::string>& body);

// The bytes of the request (`host` is the Host value): request line, Host, Connection, Accept,
// Authorization (with a token), Content-Type and Content-Length (with a body; "Content-Length: 0"
// for a POST without one), a blank line and the body.
std::string request_bytes(std::string_view host, std::string_view method, std::string_view path,
                          const std::optional<std::string>& token,
                          const std::optional<std::string>& body);

// "Sun, 06 Nov 1994 08:49:37 GMT" (the HTTP date): seconds since 1970.
std::optional<std::int64_t> http_date(std::string_view text);

// Reads an answer received in full (up to the close or the size limit): the head up to
// the first blank line, the status word, chunked coding, UTF-8 with replacement.
Result<HttpReply> read_answer(std::string_view bytes);

}  // namespace kestrin
