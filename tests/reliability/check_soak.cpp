// check_soak: thousands of checks in one process, through the program's own check rules
// (watch/check_rules.h) as its main window plays them: a timer tick starts a check on a
// worker unless one runs, the check-finished notice takes the result into the watch state,
// and the status line and device list are drawn again. After the box refused the password
// the timer's checks read the signal only, until the user presses Check now.
// The box simulator plays its lively scenario and misbehaves on a good share of requests:
// every status, cut-off and broken chunked answers, unreadable heads, oversized and
// trickled answers, closed connections, a refused password, now and then a stall.
//
//   check_soak [--checks N] [--stall-every N] [--seed S]
//
// Fails (exit 1) when a check does not end within the time limits of its exchanges
// (`checking` would stay set), a tick starts a second check while one runs, a check
// without a fault does not read everything, a timer check signs in after a refusal, or the
// heap grows from check to check. Prints
// the checks made, the faults served and the memory in use before and after. Built with
// AddressSanitizer, its leak check runs at the end as well. Without it the heap is the C
// library's count, which holds what each thread keeps cached: run it with
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0:glibc.malloc.arena_max=1 (as ctest and
// scripts/soak.sh do) for a count of what the program holds.

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "box_simulator.h"
#include "watch/check_rules.h"
#include "watch/device_list.h"
#include "watch/labels.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's runtime (GCC ships no header for it): the bytes the program holds.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace kestrin {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPassword = "kestrin-test-password";
const std::string kGateway = "/TMI/v1/gateway?get=all";
const std::string kLogin = "/TMI/v1/auth/login";
const std::string kClients = "/TMI/v1/network/telemetry?get=clients";

// Three stalled exchanges at most (10 s each), with room for a slow machine.
constexpr auto kLongestCheck = 45s;

struct Options {
  long checks = 3000;
  long stall_every = 500;  // 0: no stalls
  std::uint64_t seed = std::random_device{}();
};

std::optional<Options> options_of(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    char* end = nullptr;
    const unsigned long long value = std::strtoull(argv[i + 1], &end, 10);
    if (*end != '\0') return std::nullopt;
    if (name == "--checks") {
      options.checks = static_cast<long>(value);
    } else if (name == "--stall-every") {
      options.stall_every = static_cast<long>(value);
    } else if (name == "--seed") {
      options.seed = value;
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || options.checks < 20) return std::nullopt;
  return options;
}

// Heap bytes in use (the sanitizer's count under AddressSanitizer, else the C library's)
// and the resident set of the process.
struct Memory {
  std::size_t heap = 0;
  std::size_t resident = 0;
};

Memory memory_now() {
  Memory memory;
#if defined(__SANITIZE_ADDRESS__)
  memory.heap = __sanitizer_get_current_allocated_bytes();
#else
  memory.heap = mallinfo2().uordblks;
#endif
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  std::size_t resident_pages = 0;
  statm >> pages >> resident_pages;
  memory.resident = resident_pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return memory;
}

// The check-finished notice: raised on the worker, never blocking; waited for on the user
// interface thread. Shared with the workers, so that it outlives the last one.
class Notice {
 public:
  void raise() {
    std::lock_guard lock(mutex_);
    ++raised_;
    raised_signal_.notify_one();
  }
  bool wait(std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    if (!raised_signal_.wait_for(lock, limit, [&] { return raised_ > 0; })) return false;
    --raised_;
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable raised_signal_;
  int raised_ = 0;
};

// The user interface thread's part, as the main window plays it.
class Watcher {
 public:
  explicit Watcher(const std::string& address) {
    state_.settings.router = address;  // the simulator's loopback address, never a real box
    state_.settings.watch = {"02:00:00:00:a0:01", "02:00:00:00:a0:02", "02:00:00:00:a0:03",
                             "02:00:00:00:a0:05"};
    state_.settings.names = {{"02:00:00:00:a0:02", "Phone"}};
  }

  // A timer tick or a press of Check now: starts a check unless one runs. The request it
  // started with, or nothing when it started none.
  std::optional<CheckRequest> start(CheckTrigger trigger, std::string_view password) {
    std::optional<CheckRequest> request = begin_check(state_, trigger, SecretText(password));
    if (!request) return std::nullopt;
    CheckRequest started = *request;
    if (!start_check_worker(std::move(*request), slot_, [notice = notice_] { notice->raise(); })) {
      abandon_check(state_);  // no thread: the next tick tries again
      return std::nullopt;
    }
    return started;
  }

  bool sign_in_refused() const { return state_.sign_in_refused; }
  bool checking() const { return state_.checking; }

  // Waits for the notice the way the message loop does and handles it: nothing when none
  // came in time.
  std::optional<std::pair<CheckResult, CheckOutcome>> finish(std::chrono::seconds limit) {
    if (!notice_->wait(limit)) return std::nullopt;
    std::optional<CheckResult> result = slot_->take();
    if (!result) return std::nullopt;
    const CheckResult copy = *result;
    CheckOutcome outcome = finish_check(state_, std::move(*result), clock_text());
    const DeviceListView view = device_list_view(state_, selected_);
    state_.row_macs = view.row_macs;
    selected_ = view.rows.size() > 2 ? std::optional<std::size_t>(2) : std::nullopt;
    return std::pair{copy, std::move(outcome)};
  }

 private:
  WatchState state_;
  std::shared_ptr<ResultSlot> slot_ = std::make_shared<ResultSlot>();
  std::shared_ptr<Notice> notice_ = std::make_shared<Notice>();
  std::optional<std::size_t> selected_;
};

struct FaultPlan {
  std::string name;
  Fault fault;
};

std::vector<FaultPlan> fault_plans() {
  std::vector<FaultPlan> plans;
  for (const std::uint32_t status : {204u, 400u, 401u, 403u, 404u, 408u, 500u, 503u}) {
    plans.push_back({fill("status {}", {decimal(status)}), Fault::answer(status)});
  }
  plans.push_back({"200 not JSON", Fault::answer(200, "<html>busy</html>")});
  plans.push_back({"200 empty object", Fault::answer(200, "{}")});
  plans.push_back({"chunks", Fault::chunks({1, 7, 100})});
  plans.push_back({"chunk size ILLEGAL", Fault::broken_chunks("ILLEGAL")});
  plans.push_back({"chunk size past 64 bits", Fault::broken_chunks("12345678123456789")});
  plans.push_back({"chunk longer than sent", Fault::broken_chunks("ffff")});
  plans.push_back({"cut in the head", Fault::cut(40)});
  plans.push_back({"cut in the body", Fault::cut(300)});
  plans.push_back({"no blank line", Fault::without_blank_line()});
  plans.push_back({"status word 2x0", Fault::status_word("2x0")});
  plans.push_back({"6,000,000 bytes", Fault::over_limit(6'000'000)});
  plans.push_back({"closed at once", Fault::close_at_once()});
  plans.push_back({"trickled", Fault::trickle(128, 1ms)});
  return plans;
}

int soak(const Options& options) {
  BoxSimulator box(BoxModel::arcadyan_kvd21);
  if (const MaybeMessage failed = box.start()) {
    std::fprintf(stderr, "%s\n", failed->c_str());
    return 1;
  }
  box.play(lively_scenario(), /*advance_on_get=*/true);
  Watcher watcher(box.address());
  std::mt19937_64 random(options.seed);
  const std::vector<FaultPlan> plans = fault_plans();
  const std::string targets[] = {kGateway, kLogin, kClients};

  // Faults served, by name; every name is in from the start, so that the map does not grow
  // while the heap is measured.
  std::map<std::string, long> served{{"stall", 0}, {"refused password", 0}};
  for (const FaultPlan& plan : plans) served[plan.name] = 0;
  long good_checks = 0;
  long events = 0;
  long dropped_ticks = 0;
  long refused_ticks = 0;  // checks begun since the box refused the password
  long signal_only = 0;    // checks that did not sign in
  const long warm_up = options.checks / 5;
  const long window = options.checks / 10;
  std::optional<Memory> before;  // the least heap in use over a window after warm-up
  std::optional<Memory> after;   // the same over the last window
  // Printed first: the output's buffer is made before the heap is measured.
  std::printf("%ld checks against the box simulator at %s (seed %llu)\n", options.checks,
              box.address().c_str(), static_cast<unsigned long long>(options.seed));
  std::fflush(stdout);
  const auto started = std::chrono::steady_clock::now();

  for (long check = 1; check <= options.checks; ++check) {
    // The box's mood for this check: mostly one fault on one request, or none at all.
    box.clear_faults();
    std::string fault_name;
    std::string password(kPassword);
    const std::uint64_t roll = random() % 100;
    if (options.stall_every > 0 && check % options.stall_every == options.stall_every / 2) {
      fault_name = "stall";
      box.add_fault(Fault::stall(), targets[random() % 3]);
    } else if (roll < 5) {
      fault_name = "refused password";
      password = "not the password";
    } else if (roll < 55) {
      const FaultPlan& plan = plans[random() % plans.size()];
      fault_name = plan.name;
      box.add_fault(plan.fault, targets[random() % 3]);
    }
    if (!fault_name.empty()) ++served[fault_name];
    // After a refusal the timer reads the signal only; at the second such check the user
    // presses Check now, which signs in again.
    const CheckTrigger trigger =
        watcher.sign_in_refused() && refused_ticks >= 1 ? CheckTrigger::check_now : CheckTrigger::timer;
    const std::optional<CheckRequest> request = watcher.start(trigger, password);
    if (!request) {
      std::fprintf(stderr, "check %ld: the tick started no check\n", check);
      return 1;
    }
    if (watcher.sign_in_refused() && trigger == CheckTrigger::timer && request->sign_in) {
      std::fprintf(stderr, "check %ld: a timer check signed in after the box refused the password\n", check);
      return 1;
    }
    refused_ticks = watcher.sign_in_refused() ? refused_ticks + 1 : 0;
    if (!request->sign_in) ++signal_only;
    const bool faultless = fault_name.empty() && request->sign_in;
    // Ticks and now and then a press of Check now while the check runs start nothing (the
    // press only makes a refusal of the running check no longer count).
    const CheckTrigger press = check % 10 == 0 ? CheckTrigger::check_now : CheckTrigger::timer;
    for (const CheckTrigger extra : {CheckTrigger::timer, press}) {
      if (watcher.start(extra, password)) {
        std::fprintf(stderr, "check %ld: a second check started while one ran\n", check);
        return 1;
      }
      ++dropped_ticks;
    }
    auto finished = watcher.finish(std::chrono::duration_cast<std::chrono::seconds>(kLongestCheck));
    if (!finished || watcher.checking()) {
      std::fprintf(stderr, "check %ld (%s): stuck, `checking` still set\n", check,
                   fault_name.c_str());
      return 1;
    }
    const auto& [result, outcome] = *finished;
    events += static_cast<long>(outcome.events.size());
    if (faultless) {
      if (!result.devices || result.signal.lines.size() != 2 ||
          !outcome.status.starts_with("Checked at ")) {
        std::fprintf(stderr, "check %ld without a fault did not read everything: %s\n", check,
                     result.devices ? outcome.status.c_str() : result.devices.message().c_str());
        return 1;
      }
      ++good_checks;
    }
    box.clear_requests();
    box.expire_tokens();  // what it handed out is of no use to the next check
    const Memory now = memory_now();
    if (check > warm_up && check <= warm_up + window) {
      if (!before || now.heap < before->heap) before = now;
    }
    if (check > options.checks - window) {
      if (!after || now.heap < after->heap) after = now;
    }
    if (options.checks >= 10000 && check % 5000 == 0) std::printf("%ld checks...\n", check);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  long faulty = 0;
  for (const auto& [name, count] : served) faulty += count;
  const long measured = options.checks - window - warm_up;
  const double growth = (static_cast<double>(after->heap) - static_cast<double>(before->heap)) /
                        static_cast<double>(measured);
  std::printf(
      "checks: %ld in %.1f s; %ld without a fault, all read; %ld with one of %zu faults; %ld "
      "warnings; "
      "%ld ticks dropped while a check ran; %ld checks of the signal only after a refusal\n",
      options.checks, seconds, good_checks, faulty, served.size(), events, dropped_ticks, signal_only);
  for (const auto& [name, count] : served) std::printf("  %-26s %ld\n", name.c_str(), count);
  std::printf(
      "heap in use: %zu bytes after check %ld, %zu bytes at the end (%+.2f bytes per check)\n",
      before->heap, warm_up, after->heap, growth);
  std::printf("resident: %zu KiB after check %ld, %zu KiB at the end\n", before->resident / 1024,
              warm_up, after->resident / 1024);
  // A leak of even one small string per check shows here; what a check holds on to between
  // checks (the last reading, the device list) stays the same size.
  std::fflush(stdout);
  if (growth > 8.0) {
    std::fprintf(stderr, "the heap grows by %.2f bytes per check\n", growth);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace kestrin

int main(int argc, char** argv) {
  const std::optional<kestrin::Options> options = kestrin::options_of(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: check_soak [--checks N (20 or more)] [--stall-every N] [--seed S]\n");
    return 2;
  }
  return kestrin::soak(*options);
}
