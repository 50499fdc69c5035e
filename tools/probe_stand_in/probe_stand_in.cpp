/*
 * Runs a small HTTP server on a loopback address, with one acceptor thread and one thread for each
 * connection. serve() reads a request's head, records it, looks up the answer set for its target,
 * and then sends that answer or stalls. Tests change answers and read requests through the same
 * State, under its mutex. stop() raises a flag that the waiting loops poll, and the acceptor joins
 * the connection threads before it ends, so none of them outlives the State it uses.
 */
#include "probe_stand_in.h"

#include <atomic>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "base/text.h"
#include "platform/socket.h"

namespace kestrin {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kPoll = 20ms;
constexpr auto kRequestTime = 10s;

}  // namespace

ProbeAnswer ProbeAnswer::reply(std::uint32_t status, std::string body) {
  return ProbeAnswer{false, status, std::move(body)};
}

ProbeAnswer ProbeAnswer::stalled() { return ProbeAnswer{true, 0, {}}; }

// The mutex is taken for `answers` and `requests`, which connection threads share with the
// callers. `connections` belongs to the acceptor thread alone.
struct ProbeStandIn::State {
  mutable std::mutex mutex;
  std::map<std::string, ProbeAnswer> answers;
  std::vector<ProbeRequest> requests;
  std::string address;
  std::uint16_t port = 80;
  Socket listener;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  struct Connection {
    std::thread thread;
    // Set by the connection's thread as its last step, so the acceptor can join it without a long
    // wait.
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Connection> connections;

  void serve(Socket socket) {
    const auto deadline = Clock::now() + kRequestTime;
    std::string bytes;
    char buffer[4096];
    // Reads up to the blank line only; a request body is not waited for.
    while (bytes.find("\r\n\r\n") == std::string::npos) {
      if (stopping || Clock::now() > deadline || bytes.size() > 64 * 1024) return;
      if (!wait_readable(socket, kPoll)) continue;
      Result<std::size_t> got = receive_some(socket, buffer, sizeof buffer);
      if (!got || *got == 0) return;
      bytes.append(buffer, *got);
    }
    ProbeRequest request;
    request.head = bytes.substr(0, bytes.find("\r\n\r\n"));
    request.came = Clock::now();
    const std::size_t space1 = request.head.find(' ');
    // For "GET /ncsi.txt HTTP/1.1" the spaces are at 3 and 13, so the target is the 9 characters
    // between them. If either is missing, the target stays empty.
    const std::size_t space2 = request.head.find(' ', space1 + 1);
    if (space1 != std::string::npos && space2 != std::string::npos)
      request.target = request.head.substr(space1 + 1, space2 - space1 - 1);
    ProbeAnswer answer = ProbeAnswer::reply(404, "Not found");
    {
      // The request is recorded before anything is sent, so a test that has its reply also finds
      // the request. The answer is copied, so the lock isn't held during a stall or a slow send.
      std::lock_guard lock(mutex);
      requests.push_back(request);
      // The whole target must match, query included: "/a?x=1" doesn't find an answer set for "/a".
      if (const auto known = answers.find(request.target); known != answers.end())
        answer = known->second;
    }
    if (answer.stall) {
      // Until the asker gives up (its close reads as the end) or the stand-in stops.
      while (!stopping) {
        if (!wait_readable(socket, kPoll)) continue;
        Result<std::size_t> got = receive_some(socket, buffer, sizeof buffer);
        if (!got || *got == 0) return;
      }
      return;
    }
    const std::string head =
        fill("HTTP/1.1 {} Answer\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
             {decimal(answer.status), decimal(answer.body.size())});
    // The asker may stop reading a long body: that ends the send, nothing more. Its close
    // does not always end a send that waits for room (seen under Wine with a 3 MB body), so
    // each piece has a limit and a stopping stand-in sends no more.
    (void)set_send_receive_timeouts(socket, kRequestTime);
    const std::string reply = head + answer.body;
    for (std::string_view rest = reply; !rest.empty() && !stopping;) {
      // A 3 MB body goes out in about 48 pieces, with the stop flag checked before each.
      const std::string_view piece = rest.substr(0, 64 * 1024);
      if (send_all(socket, piece)) return;
      rest.remove_prefix(piece.size());
    }
  }

  void accept_loop() {
    while (!stopping) {
      connections.remove_if([](Connection& c) {
        if (!*c.done) return false;
        // The thread must be joined before its entry is erased, since destroying a joinable
        // std::thread ends the program.
        c.thread.join();
        return true;
      });
      // The time limit brings the loop round even when nobody connects, to see the stop flag and
      // clear finished connections.
      if (!wait_readable(listener, kPoll)) continue;
      Result<Socket> socket = accept_tcp(listener);
      if (!socket) continue;
      auto done = std::make_shared<std::atomic<bool>>(false);
      connections.push_back(
          Connection{std::thread([this, done, s = std::move(socket).value()]() mutable {
                       serve(std::move(s));
                       *done = true;
                     }),
                     done});
    }
    // Connection threads see the same flag, so these joins end once their current wait or send
    // does.
    for (Connection& c : connections) c.thread.join();
    connections.clear();
  }
};

ProbeStandIn::ProbeStandIn() : state_(std::make_shared<State>()) {}

ProbeStandIn::~ProbeStandIn() { stop(); }

MaybeMessage ProbeStandIn::start(std::uint16_t port) {
  // A second start() replaces the running server; the answers set and the requests recorded so far
  // stay.
  stop();
  std::random_device device;
  std::mt19937_64 random(device());
  // Begins as a failure so that the loop below makes its first try.
  Result<Socket> listener = Message{};
  std::string chosen;
  // An address of its own (127.128-191.x.y), so that tests running side by side never meet
  // one another or the box simulator's addresses.
  for (int attempt = 0; attempt < 20 && !listener; ++attempt) {
    // Separate parts of one random number fill the three places: 1000000 gives 127.128.9.62. The
    // last place stays within 1 to 254.
    const std::uint64_t r = random();
    chosen = fill("127.{}.{}.{}",
                  {decimal(128 + r % 64), decimal(r / 64 % 256), decimal(1 + r / 16384 % 254)});
    listener = listen_tcp(chosen, port, 64);
  }
  if (!listener) return fill("The probe stand-in couldn't listen ({}).", {listener.message()});
  state_->address = chosen;
  state_->port = port;
  state_->listener = std::move(listener).value();
  // Must be cleared before the thread starts, or the flag left by an earlier stop() would end
  // accept_loop() at once.
  state_->stopping = false;
  state_->acceptor = std::thread([state = state_.get()] { state->accept_loop(); });
  return std::nullopt;
}

void ProbeStandIn::stop() {
  // Makes stop() harmless before any start() and when called twice.
  if (!state_->acceptor.joinable()) return;
  state_->stopping = true;
  // The listener is closed only after the join, because the acceptor uses it until then.
  state_->acceptor.join();
  state_->listener.close();
}

std::string ProbeStandIn::address() const { return state_->address; }

std::string ProbeStandIn::url(std::string_view path) const {
  const std::string port =
      state_->port == 80 ? std::string() : ":" + decimal(static_cast<unsigned>(state_->port));
  return fill("http://{}{}{}", {state_->address, port, path});
}

void ProbeStandIn::set(const std::string& path, ProbeAnswer answer) {
  std::lock_guard lock(state_->mutex);
  // Replaces an earlier answer for the path; a request already past its lookup keeps the old one.
  state_->answers[path] = std::move(answer);
}

std::vector<ProbeRequest> ProbeStandIn::requests() const {
  std::lock_guard lock(state_->mutex);
  // Returns a copy, which the caller can walk through while new requests come in.
  return state_->requests;
}

std::size_t ProbeStandIn::request_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.size();
}

}  // namespace kestrin
