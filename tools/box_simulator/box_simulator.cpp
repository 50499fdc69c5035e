/*
 * Gives callers a locked front on the State that the simulator's serving threads also use. Setters
 * change what the next answers are made from, while readers such as requests() and wifi_document()
 * return copies that later traffic can't alter. Helpers ending in _locked expect the mutex to be
 * held already, so each caller here locks first and then runs its whole step under that one lock.
 */
#include "box_simulator.h"

#include <algorithm>

#include "sim_state.h"

namespace kestrin {

// Names and fault helpers

std::string_view model_folder(BoxModel model) {
  switch (model) {
    case BoxModel::arcadyan_kvd21: return "arcadyan-kvd21";
    case BoxModel::sercomm_g4se: return "sercomm-g4se";
    case BoxModel::arcadyan_g4ar: return "arcadyan-g4ar";
    case BoxModel::arcadyan_g5ar: return "arcadyan-g5ar";
    case BoxModel::sagemcom_fast5688w: return "sagemcom-fast5688w";
  }
  // Reached only by a value outside the enum, as each enumerator returns above.
  return "";
}

// Tries each model's folder name in turn, so the match is exact and case-sensitive; "Sercomm-G4SE"
// or an empty name gives nothing.
std::optional<BoxModel> model_of_folder(std::string_view folder) {
  for (const BoxModel model : kAllBoxModels) {
    if (model_folder(model) == folder) return model;
  }
  return std::nullopt;
}

BoxSimulator::BoxSimulator(BoxModel model) : state_(std::make_unique<State>(model)) {}

// The threads must be joined here, while state_ still exists; members are destroyed only after
// this body.
BoxSimulator::~BoxSimulator() { stop(); }

std::string BoxSimulator::address() const { return state_->address; }
std::uint16_t BoxSimulator::port() const { return state_->port; }
BoxModel BoxSimulator::model() const { return state_->model; }

void BoxSimulator::set_password(const std::string& password) {
  std::lock_guard lock(state_->mutex);
  state_->password = password;
}

void BoxSimulator::set_fixed_token(const std::string& token) {
  std::lock_guard lock(state_->mutex);
  state_->fixed_token = token;
}

void BoxSimulator::set_lockout_after(int refused_sign_ins) {
  std::lock_guard lock(state_->mutex);
  state_->lockout_after = refused_sign_ins;
  // Counting starts afresh, so this call also ends a lock-out in force. The right password can't
  // do that, as sign_in_locked checks the lock-out first.
  state_->refused = 0;
}

void BoxSimulator::expire_tokens() {
  std::lock_guard lock(state_->mutex);
  state_->tokens.clear();  // forgotten is as stale as expired, and holds no memory
}

void BoxSimulator::advance_clock(std::chrono::seconds by) {
  std::lock_guard lock(state_->mutex);
  // Moves add up: 600 s and then 300 s make a token issued before them stale.
  state_->clock_moved += by;
}

void BoxSimulator::set_busy_after_change(std::chrono::seconds busy) {
  std::lock_guard lock(state_->mutex);
  // Read at the next save or restart; a busy time already running keeps its end.
  state_->busy_after_change = busy;
}

void BoxSimulator::set_signal(const SimSignal& signal) {
  std::lock_guard lock(state_->mutex);
  // Built on the model's first signal, not the one shown now, so a 4G block that was left out once
  // still gets its extra members when it returns.
  state_->answers.gateway.set("signal", signal_json(signal, state_->original_signal));
}

void BoxSimulator::set_clients(const std::vector<SimClient>& clients) {
  std::lock_guard lock(state_->mutex);
  state_->answers.clients = clients_json(clients, state_->answers.one_wifi_group);
}

JsonValue BoxSimulator::wifi_document() const {
  std::lock_guard lock(state_->mutex);
  return state_->answers.wifi;
}

void BoxSimulator::set_wifi_document(JsonValue document) {
  std::lock_guard lock(state_->mutex);
  // Unlike a POST to the box, this neither checks the document nor starts the busy time.
  state_->answers.wifi = std::move(document);
}

void BoxSimulator::set_restart_status(std::uint32_t status) {
  std::lock_guard lock(state_->mutex);
  state_->restart_status = status;
}

int BoxSimulator::restarts() const {
  std::lock_guard lock(state_->mutex);
  return state_->restarts;
}

void BoxSimulator::pass_time(std::chrono::seconds time) {
  std::lock_guard lock(state_->mutex);
  // Without an "upTime" member nothing happens, and one that isn't a number counts as 0. An up
  // time of 120 becomes 180 after 60 s.
  if (JsonValue* up = state_->up_time_locked()) {
    *up = JsonValue(up->as_number().value_or(0) + static_cast<double>(time.count()));
  }
}

void BoxSimulator::set_restart_ignored(bool ignored) {
  std::lock_guard lock(state_->mutex);
  state_->restart_ignored = ignored;
}

std::optional<double> BoxSimulator::up_time() const {
  std::lock_guard lock(state_->mutex);
  const JsonValue* up = state_->up_time_locked();
  return up ? up->as_number() : std::nullopt;
}

void BoxSimulator::play(Scenario scenario, bool advance_on_get) {
  std::lock_guard lock(state_->mutex);
  state_->scenario = std::move(scenario);
  // The old step could lie past the end of a shorter scenario. The first step is applied at once,
  // before any request; an empty scenario leaves the answers as they are.
  state_->step = 0;
  state_->advance_on_get = advance_on_get;
  state_->apply_step_locked();
}

void BoxSimulator::advance() {
  std::lock_guard lock(state_->mutex);
  state_->advance_locked();
}

std::size_t BoxSimulator::scenario_step() const {
  std::lock_guard lock(state_->mutex);
  return state_->step;
}

void BoxSimulator::add_fault(Fault fault, const std::string& target, int times) {
  std::lock_guard lock(state_->mutex);
  // A negative count becomes 0, which take_fault_locked treats as "until cleared".
  state_->faults.push_back({std::move(fault), target, std::max(0, times)});
}

void BoxSimulator::clear_faults() {
  std::lock_guard lock(state_->mutex);
  state_->faults.clear();
}

std::vector<RecordedRequest> BoxSimulator::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

void BoxSimulator::clear_requests() {
  std::lock_guard lock(state_->mutex);
  state_->requests.clear();
}

}  // namespace kestrin
