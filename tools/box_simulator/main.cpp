// box-simulator: a stand-in for the T-Mobile box on a loopback address, for
// trying Kestrin without a box. Runs until Ctrl+C.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "box_simulator.h"

namespace {

// Atomic because the signal handler writes it while the main loop reads it. The handler does
// nothing more, since little else is allowed inside one.
std::atomic<bool> g_stop{false};

void on_interrupt(int) { g_stop = true; }

constexpr const char* kUsage =
    "Usage: box-simulator [--address A] [--port N] [--model M] [--password P] [--still]\n"
    "                     [--step-seconds N]\n"
    "  --address A       loopback address to listen on (default 127.0.0.1)\n"
    "  --port N          port to serve on (default 80); 8080 plays newer firmware, which\n"
    "                    serves on 8080 only and refuses port 80\n"
    "  --model M         arcadyan-kvd21 (default), sercomm-g4se, arcadyan-g4ar, arcadyan-g5ar,\n"
    "                    sagemcom-fast5688w\n"
    "  --password P      the admin password (default kestrin-test-password)\n"
    "  --still           serve the model's sample answers; no scenario\n"
    "  --step-seconds N  move the scenario on every N seconds instead of at each signal check\n";

}  // namespace

int main(int argc, char** argv) {
  std::string address = "127.0.0.1";
  std::string model_name = "arcadyan-kvd21";
  std::string password = "kestrin-test-password";
  bool still = false;
  int step_seconds = 0;
  int port = 80;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option that needs a value but comes last matches no branch below, so it ends in the usage
    // text and exit code 2.
    const bool has_value = i + 1 < argc;
    if (arg == "--address" && has_value) {
      address = argv[++i];
    } else if (arg == "--port" && has_value) {
      port = std::atoi(argv[++i]);
      // Text that isn't a number becomes 0 in atoi and is refused here too. The check also keeps
      // the later cast to 16 bits from changing the value.
      if (port < 1 || port > 65535) {
        std::fputs(kUsage, stderr);
        return 2;
      }
    } else if (arg == "--model" && has_value) {
      model_name = argv[++i];
    } else if (arg == "--password" && has_value) {
      password = argv[++i];
    } else if (arg == "--still") {
      still = true;
    } else if (arg == "--step-seconds" && has_value) {
      // Zero, a negative number or text without a number leaves the scenario moving on at each
      // signal check.
      step_seconds = std::atoi(argv[++i]);
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  const std::optional<kestrin::BoxModel> model = kestrin::model_of_folder(model_name);
  if (!model) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  kestrin::BoxSimulator box(*model);
  box.set_password(password);
  const kestrin::Scenario scenario = kestrin::lively_scenario();
  // Set up before start(), so even the first client sees step one and not the sample answers. The
  // timer and the signal checks are never both in charge of moving on.
  if (!still) box.play(scenario, step_seconds <= 0);
  if (kestrin::MaybeMessage failed = box.start(address, static_cast<std::uint16_t>(port))) {
    std::fprintf(stderr, "%s\n", failed->c_str());
    return 1;
  }
  std::signal(SIGINT, on_interrupt);
  std::signal(SIGTERM, on_interrupt);
  std::printf("Box simulator (%s) listening on %s port %d. Press Ctrl+C to stop.\n",
              model_name.c_str(), box.address().c_str(), port);
  // Output to a pipe is buffered, so without the flush a program reading it could wait long for
  // this line.
  std::fflush(stdout);

  // Tells the people watching what the box reports now, step by step.
  std::size_t shown_step = scenario.size();
  // The steady clock keeps the pace even when the system time is set.
  auto next_step = std::chrono::steady_clock::now() + std::chrono::seconds(step_seconds);
  while (!g_stop) {
    // Bounds how long Ctrl+C waits and how late a due step is noticed, to about 100 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!still && step_seconds > 0 && std::chrono::steady_clock::now() >= next_step) {
      box.advance();
      // Counted from the planned time, not from now, so small delays don't add up: with 10 s,
      // steps fall due at 10, 20 and 30 s.
      next_step += std::chrono::seconds(step_seconds);
    }
    // shown_step starts at scenario.size(), which is no real step, so the first one is announced
    // too. Steps that pass between two looks are not printed.
    if (!still && box.scenario_step() != shown_step && box.scenario_step() < scenario.size()) {
      shown_step = box.scenario_step();
      std::printf("The box now reports: %s\n", scenario[shown_step].what.c_str());
      std::fflush(stdout);
    }
  }
  box.stop();
  return 0;
}
