// What the simulated box holds, shared by its endpoints and its server.
#pragma once

#include <atomic>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <thread>

#include "box_models.h"
#include "box_simulator.h"
#include "platform/socket.h"
#include "sim_wire.h"

namespace kestrin {

struct BoxSimulator::State {
  using Clock = sim::Clock;
  using Answer = sim::Answer;

  explicit State(BoxModel m);

  const BoxModel model;
  mutable std::mutex mutex;  // guards everything below up to the server part
  ModelAnswers answers;
  const JsonValue original_signal;
  std::string password = "kestrin-test-password";
  std::string fixed_token;  // handed out at every sign-in when set
  int lockout_after = 0;
  int refused = 0;
  std::map<std::string, Clock::time_point> tokens;  // token -> end of its life
  Clock::duration clock_moved{};                    // how far a test moved the clock on
  Clock::duration busy_after_change{};              // "get=ap" answers 408 this long after a change
  Clock::time_point busy_until{};
  std::uint32_t restart_status = 200;
  int restarts = 0;
  bool restart_ignored = false;  // answers the request but keeps running
  Scenario scenario;
  std::size_t step = 0;
  bool advance_on_get = false;
  struct FaultRule {
    Fault fault;
    std::string target;
    int left;  // 0: until cleared
  };
  std::vector<FaultRule> faults;
  std::vector<RecordedRequest> requests;
  std::mt19937_64 random;

  // The server. `address`, `port` and `listener` change only in start() and stop().
  std::string address;
  std::uint16_t port = 80;
  Socket listener;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  struct Connection {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::list<Connection> connections;  // touched by the acceptor thread and stop() only


  // The box's behaviour (sim_endpoints.cpp); `mutex` held.
  Clock::time_point now_locked() const { return Clock::now() + clock_moved; }
  void apply_step_locked();
  void advance_locked();
  std::optional<Fault> take_fault_locked(const std::string& target);
  bool token_valid_locked(const RecordedRequest& request);
  std::string new_token_locked(std::int64_t issued, std::int64_t expires);
  Answer sign_in_locked(const RecordedRequest& request);
  Answer set_wifi_locked(const RecordedRequest& request);
  // "time.upTime" of the gateway answer, when the model sends one.
  JsonValue* up_time_locked();
  // The answer of a box that behaves, with its effects (tokens, stored documents, steps).
  Answer answer_locked(const RecordedRequest& request);

  // The server (sim_server.cpp).
  void serve(Socket socket);
  void accept_loop();
};

}  // namespace kestrin
