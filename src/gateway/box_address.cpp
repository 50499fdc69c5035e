/*
 * Splits a typed router address into host and port, writes the Host header from it and tells
 * whether a numeric address belongs to the home network. ipv4_bytes and ipv6_bytes turn literals
 * into bytes; the parser uses the latter to tell a bare IPv6 literal from "host:port", and
 * is_home_address compares the leading bytes of both kinds. No name is looked up here, so
 * is_home_address needs the numeric peer address. It doesn't consult the public_allowed setting
 * either: a caller that honours the setting has to ask for both.
 */
#include "gateway/box_address.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "base/text.h"
#include "base/unicode.h"
#include "gateway/digits.h"

namespace kestrin {
namespace {

// Atomic, so that one thread may set it while another reads it.
std::atomic<bool> public_allowed{false};

Message type_only() { return Message{std::string(kTypeOnlyAddress)}; }

// The prefix must be given in lower case, since only the text is lowered.
bool starts_with_ascii(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && ascii_lower(text.substr(0, prefix.size())) == prefix;
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty part. That
// way a doubled separator still counts as a part. The views point into the caller's text.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t end = text.find(at);
    parts.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return parts;
    text.remove_prefix(end + 1);
  }
}

// The length limit also bounds the value: five decimal digits stay below 100000 and four hex
// digits within 16 bits, which the callers' narrowing casts rely on together with their own range
// checks.
std::optional<unsigned> digits_value(std::string_view text, unsigned base, std::size_t longest) {
  if (text.size() > longest || text.starts_with('+')) return std::nullopt;
  return read_unsigned<unsigned>(text, base);
}

// Letters, digits, "-", "." and "_", and any byte of a non-ASCII letter.
bool is_host_name(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
  });
}

// An IPv6 literal with an optional zone ("%12", "%eth0").
bool is_ipv6_literal(std::string_view text) {
  const std::size_t percent = text.find('%');
  if (percent != std::string_view::npos) {
    const std::string_view zone = text.substr(percent + 1);
    if (zone.empty() || zone.find('%') != std::string_view::npos || !is_host_name(zone))
      return false;
  }
  // ipv6_bytes takes no zone, so it is cut off here; without a "%" the whole text is passed.
  return ipv6_bytes(text.substr(0, percent)).has_value();
}

Result<std::uint16_t> port_of(std::string_view text) {
  const std::optional<unsigned> port = digits_value(text, 10, 5);
  // Five digits still allow up to 99999, hence the upper bound: "65535" passes, "65536" and "0"
  // don't.
  if (!port || *port < 1 || *port > 65535) {
    return Message{text.empty() ? std::string("bad port") : fill("bad port {}", {text})};
  }
  return static_cast<std::uint16_t>(*port);
}

// `rest` is whatever follows the host: nothing, or a colon and the port. In "[::1]8080" it is
// "8080" and is refused for lacking the colon.
Result<BoxAddress> with_port(std::string host, std::string_view rest) {
  if (rest.empty()) return BoxAddress{std::move(host), std::nullopt};
  if (!rest.starts_with(':')) return type_only();
  Result<std::uint16_t> port = port_of(rest.substr(1));
  if (!port) return Message{port.message()};
  return BoxAddress{std::move(host), *port};
}

}  // namespace

Result<BoxAddress> parse_box_address(std::string_view text) {
  text = trim(text);
  if (starts_with_ascii(text, "https://")) return Message{std::string(kHttpsRefused)};
  if (starts_with_ascii(text, "http://")) text.remove_prefix(7);
  // Only one slash goes. A second one, or a path, stays in the host and fails is_host_name.
  if (text.ends_with('/')) text.remove_suffix(1);
  if (text.starts_with('[')) {
    const std::size_t close = text.find(']');
    if (close == std::string_view::npos) return type_only();
    const std::string_view host = text.substr(1, close - 1);
    if (!is_ipv6_literal(host)) return type_only();
    // For "[fe80::1%12]:8080" the host is "fe80::1%12" and the rest ":8080".
    return with_port(std::string(host), text.substr(close + 1));
  }
  // Has to come before the split at the colon: a bare IPv6 literal has at least two colons and
  // would be refused below.
  if (is_ipv6_literal(text)) return BoxAddress{std::string(text), std::nullopt};
  const std::size_t colon = text.find(':');
  const std::string_view host = text.substr(0, colon);
  // Two colons and no IPv6 literal: neither an address nor one with a port.
  if (!is_host_name(host) ||
      (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos)) {
    return type_only();
  }
  return with_port(std::string(host),
                   colon == std::string_view::npos ? std::string_view() : text.substr(colon));
}

std::string host_value(const BoxAddress& address, std::uint16_t port) {
  // The zone names an interface of this PC; the box has no use for it.
  const std::string_view host = std::string_view(address.host).substr(0, address.host.find('%'));
  // parse_box_address lets a colon into the host only for an IPv6 literal, so the colon decides on
  // the brackets: "fe80::1%12" with port 8080 becomes "[fe80::1]:8080".
  std::string value =
      host.find(':') != std::string_view::npos ? fill("[{}]", {host}) : std::string(host);
  if (port != 80) value += fill(":{}", {decimal(static_cast<unsigned>(port))});
  return value;
}

