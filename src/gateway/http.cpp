#include "gateway/http.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "base/secret_text.h"
#include "base/text.h"
#include "base/unicode.h"
#include "platform/socket.h"

namespace kestrin {
namespace {

constexpr std::string_view kUnreadable = "Your T-Mobile box sent an answer Kestrin couldn't read.";

Message unreachable(const std::string& address, const std::string& error) {
  return Message{fill("Your T-Mobile box at {} couldn't be reached ({}).", {address, error})};
}

// Digits only, an optional leading "+", at least one digit, no overflow.
template <class Number>
std::optional<Number> read_unsigned(std::string_view text, unsigned base) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  Number value = 0;
  for (const char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    if (value > (static_cast<Number>(-1) - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

// The second word of the head, split at White_Space.
std::optional<std::uint32_t> status_of(std::string_view head) {
  int word = 0;
  std::size_t pos = 0;
  while (pos < head.size()) {
    std::size_t start = pos;
    while (pos < head.size()) {
      std::size_t next = pos;
      if (is_white_space(next_code_point(head, next))) break;
      pos = next;
    }
    if (pos > start && ++word == 2) return read_unsigned<std::uint32_t>(head.substr(start, pos - start), 10);
    if (pos < head.size()) next_code_point(head, pos);  // the white space itself
  }
  return std::nullopt;
}

// A line "transfer-encoding:" (any letter case, no blank before the colon) with chunked
// anywhere after the colon.
bool is_chunked(std::string_view head) {
  constexpr std::string_view kName = "transfer-encoding:";
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::string lower = ascii_lower(line);
    if (lower.starts_with(kName) && lower.find("chunked", kName.size()) != std::string::npos) return true;
  }
  return false;
}

std::optional<std::string> unchunk(std::string_view raw) {
  std::string out;
  for (;;) {
    if (raw.size() < 2) return std::nullopt;
    const std::size_t line_end = raw.find("\r\n");
    if (line_end == std::string_view::npos) return std::nullopt;
    const std::string line = decode_utf8_lossy(raw.substr(0, line_end));
    const std::string_view size_text = trim(std::string_view(line).substr(0, line.find(';')));
    const std::optional<std::uint64_t> size = read_unsigned<std::uint64_t>(size_text, 16);
    if (!size) return std::nullopt;
    if (*size == 0) return out;  // trailer fields and the final CR LF are not looked at
    raw.remove_prefix(line_end + 2);
    if (raw.size() < *size) return std::nullopt;
    out.append(raw.substr(0, *size));
    // The two bytes after the chunk (normally CR LF) are stepped over unchecked.
    raw.remove_prefix(std::min<std::size_t>(raw.size(), *size + 2));
  }
}

// The port that answered at an address without a port, kept for the rest of the run. The
// program talks to one box, so one address is remembered; another address forgets it.
class PortMemory {
 public:
  std::optional<std::uint16_t> recall(const std::string& address) {
    std::lock_guard lock(mutex_);
    if (address != address_) return std::nullopt;
    return port_;
  }
  void remember(const std::string& address, std::uint16_t port) {
    std::lock_guard lock(mutex_);
    address_ = address;
    port_ = port;
  }

 private:
  std::mutex mutex_;
  std::string address_;
  std::optional<std::uint16_t> port_;
};

PortMemory& port_memory() {
  static PortMemory memory;
  return memory;
}

Message bad_port(std::string_view text) {
  return Message{text.empty() ? std::string("bad port") : fill("bad port {}", {text})};
}

Result<std::uint16_t> port_of(std::string_view text) {
  const bool digits =
      !text.empty() && text.size() <= 5 &&
      std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  const std::optional<std::uint32_t> port =
      digits ? read_unsigned<std::uint32_t>(text, 10) : std::nullopt;
  if (!port || *port < 1 || *port > 65535) return bad_port(text);
  return static_cast<std::uint16_t>(*port);
}

// Connects to the port the address names; without one, to the remembered port, or to the
// first port and then, only when that one refused, the fallback port.
Result<Socket> connect_to_box(const ExchangeLimits& limits, const std::string& address,
                              const BoxAddress& box, std::uint16_t& port) {
  std::optional<std::uint16_t> chosen = box.port ? box.port : port_memory().recall(address);
  if (chosen) {
    port = *chosen;
    return connect_tcp(box.host, port, limits.connect_time);
  }
  bool refused = false;
  port = limits.port;
  Result<Socket> socket = connect_tcp(box.host, port, limits.connect_time, &refused);
  if (!socket && refused) {
    port = limits.fallback_port;
    socket = connect_tcp(box.host, port, limits.connect_time);
  }
  if (socket) port_memory().remember(address, port);
  return socket;
}

}  // namespace

Result<BoxAddress> parse_box_address(std::string_view text) {
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close != std::string_view::npos) {
      BoxAddress box{std::string(text.substr(1, close - 1)), std::nullopt};
      const std::string_view rest = text.substr(close + 1);
      if (rest.empty()) return box;
      if (rest.starts_with(':')) {
        Result<std::uint16_t> port = port_of(rest.substr(1));
        if (!port) return Message{port.message()};
        box.port = *port;
        return box;
      }
    }
    return BoxAddress{std::string(text), std::nullopt};  // looked up as it is, and fails there
  }
  const std::size_t colon = text.find(':');
  // No colon: a host; two or more: a bare IPv6 literal.
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
    return BoxAddress{std::string(text), std::nullopt};
  }
  Result<std::uint16_t> port = port_of(text.substr(colon + 1));
  if (!port) return Message{port.message()};
  return BoxAddress{std::string(text.substr(0, colon)), *port};
}

