/*
 * Puts a set of probes to their servers in parallel and gathers one pass or fail for each. The
 * round fixes a single deadline when it is built; each thread runs ask_probe against it, has the
 * reply judged and stores the verdict in state owned jointly with the round, so either side may go
 * first. Collecting the verdicts sleeps on that state until no probe is open or the deadline
 * passes.
 */
#include "internet/probing.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

#include "platform/socket.h"
#include "platform/thread.h"

namespace kestrin {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds left_until(Clock::time_point deadline) {
  // Rounded up, so that 0.4 ms left still gives a wait of 1 ms, not 0.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return std::max(left, std::chrono::milliseconds(0));
}

}  // namespace

Result<HttpReply> ask_probe(const InternetProbe& probe, Clock::time_point deadline,
                            std::size_t largest_answer) {
  Result<Socket> socket = connect_tcp(probe.host, probe.port, left_until(deadline));
  if (!socket) return Message{socket.message()};
  // A socket time-out of 0 would mean none at all.
  set_send_receive_timeouts(*socket, std::max(left_until(deadline), std::chrono::milliseconds(1)));
  if (MaybeMessage failed = send_all(*socket, probe_request_bytes(probe))) return Message{*failed};
  std::string answer;
  std::array<char, 16 * 1024> buffer;
  while (answer.size() < largest_answer) {
    // Each wait gets only the time still left, so a server that trickles single bytes cannot
    // stretch the deadline.
    if (!wait_readable(*socket, left_until(deadline))) return Message{"timed out"};
    // With a limit of 64 KiB and 60 KiB read, room is 4 KiB: the answer never outgrows the limit.
    const std::size_t room = std::min(buffer.size(), largest_answer - answer.size());
    Result<std::size_t> got = receive_some(*socket, buffer.data(), room);
    if (!got) return Message{got.message()};
    if (*got == 0) break;
    answer.append(buffer.data(), *got);
  }
  socket->close();
  return read_answer(answer);
}

struct ProbeRound::Shared {
  std::mutex mutex;
  std::condition_variable done;
  std::vector<std::optional<bool>> verdicts;
  std::size_t open = 0;  // probes without a verdict yet
};

ProbeRound::ProbeRound(std::vector<InternetProbe> probes, const ProbeLimits& limits)
    : shared_(std::make_shared<Shared>()), deadline_(Clock::now() + limits.time) {
  // Sized before the first thread starts: the slots never move while threads write to them.
  shared_->verdicts.resize(probes.size());
  shared_->open = probes.size();
  for (std::size_t i = 0; i < probes.size(); ++i) {
    // Must run exactly once per probe, or open no longer matches the empty slots. The captured
    // pointer keeps the state alive in a detached thread.
    const auto settle = [shared = shared_, i](bool passed) {
      {
        std::lock_guard lock(shared->mutex);
        shared->verdicts[i] = passed;
        --shared->open;
      }
      shared->done.notify_all();
    };
    try {
      std::thread([probe = std::move(probes[i]), settle, deadline = deadline_,
                   largest = limits.largest_answer] {
        settle(probe_passes(probe, ask_probe(probe, deadline, largest)));
        release_unused_stack();
      }).detach();
    } catch (const std::system_error&) {
      settle(false);  // no thread to ask it: the probe did not answer
    }
  }
}

std::vector<bool> ProbeRound::verdicts() {
  std::unique_lock lock(shared_->mutex);
  shared_->done.wait_until(lock, deadline_, [&] { return shared_->open == 0; });
  std::vector<bool> passed;
  // Still under the lock, as late threads may be writing.
  for (const std::optional<bool>& verdict : shared_->verdicts)
    passed.push_back(verdict.value_or(false));
  return passed;
}

}  // namespace kestrin