std::optional<std::array<std::uint8_t, 4>> ipv4_bytes(std::string_view text) {
  const std::vector<std::string_view> parts = split(text, '.');
  // Short forms such as "192.168.1" are not expanded; all four parts must be written.
  if (parts.size() != 4) return std::nullopt;
  std::array<std::uint8_t, 4> bytes{};
  for (std::size_t i = 0; i < 4; ++i) {
    const std::optional<unsigned> value = digits_value(parts[i], 10, 3);
    if (!value || *value > 255) return std::nullopt;
    bytes[i] = static_cast<std::uint8_t>(*value);
  }
  return bytes;
}

std::optional<std::array<std::uint8_t, 16>> ipv6_bytes(std::string_view text) {
  // Up to eight groups of 1 to 4 hex digits, one "::" standing for the groups left out, the
  // last 32 bits possibly written as an IPv4 address.
  const std::size_t gap = text.find("::");
  // Searching from gap + 1 finds an overlapping pair too, so ":::" is refused along with a second
  // "::".
  if (gap != std::string_view::npos && text.find("::", gap + 1) != std::string_view::npos)
    return std::nullopt;
  // Appends the groups of one side of the "::" to `groups`; false when a part is malformed. An
  // IPv4 ending is accepted only as the last part of the side that ends the address.
  const auto groups_of = [](std::string_view side, bool last_side,
                            std::vector<std::uint16_t>& groups) {
    // Nothing before or after the gap is fine, as in "::1" or "::". An empty text without a gap
    // fails the count of eight instead.
    if (side.empty()) return true;
    const std::vector<std::string_view> parts = split(side, ':');
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (last_side && i + 1 == parts.size() && parts[i].find('.') != std::string_view::npos) {
        const auto v4 = ipv4_bytes(parts[i]);
        if (!v4) return false;
        // Two bytes make one group: 192.168 becomes 0xC0A8.
        groups.push_back(static_cast<std::uint16_t>((*v4)[0] << 8 | (*v4)[1]));
        groups.push_back(static_cast<std::uint16_t>((*v4)[2] << 8 | (*v4)[3]));
        continue;
      }
      const std::optional<unsigned> value = digits_value(parts[i], 16, 4);
      if (!value) return false;
      groups.push_back(static_cast<std::uint16_t>(*value));
    }
    return true;
  };
  std::vector<std::uint16_t> head, tail;
  // Without "::" all eight groups must be there; with it at most seven, so that the gap stands for
  // at least one.
  if (gap == std::string_view::npos) {
    if (!groups_of(text, true, head) || head.size() != 8) return std::nullopt;
  } else if (!groups_of(text.substr(0, gap), false, head) ||
             !groups_of(text.substr(gap + 2), true, tail) || head.size() + tail.size() > 7) {
    return std::nullopt;
  }
  // Starts as zeros, so the groups left out need no writing: the head fills from the front, the
  // tail from the back.
  std::array<std::uint8_t, 16> bytes{};
  for (std::size_t i = 0; i < head.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(head[i] >> 8);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(head[i] & 0xFF);
  }
  for (std::size_t i = 0; i < tail.size(); ++i) {
    // In "fe80::1" the tail has one group, so it goes to bytes 14 and 15.
    const std::size_t at = 16 - 2 * (tail.size() - i);
    bytes[at] = static_cast<std::uint8_t>(tail[i] >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(tail[i] & 0xFF);
  }
  return bytes;
}

bool is_home_address(std::string_view peer) {
  peer = peer.substr(0, peer.find('%'));
  const auto home_v4 = [](const std::array<std::uint8_t, 4>& a) {
    // The mask keeps the upper four bits of the second byte: 172.16 to 172.31 match, 172.32
    // doesn't.
    return a[0] == 127 || a[0] == 10 || (a[0] == 172 && (a[1] & 0xF0) == 16) ||
           (a[0] == 192 && a[1] == 168) || (a[0] == 169 && a[1] == 254);
  };
  if (const auto v4 = ipv4_bytes(peer)) return home_v4(*v4);
  const auto v6 = ipv6_bytes(peer);
  // A host name or malformed text is no home address.
  if (!v6) return false;
  const std::array<std::uint8_t, 16>& a = *v6;
  // An IPv4 address mapped into IPv6 (::ffff:a.b.c.d) is judged as that address.
  if (std::all_of(a.begin(), a.begin() + 10, [](std::uint8_t b) { return b == 0; }) &&
      a[10] == 0xFF && a[11] == 0xFF) {
    return home_v4({a[12], a[13], a[14], a[15]});
  }
  const bool loopback =
      std::all_of(a.begin(), a.begin() + 15, [](std::uint8_t b) { return b == 0; }) && a[15] == 1;
  // fc00::/7 fixes seven bits, so the first byte may be FC or FD.
  const bool unique_local = (a[0] & 0xFE) == 0xFC;
  // fe80::/10 fixes ten bits: FE, then a byte from 80 to BF.
  const bool link_local = a[0] == 0xFE && (a[1] & 0xC0) == 0x80;
  return loopback || unique_local || link_local;
}

void allow_public_router(bool allowed) { public_allowed = allowed; }

bool public_router_allowed() { return public_allowed; }

std::string not_home_text(std::string_view address) {
  return fill("Kestrin won't send your router password to {}: it isn't on your home network.",
              {address});
}

}  // namespace kestrin
