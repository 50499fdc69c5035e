#include "base/text.h"
#include "sim_state.h"

namespace kestrin {

using namespace sim;
using namespace std::chrono_literals;

void BoxSimulator::State::serve(Socket socket) {
  const std::optional<RecordedRequest> request = read_request(socket, stopping);
  if (!request) return;
  std::optional<Fault> fault;
  Answer answer;
  std::string server;
  {
    std::lock_guard lock(mutex);
    requests.push_back(*request);
    fault = take_fault_locked(request->target);
    if (!fault || needs_normal_answer(fault->kind)) answer = answer_locked(*request);
    server = answers.server;
  }
  if (!fault) {
    send_quietly(socket, answer_head(answer, server, false, answer.body.size()) + answer.body);
    return;
  }
  send_fault(socket, *fault, answer, server, stopping);
}

void BoxSimulator::State::accept_loop() {
  while (!stopping) {
    // Threads of finished connections are joined as new ones come.
    connections.remove_if([](Connection& c) {
      if (!*c.done) return false;
      c.thread.join();
      return true;
    });
    if (!wait_readable(listener, kPoll)) continue;
    Result<Socket> socket = accept_tcp(listener);
    if (!socket) continue;
    auto done = std::make_shared<std::atomic<bool>>(false);
    connections.push_back(Connection{std::thread([this, done, s = std::move(socket).value()]() mutable {
                                       serve(std::move(s));
                                       *done = true;
                                     }),
                                     done});
  }
  for (Connection& c : connections) c.thread.join();
  connections.clear();
}

MaybeMessage BoxSimulator::start(const std::string& address, std::uint16_t port) {
  stop();
  std::string chosen = address;
  Result<Socket> listener = Message{};
  // Without an address: a free one of our own, so that tests running side by side never
  // meet. With one: a few tries, since a listener closed just before (a restart of the
  // simulator) may hold the address for a moment (Wine closes sockets asynchronously).
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (address.empty()) {
      std::lock_guard lock(state_->mutex);
      const std::uint64_t r = state_->random();
      chosen = fill("127.{}.{}.{}", {decimal(64 + r % 64), decimal(r / 64 % 256), decimal(1 + r / 16384 % 254)});
    } else if (attempt > 0) {
      std::this_thread::sleep_for(25ms);
    }
    listener = listen_tcp(chosen, port, 64);
    if (listener) break;
  }
  if (!listener) {
    return fill("The box simulator couldn't listen on {} port {} ({}).",
                {chosen, decimal(static_cast<unsigned>(port)), listener.message()});
  }
  state_->address = chosen;
  state_->port = port;
  state_->listener = std::move(listener).value();
  state_->stopping = false;
  state_->acceptor = std::thread([this] { state_->accept_loop(); });
  return std::nullopt;
}

void BoxSimulator::stop() {
  if (!state_->acceptor.joinable()) return;
  state_->stopping = true;
  state_->acceptor.join();
  state_->listener.close();
}

}  // namespace kestrin
