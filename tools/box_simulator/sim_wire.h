// The simulator's side of the wire: answers as the boxes write them, the reading of one
// request, and the misbehaviours a test asks for in place of an answer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "box_simulator.h"
#include "json/json.h"
#include "platform/socket.h"

namespace kestrin::sim {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kPoll{20};  // how often waiting threads look at the stop flag

struct Answer {
  std::uint32_t status = 200;
  std::string body;
  std::string date{};  // a Date header's value; none when empty
};

std::string_view reason_of(std::uint32_t status);
Answer json_answer(std::uint32_t status, const JsonValue& body);
Answer error_answer(std::uint32_t status, std::string_view error, std::string_view message);
Answer not_authorized();

// The head of an answer; `status_word` replaces the number where a fault asks for it.
std::string answer_head(const Answer& answer, const std::string& server, bool chunked, std::size_t length,
                        std::string_view status_word = {});
std::string chunked_body(std::string_view body, const std::vector<std::size_t>& sizes);

// Reads one request: its head up to the blank line, then Content-Length bytes of body.
std::optional<RecordedRequest> read_request(Socket& socket, const std::atomic<bool>& stopping);
void send_quietly(Socket& socket, std::string_view bytes);

// Whether a fault's bytes are built from the answer the box would have given.
bool needs_normal_answer(Fault::Kind kind);
// Sends `fault` in place of `answer` (or holds the connection, for a stall).
void send_fault(Socket& socket, const Fault& fault, Answer answer, const std::string& server,
                const std::atomic<bool>& stopping);

}  // namespace kestrin::sim
