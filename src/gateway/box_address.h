#pragma once
// The router address as people type it ("192.168.12.1", "http://192.168.12.1/",
// "router.lan:8080", "[fe80::1%12]:8080"), and which addresses the router password may go to.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kestrin {

inline constexpr std::string_view kHttpsRefused =
    "Your T-Mobile box speaks plain HTTP; type its address without https://.";
inline constexpr std::string_view kTypeOnlyAddress =
    "Type only the box's address, like 192.168.12.1 or 192.168.12.1:8080.";

// The router address split into host and port.
struct BoxAddress {
  std::string host;  // an IPv6 literal without its brackets, with its zone ("fe80::1%12")
  std::optional<std::uint16_t> port;
  friend bool operator==(const BoxAddress&, const BoxAddress&) = default;
};

// Blanks around it, "http://" (any case) and one trailing "/" are dropped. The rest is
// "host", "host:port", "[IPv6]", "[IPv6]:port", or a bare IPv6 literal (only text that
// parses as one). Fails with kHttpsRefused, kTypeOnlyAddress, or the reason "bad port {}"
// for a port that is not 1 to 65535 (the caller puts it into the "couldn't be reached"
// message).
Result<BoxAddress> parse_box_address(std::string_view text);

// The Host header's value for a connection to `port`: the host, an IPv6 literal in
// brackets and without its zone, followed by ":port" unless the port is 80.
std::string host_value(const BoxAddress& address, std::uint16_t port);

// Address literals, as bytes in network order.
std::optional<std::array<std::uint8_t, 4>> ipv4_bytes(std::string_view text);
std::optional<std::array<std::uint8_t, 16>> ipv6_bytes(std::string_view text);  // no zone

// Loopback, private (10/8, 172.16/12, 192.168/16), link-local, or IPv6 unique-local or
// link-local: an address of the home network. `peer` is a numeric address (a zone allowed).
bool is_home_address(std::string_view peer);

// The `allow_public_router` setting: the password may go to any address (a box reached
// through a VPN). Process-wide; false until set.
void allow_public_router(bool allowed);
bool public_router_allowed();

// "Kestrin won't send your router password to {address}: it isn't on your home network."
std::string not_home_text(std::string_view address);

}  // namespace kestrin
