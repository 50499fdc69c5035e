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

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"
#include "base/text.h"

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

}  // namespace kestrin::address_lookup
