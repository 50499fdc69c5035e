#pragma once
// One HTTP/1.1 exchange with the box over a fresh TCP connection: send one request marked
// "Connection: close", read until the box closes, and split what came back into a status
// code and a body text. The endpoints are the callers' business.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kestrin {

struct HttpReply {
  std::uint32_t status = 0;  // as the box wrote it; any value is taken
  std::string body;  // chunked coding undone; invalid UTF-8 replaced by U+FFFD
  friend bool operator==(const HttpReply&, const HttpReply&) = default;
};

// The fixed limits of every exchange with the box.
struct ExchangeLimits {
  std::uint16_t port = 80;
  std::chrono::milliseconds connect_time{5000};
  std::chrono::milliseconds send_receive_time{10000};  // for each send and each receive
  std::size_t largest_answer = 5'000'000;  // head and body together
};
inline constexpr ExchangeLimits kBoxLimits{};

// One exchange with the box at `address` (an IPv4 or IPv6 address or a host name, no
// port). Every status comes back as an HttpReply; the message is one of the two sentences
// "Your T-Mobile box at {} couldn't be reached ({})." and "Your T-Mobile box sent an
// answer Kestrin couldn't read."
Result<HttpReply> box_request(const std::string& address, std::string_view method,
                              std::string_view path, const std::optional<std::string>& token,
                              const std::optional<std::string>& body);

// The same with other limits (tests shorten the time limits).
Result<HttpReply> box_request(const ExchangeLimits& limits, const std::string& address,
                              std::string_view method, std::string_view path,
                              const std::optional<std::string>& token,
                              const std::optional<std::string>& body);

// The bytes of the request: request line, Host, Connection, Accept, Authorization (with a
// token), Content-Type and Content-Length (with a body; "Content-Length: 0" for a POST
// without one), a blank line and the body.
std::string request_bytes(std::string_view address, std::string_view method, std::string_view path,
                          const std::optional<std::string>& token,
                          const std::optional<std::string>& body);

// Reads an answer received in full (up to the close or the size limit): the head up to
// the first blank line, the status word, chunked coding, UTF-8 with replacement.
Result<HttpReply> read_answer(std::string_view bytes);

}  // namespace kestrin
