#include "gateway/http.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "base/secret_text.h"
#include "base/text.h"
#include "base/unicode.h"
#include "gateway/digits.h"
#include "platform/socket.h"

namespace kestrin {
namespace {

constexpr std::string_view kUnreadable = "Your T-Mobile box sent an answer Kestrin couldn't read.";

Message unreachable(const std::string& address, const std::string& error) {
  return Message{fill("Your T-Mobile box at {} couldn't be reached ({}).", {address, error})};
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
    if (pos > start && ++word == 2)
      return read_unsigned<std::uint32_t>(head.substr(start, pos - start), 10);
    if (pos < head.size()) next_code_point(head, pos);  // the white space itself
  }
  return std::nullopt;
}

// The value of the first head line "name:" (any letter case), blanks trimmed.
std::optional<std::string_view> header_value(std::string_view head, std::string_view name) {
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
    if (line.size() > name.size() && line[name.size()] == ':' &&
        ascii_lower(line.substr(0, name.size())) == name) {
      return trim(line.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

// Days from 1970-01-01 to the date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) {
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const auto year_of_era = static_cast<unsigned>(year - era * 400);
  const unsigned day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + static_cast<std::int64_t>(day_of_era) - 719468;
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
    if (lower.starts_with(kName) && lower.find("chunked", kName.size()) != std::string::npos)
      return true;
  }
  return false;
}

std::optional<std::string> unchunk(std::string_view raw) {
  // Never more than the raw body: the buffer never grows, so no copy of a token is left.
  std::string out;
  out.reserve(raw.size());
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

// Connects to the port the address names; without one, to the remembered port or the first
// port, and then, only when that one refused, once to the other of the two.
Result<Socket> connect_to_box(const ExchangeLimits& limits, const std::string& address,
                              const BoxAddress& box, std::uint16_t& port, std::string& peer) {
  if (box.port) {
    port = *box.port;
    return connect_tcp(box.host, port, limits.connect_time, nullptr, &peer);
  }
  port = port_memory().recall(address).value_or(limits.port);
  bool refused = false;
  Result<Socket> socket = connect_tcp(box.host, port, limits.connect_time, &refused, &peer);
  if (!socket && refused) {
    port = port == limits.port ? limits.fallback_port : limits.port;
    socket = connect_tcp(box.host, port, limits.connect_time, nullptr, &peer);
  }
  if (socket) port_memory().remember(address, port);
  return socket;
}

// The request carries the router password or a token got with it.
bool carries_secret(std::string_view path, const std::optional<std::string>& token) {
  return token.has_value() || path.starts_with("/TMI/v1/auth/");
}

}  // namespace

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
  if (token) {
    // Piece by piece: a filled-in line would be one more copy of the token on the heap.
    out += "Authorization: Bearer ";
    out += *token;
    out += "\r\n";
  }
  if (body) {
    out +=
        fill("Content-Type: application/json\r\nContent-Length: {}\r\n", {decimal(body->size())});
  } else if (method == "POST") {
    out += "Content-Length: 0\r\n";
  }
  out += "\r\n";
  if (body) out += *body;
  return out;
}

std::optional<std::int64_t> http_date(std::string_view text) {
  // "Sun, 06 Nov 1994 08:49:37 GMT": the weekday is not checked.
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  text = trim(text.substr(comma + 1));
  constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                          "jul", "aug", "sep", "oct", "nov", "dec"};
  if (text.size() != 24 || text[2] != ' ' || text[6] != ' ' || text[11] != ' ' || text[14] != ':' ||
      text[17] != ':' || ascii_lower(text.substr(20)) != " gmt") {
    return std::nullopt;
  }
  const auto number = [&](std::size_t at, std::size_t count) {
    return read_unsigned<std::uint32_t>(text.substr(at, count), 10);
  };
  const auto day = number(0, 2), year = number(7, 4), hour = number(12, 2), minute = number(15, 2),
             second = number(18, 2);
  const std::string month_name = ascii_lower(text.substr(3, 3));
  unsigned month = 0;
  for (unsigned i = 0; i < 12; ++i) {
    if (kMonths[i] == month_name) month = i + 1;
  }
  if (!day || !year || !hour || !minute || !second || month == 0 || *day < 1 || *day > 31 ||
      *hour > 23 || *minute > 59 || *second > 60) {
    return std::nullopt;
  }
  return days_from_civil(*year, month, *day) * 86400 + *hour * 3600 + *minute * 60 + *second;
}

Result<HttpReply> read_answer(std::string_view bytes) {
  const std::size_t blank = bytes.find("\r\n\r\n");
  if (blank == std::string_view::npos) return Message{std::string(kUnreadable)};
  const std::string head = decode_utf8_lossy(bytes.substr(0, blank));
  const std::string_view raw_body = bytes.substr(blank + 4);

  const std::optional<std::uint32_t> status = status_of(head);
  if (!status) return Message{std::string(kUnreadable)};
  const std::optional<std::string_view> date_text = header_value(head, "date");
  const std::optional<std::int64_t> date = date_text ? http_date(*date_text) : std::nullopt;
  if (!is_chunked(head)) return HttpReply{*status, decode_utf8_lossy(raw_body), date};
  std::optional<std::string> body = unchunk(raw_body);
  if (!body) return Message{std::string(kUnreadable)};
  HttpReply reply{*status, decode_utf8_lossy(*body), date};
  wipe_string(*body);
  return reply;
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
  if (!box) {
    // The address's own sentences stand alone; a bad port is why it couldn't be reached.
    if (box.message().starts_with("bad port")) return {unreachable(address, box.message())};
    return {Message{box.message()}};
  }
  // Wiped as it grows and when it goes: a sign-in's answer holds a token, and a Wi-Fi
  // document holds the Wi-Fi passwords.
  SecretText::String answer;
  std::uint16_t port = 0;
  {
    std::string peer;
    Result<Socket> socket = connect_to_box(limits, address, *box, port, peer);
    if (!socket) return {unreachable(address, socket.message())};
    if (carries_secret(path, token) && !public_router_allowed() && !is_home_address(peer))
      return {Message{not_home_text(address)}, false, false, port};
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
      if (!got) {
        return {unreachable(address, got.message()), answer.find("\r\n\r\n") == std::string::npos,
                true, port};
      }
      if (*got == 0) break;
      answer.append(buffer.data(), *got);
    }
  }  // the connection is closed before the answer is read
  const bool lost = answer.find("\r\n\r\n") == std::string::npos;
  return {read_answer(std::string_view(answer.data(), answer.size())), lost, true, port};
}

}  // namespace kestrin
