#include "ui/check_cycle.h"

#include <string>

#include "persist/password_store.h"
#include "ui/app.h"

namespace kestrin {

void start_check(App& app) {
  // Read afresh for every check, so a newly stored password counts at once.
  std::string password = read_router_password();
  if (password.empty()) {
    set_main_status(
        app, "T-Mobile Kestrin needs your router password. Press Router password to type it in.");
    return;
  }
  // Not built yet: the worker that reads the box comes with the check cycle.
  SecureZeroMemory(password.data(), password.size());
}

// Not built yet: comes with the change detection.
void handle_check_result(App&) {}

void arm_check_timer(App& app) {
  // At most 3600 s, so the milliseconds fit 32 bits easily.
  const UINT period_ms = app.watch.settings.every * 1000;
  SetTimer(app.main_window->hwnd(), kCheckTimerId, period_ms, nullptr);
}

}  // namespace kestrin
