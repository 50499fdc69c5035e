#pragma once
// Name lookup for the socket files: getaddrinfo works alike on Winsock and POSIX; only the
// text of its failures differs (lookup_failure, in each socket file).

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#include <sys/socket.h>
#endif

#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "platform/socket.h"

namespace kestrin::address_lookup {

struct AddressListDeleter {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

// The user's text for a getaddrinfo failure code.
Message lookup_failure(int code);

// A literal address is taken as it is (AI_NUMERICHOST asks no name server); anything
// else goes to the resolver.
inline Result<AddressList> resolve(const std::string& host, std::uint16_t port, bool passive) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST | (passive ? AI_PASSIVE : 0);
  const std::string service = decimal(static_cast<unsigned>(port));
  addrinfo* list = nullptr;
  int code = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (code == EAI_NONAME && !passive) {
    hints.ai_flags = AI_NUMERICSERV;
    code = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  }
  if (code != 0) return lookup_failure(code);
  if (list == nullptr) return Message{"no address"};
  return AddressList(list);
}

// One address to connect to, copied out of the resolver's list.
struct Endpoint {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = AF_UNSPEC;
};

// Every address of (host, port), in the resolver's order; a test's resolver stands in for
// the system's when it knows the name.
inline Result<std::vector<Endpoint>> resolve_all(const std::string& host, std::uint16_t port) {
  std::vector<std::string> names{host};
  if (const SocketSeams seams = socket_seams(); seams.resolve) {
    if (std::optional<std::vector<std::string>> literals = seams.resolve(host)) names = *literals;
    if (names.empty()) return Message{"no address"};
  }
  std::vector<Endpoint> endpoints;
  for (const std::string& name : names) {
    Result<AddressList> list = resolve(name, port, false);
    if (!list) return Message{list.message()};
    for (const addrinfo* entry = list->get(); entry != nullptr; entry = entry->ai_next) {
      if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
      Endpoint endpoint;
      std::memcpy(&endpoint.address, entry->ai_addr, entry->ai_addrlen);
      endpoint.length = static_cast<socklen_t>(entry->ai_addrlen);
      endpoint.family = entry->ai_family;
      endpoints.push_back(endpoint);
    }
  }
  if (endpoints.empty()) return Message{"no address"};
  return endpoints;
}

// The numeric text of a connected address ("192.168.12.1", "fe80::1%12"), as a test may
// report it instead.
inline std::string peer_text(const Endpoint& endpoint) {
  char text[NI_MAXHOST] = {};
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&endpoint.address), endpoint.length, text,
                  sizeof text, nullptr, 0, NI_NUMERICHOST) != 0) {
    text[0] = 0;
  }
  std::string peer = text;
  if (const SocketSeams seams = socket_seams(); seams.connected_as) peer = seams.connected_as(peer);
  return peer;
}

// Tries each address of (host, port) with `connect_one` until one connects, all within
// `timeout`. The last failure tells why none did.
template <class ConnectOne>
Result<Socket> connect_any(const std::string& host, std::uint16_t port,
                           std::chrono::milliseconds timeout, bool* refused, std::string* peer,
                           ConnectOne connect_one) {
  if (refused) *refused = false;
  Result<std::vector<Endpoint>> endpoints = resolve_all(host, port);
  if (!endpoints) return Message{endpoints.message()};
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool all_refused = true;
  Message failure{"connection timed out"};
  for (const Endpoint& endpoint : *endpoints) {
    if (std::chrono::steady_clock::now() >= deadline) {
      all_refused = false;
      failure = Message{"connection timed out"};
      break;
    }
    bool this_refused = false;
    Result<Socket> socket = connect_one(endpoint, deadline, this_refused);
    if (socket) {
      if (peer) *peer = peer_text(endpoint);
      return socket;
    }
    all_refused = all_refused && this_refused;
    failure = Message{socket.message()};
  }
  if (refused) *refused = all_refused;
  return failure;
}

}  // namespace kestrin::address_lookup
