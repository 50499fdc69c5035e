#pragma once
// What the tests of the automatic restarts share: the program in the tray watching the box
// simulator, with checks started by timer ticks and a clock the test moves together with the
// box's; the box's requests, the settings file's text and the status line without its clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>

#include "autorestart/auto_restart.h"
#include "base/text.h"
#include "box_simulator.h"
#include "persist/password_store.h"
#include "ui/alert_window.h"
#include "ui/box_settings_window.h"
#include "ui/main_window.h"
#include "ui/png_file.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {

inline constexpr char kRebootTarget[] = "/TMI/v1/gateway/reset?set=reboot";

// "At 3:05 PM: ..." as "At {time}: ...".
inline std::string without_clock(const std::string& text) {
  static const std::regex clock(R"(\b(1[0-2]|[1-9]):[0-5][0-9] [AP]M\b)");
  return std::regex_replace(text, clock, "{time}");
}

inline int requests_to(const BoxSimulator& box, std::string_view target) {
  int count = 0;
  for (const RecordedRequest& request : box.requests()) count += request.target == target;
  return count;
}

inline std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Moves the test's clock (wall, UTC and steady alike) and the box's by whole minutes.
inline void pass_minutes(Moment& now, BoxSimulator& box, int minutes) {
  const std::int64_t wall = days_from_civil(now.date) * 1440 + now.minute_of_day + minutes;
  now.date = civil_from_days(wall / 1440);
  now.minute_of_day = static_cast<int>(wall % 1440);
  now.utc += minutes * 60;
  now.tick += minutes * 60;
  box.pass_time(std::chrono::minutes(minutes));
}

class ClockedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    ASSERT_EQ(box.start(), std::nullopt);
    box.set_clients({});
    settings.router = box.address();
    settings.every = 3600;  // the ticks come from the tests
    settings.sound = false;
    settings.notification = false;
  }
  void TearDown() override {
    if (app) check_finished();
    app.reset();
    forget_router_password();
  }

  // The program in the tray on the settings, its restarts on the test's clock.
  void make_program() {
    TestAppOptions options;
    options.arguments = {"kestrin.exe", "--tray"};
    options.settings = settings;
    app = make_app(options);
    ASSERT_TRUE(app);
    use_test_clock();
  }
  void use_test_clock() {
    (*app)->auto_restart.clock = [this] { return now; };
    (*app)->auto_restart.confirm_every_ms = 3'600'000;  // the tests tick themselves
  }
  void pass(int minutes) { pass_minutes(now, box, minutes); }
  bool check_finished() {
    return pump_until([&] { return !(*app)->watch.checking && !(*app)->auto_restart.requesting; },
                      15s);
  }
  void tick_and_wait() {
    SendMessageW(main().hwnd(), WM_TIMER, kCheckTimerId, 0);
    ASSERT_TRUE(check_finished());
  }
  // A check at each of the next minutes.
  void check_each_minute(int minutes) {
    for (int minute = 0; minute < minutes; ++minute) {
      pass(1);
      tick_and_wait();
    }
  }
  void press_ok() {
    click(popup().control(AlertControl::ok));
    settle();
  }
  // Opens the box settings as Ctrl+comma does, and waits for their read.
  void open_dialog() {
    SendMessageW(main().hwnd(), kOpenBoxSettingsMessage, 0, 0);
    ASSERT_TRUE(dialog().visible());
    ASSERT_TRUE(pump_until([&] { return !box_action_running(**app); }, 15s));
  }

  // The box settings at 144 and 96 DPI, as box-settings-{name}-{dpi}.png among the
  // screenshots.
  void screenshot_dialog(const std::string& name) {
    for (const int dpi : {144, 96}) {
      dialog().relayout(dpi);
      RedrawWindow(dialog().hwnd(), nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      pump();
      const std::string file =
          fill("{}/box-settings-{}-{}.png", {KESTRIN_SCREENSHOT_DIR, name, decimal(dpi)});
      EXPECT_TRUE(save_client_area_png(dialog().hwnd(), file)) << file;
    }
  }

  Window& main() { return *(*app)->main_window; }
  Window& popup() { return *(*app)->alert_window; }
  Window& dialog() { return *(*app)->box_settings_window; }
  std::string status() { return without_clock(main().text(MainControl::status_line)); }
  std::string popup_message() {
    return popup().visible() ? popup().text(AlertControl::message_box) : "";
  }

  BoxSimulator box;
  Settings settings;
  std::unique_ptr<TestApp> app;
  // The test's clock starts at the real time, which the first check after a start of the
  // program still reads; from then on only the test moves it.
  Moment now = moment_now();
};

}  // namespace kestrin::test
