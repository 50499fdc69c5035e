#pragma once
// A stand-in for the web addresses the internet check asks, on a loopback address of its
// own, for tests and demonstrations: each path answers as it is told (an answer, or a stall
// until the asker leaves), and every request is kept so a test can count them and see when
// they came. It serves on threads of its own; every member may be called from any thread
// while it runs.
//
//   ProbeStandIn probes;
//   if (MaybeMessage failed = probes.start()) ...;           // a free 127.x.y.z, port 80
//   probes.set("/ncsi.txt", ProbeAnswer::reply(200, "Microsoft NCSI"));
//   settings.internet_probes = {probes.url("/ncsi.txt") + "|Microsoft NCSI"};
//   probes.requests();                                        // what it received

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kestrin {

struct ProbeAnswer {
  bool stall = false;  // reads the request and never answers (until the asker leaves)
  std::uint32_t status = 200;
  std::string body;
  static ProbeAnswer reply(std::uint32_t status, std::string body = {});
  static ProbeAnswer stalled();
};

struct ProbeRequest {
  std::string target;  // "/ncsi.txt"
  std::string head;    // the request's head, byte for byte
  std::chrono::steady_clock::time_point came;
};

class ProbeStandIn {
 public:
  ProbeStandIn();
  ~ProbeStandIn();
  ProbeStandIn(const ProbeStandIn&) = delete;
  ProbeStandIn& operator=(const ProbeStandIn&) = delete;

  // Listens on a free loopback address of its own at `port`.
  MaybeMessage start(std::uint16_t port = 80);
  // Stops listening and ends every connection (a stalled one too).
  void stop();

  std::string address() const;  // "127.x.y.z"
  // "http://127.x.y.z/path" (with the port when it is not 80).
  std::string url(std::string_view path) const;

  // How `path` answers from now on; a path never set answers 404.
  void set(const std::string& path, ProbeAnswer answer);
  std::vector<ProbeRequest> requests() const;
  std::size_t request_count() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kestrin
