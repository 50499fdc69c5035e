/*
 * Turns answers into HTTP/1.1 bytes and reads a client's request into its parts. An Answer's head
 * comes from answer_head(), and the caller appends either the plain body or the output of
 * chunked_body(), to match the `chunked` flag it passed. In the other direction, read_request()
 * polls the socket until head and body have arrived, and returns nothing when the client leaves,
 * takes too long or sends too much, or when the simulator stops.
 */
#include "sim_wire.h"

#include <algorithm>
#include <cstdlib>

#include "base/text.h"
#include "base/unicode.h"
#include "box_json.h"
#include "box_models.h"

namespace kestrin::sim {
namespace {

constexpr std::chrono::seconds kRequestTime{10};  // a client gets this long to send its request
constexpr std::size_t kLargestRequest = 16 * 1024 * 1024;

}  // namespace

std::string_view reason_of(std::uint32_t status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

Answer json_answer(std::uint32_t status, const JsonValue& body) { return {status, box_json(body)}; }

Answer error_answer(std::uint32_t status, std::string_view error, std::string_view message) {
  return json_answer(status, error_json(error, message, status));
}

Answer not_authorized() {
  return error_answer(401, "AuthorizationError", "Not Authorized, Access token is missing or invalid");
}

std::string answer_head(const Answer& answer, const std::string& server, bool chunked, std::size_t length,
                        std::string_view status_word) {
  // Only the number gives way to `status_word`; the reason phrase still follows answer.status.
  std::string head = fill("HTTP/1.1 {} {}\r\n", {status_word.empty() ? decimal(answer.status) : std::string(status_word),
                                                   reason_of(answer.status)});
  if (!server.empty()) head += fill("Server: {}\r\n", {server});
  if (!answer.date.empty()) head += fill("Date: {}\r\n", {answer.date});
  if (!answer.body.empty()) head += "Content-Type: application/json\r\n";
  // A chunked head carries no length, so `length` is ignored then.
  head += chunked ? std::string("Transfer-Encoding: chunked\r\n") : fill("Content-Length: {}\r\n", {decimal(length)});
  head += "Connection: close\r\n\r\n";
  return head;
}

std::string chunked_body(std::string_view body, const std::vector<std::size_t>& sizes) {
  std::string out;
  auto chunk = [&](std::string_view piece) {
    out += fill("{}\r\n", {[&] {
                  constexpr char kHex[] = "0123456789abcdef";
                  std::string hex;
                  // Takes hex digits from the lowest up, putting each in front: 26 gives "a", then
                  // "1a". A size of 0 would give no digits, so pieces must not be empty.
                  for (std::size_t n = piece.size(); n > 0; n /= 16) hex.insert(hex.begin(), kHex[n % 16]);
                  return hex;
                }()});
    out.append(piece);
    out += "\r\n";
  };
  for (const std::size_t size : sizes) {
    if (body.empty()) break;
    // A chunk of size 0 would mark the end of the body, so zeros are passed over.
    if (size == 0) continue;
    chunk(body.substr(0, size));
    body.remove_prefix(std::min(size, body.size()));
  }
  // What the sizes don't cover goes out as one last chunk: 10 bytes with sizes 3 and 4 become
  // chunks of 3, 4 and 3.
  if (!body.empty()) chunk(body);
  out += "0\r\n\r\n";
  return out;
}

std::optional<RecordedRequest> read_request(Socket& socket, const std::atomic<bool>& stopping) {
  const auto deadline = Clock::now() + kRequestTime;
  std::string bytes;
  std::optional<std::size_t> head_end;
  std::size_t body_length = 0;
  RecordedRequest request;
  char buffer[16 * 1024];
  for (;;) {
    // The 4 is the blank line's "\r\n\r\n". This test comes before the limits below, so a request
    // that is already complete is returned even while stopping.
    if (head_end && bytes.size() >= *head_end + 4 + body_length) break;
    if (stopping || Clock::now() > deadline || bytes.size() > kLargestRequest) return std::nullopt;
    if (!wait_readable(socket, kPoll)) continue;
    Result<std::size_t> got = receive_some(socket, buffer, sizeof buffer);
    if (!got || *got == 0) return std::nullopt;
    bytes.append(buffer, *got);
    // The head is parsed once; later rounds only gather body bytes.
    if (head_end) continue;
    const std::size_t blank = bytes.find("\r\n\r\n");
    if (blank == std::string::npos) continue;
    head_end = blank;
    std::string_view head(bytes.data(), blank);
    const std::size_t line_end = std::min(head.find("\r\n"), head.size());
    const std::string_view line = head.substr(0, line_end);
    const std::size_t space1 = line.find(' ');
    // Without a first space the search starts at the line's end and finds nothing, which leaves
    // the target empty. Without a second space the target runs to the end of the line.
    const std::size_t space2 = line.find(' ', space1 == std::string_view::npos ? line.size() : space1 + 1);
    request.method = std::string(line.substr(0, space1));
    if (space1 != std::string_view::npos) request.target = std::string(line.substr(space1 + 1, space2 - space1 - 1));
    head.remove_prefix(std::min(head.size(), line_end + 2));
    while (!head.empty()) {
      const std::size_t end = std::min(head.find("\r\n"), head.size());
      const std::string_view header = head.substr(0, end);
      head.remove_prefix(std::min(head.size(), end + 2));
      const std::size_t colon = header.find(':');
      // A line without a colon is skipped rather than failing the request.
      if (colon == std::string_view::npos) continue;
      request.headers.emplace_back(std::string(header.substr(0, colon)), std::string(trim(header.substr(colon + 1))));
    }
    if (const std::optional<std::string> length = request.header("content-length")) {
      // Text that is no number counts as 0. The cap keeps the sum in the loop's completeness test
      // from overflowing.
      body_length = std::min<std::size_t>(std::strtoull(length->c_str(), nullptr, 10), kLargestRequest);
    }
  }
  // The body is copied out before `bytes` is moved into `raw`, which also keeps anything received
  // past the body.
  request.body = bytes.substr(*head_end + 4, body_length);
  request.raw = std::move(bytes);
  return request;
}

void send_quietly(Socket& socket, std::string_view bytes) {
  (void)send_all(socket, bytes);  // a client that left does not concern the box
}

}  // namespace kestrin::sim

namespace kestrin {

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  // Names compare without regard to ASCII case, and the first of several equal headers wins.
  const std::string wanted = ascii_lower(name);
  for (const auto& [key, value] : headers) {
    if (ascii_lower(key) == wanted) return value;
  }
  return std::nullopt;
}

}  // namespace kestrin
