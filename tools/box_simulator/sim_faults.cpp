/*
 * Builds the ways a test can have the simulated box misbehave and plays them out on a client's
 * connection. The factories fill in only the fields their kind uses, and send_fault() switches on
 * that kind to read the same ones. The server's serve() asks needs_normal_answer() first, then
 * passes either the box's real answer to be bent or a default one. Loops that wait here also check
 * the stop flag, because the acceptor joins these threads before it ends.
 */
#include <algorithm>
#include <thread>

#include "sim_wire.h"

namespace kestrin {

Fault Fault::answer(std::uint32_t status, std::string body) {
  Fault f;
  f.kind = Kind::status;
  f.status = status;
  f.body = std::move(body);
  return f;
}
Fault Fault::chunks(std::vector<std::size_t> sizes) {
  Fault f;
  f.kind = Kind::chunked;
  f.chunk_sizes = std::move(sizes);
  return f;
}
Fault Fault::broken_chunks(std::string size_line) {
  Fault f;
  f.kind = Kind::broken_chunk_size;
  f.size_line = std::move(size_line);
  return f;
}
Fault Fault::cut(std::size_t bytes) {
  Fault f;
  f.kind = Kind::cut_off;
  f.cut_at = bytes;
  return f;
}
Fault Fault::without_blank_line() {
  Fault f;
  f.kind = Kind::no_blank_line;
  return f;
}
Fault Fault::status_word(std::string word) {
  Fault f;
  f.kind = Kind::bad_status_word;
  // The word travels in size_line, the field broken_chunks() also uses; the kind tells
  // send_fault() which meaning applies.
  f.size_line = std::move(word);
  return f;
}
Fault Fault::over_limit(std::size_t total_bytes) {
  Fault f;
  f.kind = Kind::oversized;
  f.total_bytes = total_bytes;
  return f;
}
Fault Fault::answer_after(std::chrono::milliseconds delay, std::uint32_t status, std::string body) {
  // Keeps the kind answer() sets, since the status case is the one that waits out `delay`.
  Fault f = answer(status, std::move(body));
  f.delay = delay;
  return f;
}

Fault Fault::stall() {
  Fault f;
  f.kind = Kind::stall;
  return f;
}
Fault Fault::close_at_once() {
  Fault f;
  f.kind = Kind::close_at_once;
  return f;
}
Fault Fault::apply_then_close() {
  Fault f;
  f.kind = Kind::apply_then_close;
  return f;
}
Fault Fault::trickle(std::size_t bytes, std::chrono::milliseconds pause) {
  Fault f;
  f.kind = Kind::trickle;
  // At least one byte a step: with 0 the trickle loop in send_fault() would never shorten what is
  // left.
  f.trickle_bytes = std::max<std::size_t>(1, bytes);
  f.pause = pause;
  return f;
}

namespace sim {

// Whether a fault's bytes are built from the answer the box would have given.
bool needs_normal_answer(Fault::Kind kind) {
  // For these three kinds serve() skips answer_locked(), so the request is recorded but has none
  // of its usual effects on the box.
  return kind != Fault::Kind::status && kind != Fault::Kind::stall && kind != Fault::Kind::close_at_once;
}

void send_fault(Socket& socket, const Fault& fault, Answer answer, const std::string& server,
                const std::atomic<bool>& stopping) {
  const auto plain = [&] { return answer_head(answer, server, false, answer.body.size()) + answer.body; };
  switch (fault.kind) {
    case Fault::Kind::status: {
      // Sleeps in slices of kPoll so that a stop cuts the wait short. The delay rounds up to whole
      // slices: 50 ms becomes three sleeps of 20 ms.
      for (auto waited = std::chrono::milliseconds(0); waited < fault.delay && !stopping;
           waited += kPoll)
        std::this_thread::sleep_for(kPoll);
      Answer given{fault.status, fault.body};
      // A status given without a body gets a generated JSON error body; 204 stays empty.
      if (given.body.empty() && fault.status != 204) {
        given = error_answer(fault.status, "Error", std::string(reason_of(fault.status)));
      }
      send_quietly(socket, answer_head(given, server, false, given.body.size()) + given.body);
      return;
    }
    case Fault::Kind::chunked:
      send_quietly(socket, answer_head(answer, server, true, 0) + chunked_body(answer.body, fault.chunk_sizes));
      return;
    case Fault::Kind::broken_chunk_size:
      send_quietly(socket, answer_head(answer, server, true, 0) + fault.size_line + "\r\n" + answer.body +
                               "\r\n0\r\n\r\n");
      return;
    // The cut counts from the first byte of the head, while Content-Length still promises the
    // whole body. A cut past the end sends everything.
    case Fault::Kind::cut_off: send_quietly(socket, plain().substr(0, fault.cut_at)); return;
    case Fault::Kind::no_blank_line: {
      std::string head = answer_head(answer, server, false, answer.body.size());
      // The head ends in two line ends; dropping the last one leaves the final header line
      // complete and the body right behind it.
      head.resize(head.size() - 2);
      send_quietly(socket, head + answer.body);
      return;
    }
    case Fault::Kind::bad_status_word:
      send_quietly(socket, answer_head(answer, server, false, answer.body.size(), fault.size_line) + answer.body);
      return;
    case Fault::Kind::oversized: {
      const std::size_t head_size = answer_head(answer, server, false, fault.total_bytes).size();
      // Pads with spaces, which JSON allows after a value, so the body still parses. An answer
      // already this large goes out unpadded.
      if (fault.total_bytes > head_size + answer.body.size()) answer.body.resize(fault.total_bytes - head_size, ' ');
      send_quietly(socket, answer_head(answer, server, false, answer.body.size()) + answer.body);
      return;
    }
    case Fault::Kind::stall: {
      // Until the client gives up (its close reads as 0 bytes) or the simulator stops.
      char byte;
      while (!stopping) {
        if (!wait_readable(socket, kPoll)) continue;
        // Whatever the client still sends is read and dropped; only its close or an error ends the
        // stall early.
        Result<std::size_t> got = receive_some(socket, &byte, 1);
        if (!got || *got == 0) return;
      }
      return;
    }
    // Both send nothing. They differ in what serve() did before: for apply_then_close the request
    // has already taken effect.
    case Fault::Kind::close_at_once:
    case Fault::Kind::apply_then_close:
      return;
    case Fault::Kind::trickle: {
      const std::string all = plain();
      std::string_view bytes = all;
      while (!bytes.empty() && !stopping) {
        // The last piece may be shorter: 10 bytes in steps of 4 go out as 4, 4 and 2.
        const std::size_t n = std::min(fault.trickle_bytes, bytes.size());
        if (send_all(socket, bytes.substr(0, n))) return;
        bytes.remove_prefix(n);
        std::this_thread::sleep_for(fault.pause);
      }
      return;
    }
  }
}

}  // namespace sim
}  // namespace kestrin