std::string host_value(const BoxAddress& address, std::uint16_t port) {
  std::string host =
      address.host.find(':') != std::string::npos ? fill("[{}]", {address.host}) : address.host;
  if (port != 80) host += fill(":{}", {decimal(static_cast<unsigned>(port))});
  return host;
}

std::string request_bytes(std::string_view host, std::string_view method, std::string_view path,
                          const std::optional<std::string>& token,
                          const std::optional<std::string>& body) {
  // Room for it all at once: a body may hold a password, and a buffer outgrown would go
  // back to the heap with a copy of it.
  std::string out;
  out.reserve(256 + method.size() + path.size() + host.size() + (token ? token->size() : 0) +
              (body ? body->size() : 0));
  out += fill("{} {} HTTP/1.1\r\nHost: {}\r\nConnection: close\r\nAccept: application/json\r\n",
              {method, path, host});
  if (token) out += fill("Authorization: Bearer {}\r\n", {*token});
  if (body) {
    out += fill("Content-Type: application/json\r\nContent-Length: {}\r\n", {decimal(body->size())});
  } else if (method == "POST") {
    out += "Content-Length: 0\r\n";
  }
  out += "\r\n";
  if (body) out += *body;
  return out;
}

Result<HttpReply> read_answer(std::string_view bytes) {
  const std::size_t blank = bytes.find("\r\n\r\n");
  if (blank == std::string_view::npos) return Message{std::string(kUnreadable)};
  const std::string head = decode_utf8_lossy(bytes.substr(0, blank));
  const std::string_view raw_body = bytes.substr(blank + 4);

  const std::optional<std::uint32_t> status = status_of(head);
  if (!status) return Message{std::string(kUnreadable)};
  if (!is_chunked(head)) return HttpReply{*status, decode_utf8_lossy(raw_body)};
  const std::optional<std::string> body = unchunk(raw_body);
  if (!body) return Message{std::string(kUnreadable)};
  return HttpReply{*status, decode_utf8_lossy(*body)};
}

Result<HttpReply> box_request(const std::string& address, std::string_view method,
                              std::string_view path, const std::optional<std::string>& token,
                              const std::optional<std::string>& body) {
  return box_request(kBoxLimits, address, method, path, token, body);
}

Result<HttpReply> box_request(const ExchangeLimits& limits, const std::string& address,
                              std::string_view method, std::string_view path,
                              const std::optional<std::string>& token,
                              const std::optional<std::string>& body) {
  return box_exchange(limits, address, method, path, token, body).reply;
}

Exchange box_exchange(const ExchangeLimits& limits, const std::string& address,
                      std::string_view method, std::string_view path,
                      const std::optional<std::string>& token,
                      const std::optional<std::string>& body) {
  const Result<BoxAddress> box = parse_box_address(address);
  if (!box) return {unreachable(address, box.message())};
  std::string answer;
  {
    std::uint16_t port = 0;
    Result<Socket> socket = connect_to_box(limits, address, *box, port);
    if (!socket) return {unreachable(address, socket.message())};
    // Without the time-outs a stalled box would block for ever; still, a refusal to set
    // them does not stop the exchange.
    set_send_receive_timeouts(*socket, limits.send_receive_time);

    std::string request = request_bytes(host_value(*box, port), method, path, token, body);
    const MaybeMessage failed = send_all(*socket, request);
    wipe_string(request);  // the sign-in's carries the router password
    if (failed) return {unreachable(address, *failed)};
    std::array<char, 64 * 1024> buffer;
    while (answer.size() < limits.largest_answer) {
      const std::size_t room = std::min(buffer.size(), limits.largest_answer - answer.size());
      Result<std::size_t> got = receive_some(*socket, buffer.data(), room);
      if (!got)
        return {unreachable(address, got.message()), answer.find("\r\n\r\n") == std::string::npos,
                true};
      if (*got == 0) break;
      answer.append(buffer.data(), *got);
    }
  }  // the connection is closed before the answer is read
  return {read_answer(answer), answer.find("\r\n\r\n") == std::string::npos, true};
}

}  // namespace kestrin
