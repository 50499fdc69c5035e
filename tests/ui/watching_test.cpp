// Watching the box from the tray: the real program against the box simulator, its checks
// started by timer ticks, Check now and a stored password, and what the user then sees in
// the main window and the warning pop-up.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "alerts/notification_state.h"
#include "alerts/tray_icon.h"
#include "box_simulator.h"
#include "gateway/sign_in.h"
#include "persist/password_store.h"
#include "persist/settings.h"
#include "ui/alert_window.h"
#include "ui/check_scheduling.h"
#include "ui/device_list.h"
#include "ui/main_window.h"
#include "ui/password_window.h"
#include "ui/ui_test_support.h"
#include "watch/check_cycle.h"

namespace kestrin::test {
namespace {

constexpr char kPassword[] = "kestrin-test-password";  // the simulator's own
constexpr char kLaptop[] = "02:00:00:00:a0:01";
constexpr char kPhone[] = "02:00:00:00:a0:02";
constexpr char kPrinter[] = "02:00:00:00:a0:03";

constexpr char k5G[] =
    "T-Mobile 5G signal: 4 bars, RSRP -95, SINR 12, RSRQ -10, band n41, tower 77";
constexpr char k5GThreeBars[] =
    "T-Mobile 5G signal: 3 bars, RSRP -95, SINR 12, RSRQ -10, band n41, tower 77";
constexpr char k4G[] =
    "T-Mobile 4G signal: 2 bars, RSRP -95, SINR 12, RSRQ -10, band b66, tower 88";
constexpr char kNo5G[] = "T-Mobile 5G signal: none";
constexpr char kNo4G[] = "T-Mobile 4G signal: none";

SimCell five_g(double bars = 4) { return {bars, -95, 12, -10, {"n41"}, 77}; }
SimCell four_g() { return {2, -95, 12, -10, {"b66"}, 88}; }

SimClient laptop(std::optional<int> dbm, bool connected = true) {
  return {kLaptop, "dell-xps", "192.168.12.101", dbm, SimBand::ghz_5, connected};
}
// On the same band as the laptop: the box lists each band as a group of its own.
SimClient phone(int dbm) { return {kPhone, "", "192.168.12.102", dbm, SimBand::ghz_5}; }
SimClient printer() { return {kPrinter, "Printer", "192.168.12.30", std::nullopt, SimBand::wired}; }

// The status line with its time of day as "{time}", so that a minute turning over during a
// test does not matter.
std::string without_clock(const std::string& text) {
  static const std::regex clock(R"(\b(1[0-2]|[1-9]):[0-5][0-9] [AP]M\b)");
  return std::regex_replace(text, clock, "{time}");
}

// Wine's notification area draws a balloon as a tooltip window of its own process. Its text
// cannot be read from another process, but whether one shows can.
bool balloon_shown() {
  DWORD tray_process = 0;
  GetWindowThreadProcessId(FindWindowW(L"__winex11_standalone_tray", nullptr), &tray_process);
  if (tray_process == 0) return false;
  for (HWND tip = FindWindowW(L"tooltips_class32", nullptr); tip;
       tip = FindWindowExW(nullptr, tip, L"tooltips_class32", nullptr)) {
    DWORD process = 0;
    GetWindowThreadProcessId(tip, &process);
    if (process == tray_process && IsWindowVisible(tip)) return true;
  }
  return false;
}

int requests_to(const BoxSimulator& box, std::string_view target) {
  int count = 0;
  for (const RecordedRequest& request : box.requests()) count += request.target == target;
  return count;
}
int sign_ins(const BoxSimulator& box) { return requests_to(box, "/TMI/v1/auth/login"); }
int signal_reads(const BoxSimulator& box) { return requests_to(box, "/TMI/v1/gateway?get=all"); }

class Watching : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    ASSERT_EQ(box.start(), std::nullopt);
    box.set_signal({five_g(), four_g()});
    box.set_clients({laptop(-60), printer()});
    settings.router = box.address();
    settings.every = 3600;  // the ticks come from the tests
    settings.watch = {kLaptop};
    settings.names = {{kLaptop, "Laptop"}};
    settings.sound = false;
    settings.notification = false;
  }
  void TearDown() override {
    if (app) pump_until([&] { return !(*app)->watch.checking; }, 15s);
    app.reset();
    forget_router_password();
  }

  // The program in the tray with the password stored, once its first check has come back.
  void start_watching() {
    ASSERT_EQ(store_router_password(kPassword), std::nullopt);
    launch({"kestrin.exe", "--tray"});
    ASSERT_TRUE(check_finished());
  }
  void launch(std::vector<std::string> arguments) {
    TestAppOptions options;
    options.arguments = std::move(arguments);
    options.settings = settings;
    app = make_app(options);
    ASSERT_TRUE(app);
  }

  void type_password_and_save(const std::string& password) {
    open_password_dialog(**app);
    type_text((*app)->password_window->control(PasswordControl::password_box), password);
    click((*app)->password_window->control(PasswordControl::save));
    ASSERT_TRUE(check_finished());
  }
  bool check_finished() { return pump_until([&] { return !(*app)->watch.checking; }, 15s); }
  // A tick of timer 1 as Windows sends it.
  void tick() { SendMessageW(main().hwnd(), WM_TIMER, kCheckTimerId, 0); }
  void tick_and_wait() {
    tick();
    ASSERT_TRUE(check_finished());
  }

  Window& main() { return *(*app)->main_window; }
  Window& popup() { return *(*app)->alert_window; }
  std::string status() { return without_clock(main().text(MainControl::status_line)); }
  std::vector<std::string> rows() { return rows_of(main().control(MainControl::device_list)); }
  std::string popup_message() { return popup().text(AlertControl::message_box); }
  void press_ok() {
    click(popup().control(AlertControl::ok));
    settle();
  }
  // A row picked by the user: the list's own notification follows the new selection.
  void choose_row(int row) {
    HWND list = main().control(MainControl::device_list);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageW(main().hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  }

  // From here on each check started waits on a worker the test holds back: it runs and
  // reports only when the test calls finish(), so it stays in flight as long as needed.
  void hold_checks() {
    (*app)->start_worker = [this](CheckRequest request, std::shared_ptr<ResultSlot> slot,
                                  std::function<void()> finished) {
      started.push_back(request);
      finish = [request, slot, finished] {
        slot->put(run_check(request));
        finished();
      };
      return true;
    };
  }

  BoxSimulator box;
  Settings settings;
  std::unique_ptr<TestApp> app;
  std::vector<CheckRequest> started;  // the checks hold_checks() held
  std::function<void()> finish;
};

TEST_F(Watching, StoringAPasswordStartsACheckAndTheWindowFollowsTheBox) {
  launch({"kestrin.exe"});  // no password yet: the dialog asks for it
  Window& dialog = *(*app)->password_window;
  ASSERT_TRUE(dialog.visible());
  EXPECT_EQ(signal_reads(box), 0);
  type_text(dialog.control(PasswordControl::password_box), kPassword);
  click(dialog.control(PasswordControl::save));
  EXPECT_TRUE((*app)->watch.checking);
  EXPECT_EQ(status(), "Checking your T-Mobile box...");
  ASSERT_TRUE(check_finished());

  EXPECT_EQ(rows(), (std::vector<std::string>{
                        k5G,
                        k4G,
                        "Laptop, -60, good, watching, weakest -60, strongest -60, 192.168.12.101",
                        "Printer, wired, 192.168.12.30",
                    }));
  EXPECT_EQ(status(), "Checked at {time}. Laptop: -60, good.");
  EXPECT_FALSE(popup().visible());  // a first check knows no change

  box.set_signal({five_g(), std::nullopt});
  box.set_clients({printer(), phone(-50), laptop(-75)});
  tick_and_wait();
  EXPECT_EQ(rows(), (std::vector<std::string>{
                        k5G,
                        kNo4G,
                        "No name (192.168.12.102), -50, very good",
                        "Laptop, -75, fair, watching, weakest -75, strongest -60, 192.168.12.101",
                        "Printer, wired, 192.168.12.30",
                    }));
  EXPECT_EQ(status(), "Checked at {time}. Laptop: -75, fair.");
  EXPECT_TRUE(popup().visible());
  EXPECT_EQ(popup_message(),
            "Your T-Mobile box lost its 4G signal.\r\nLaptop's Wi-Fi signal is weak (-75).");
  EXPECT_EQ(signal_reads(box), 2);
  EXPECT_EQ(sign_ins(box), 1);  // the second check used the token of the first
}

TEST_F(Watching, ACheckInFlightIgnoresTicksAndCheckNow) {
  start_watching();
  hold_checks();
  tick();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].address, box.address());
  EXPECT_EQ(started[0].password, kPassword);
  EXPECT_TRUE(started[0].sign_in);

  main().set_text(MainControl::status_line, "as the first check left it");
  tick();
  EXPECT_EQ(status(), "as the first check left it");  // a dropped tick shows nothing
  click(main().control(MainControl::check_now));
  click(main().control(MainControl::check_now));
  tick();
  pump();
  EXPECT_EQ(started.size(), 1u);
  EXPECT_TRUE((*app)->watch.checking);
  EXPECT_EQ(status(), "Checking your T-Mobile box...");  // Check now's own text stays

  box.set_clients({laptop(-62), printer()});
  finish();
  ASSERT_TRUE(check_finished());
  EXPECT_EQ(status(), "Checked at {time}. Laptop: -62, good.");
  tick();
  EXPECT_EQ(started.size(), 2u);
  finish();
  EXPECT_TRUE(check_finished());
}

TEST_F(Watching, AWorkerThatCannotStartLeavesNoCheckRunning) {
  start_watching();
  auto real_start = (*app)->start_worker;
  int attempts = 0;
  (*app)->start_worker = [&](CheckRequest, std::shared_ptr<ResultSlot>, std::function<void()>) {
    ++attempts;
    return false;
  };
  tick();
  EXPECT_EQ(attempts, 1);
  EXPECT_FALSE((*app)->watch.checking);
  EXPECT_EQ(status(),
            "T-Mobile Kestrin couldn't start a check (Windows is short of resources). It tries "
            "again at the next check.");
  tick();
  EXPECT_EQ(attempts, 2);  // not stuck: the next tick tries again

  (*app)->start_worker = real_start;
  box.set_clients({laptop(-64), printer()});
  tick_and_wait();
  EXPECT_EQ(status(), "Checked at {time}. Laptop: -64, good.");
}

// One check after another against a changing box: the warnings each one raises, in the
// pop-up, which collects them while it stays open and starts afresh after OK.
struct Step {
  const char* what;
  std::optional<SimSignal> signal;
  std::vector<SimClient> clients;
  bool ok_first;      // the user presses OK on the pop-up before the check
  const char* popup;  // the pop-up's text afterwards
  bool popup_open;
};

TEST_F(Watching, ChangesOfTheBoxReachThePopUp) {
  const SimSignal both{five_g(), four_g()};
  const Step steps[] = {
      {"5G lost", SimSignal{std::nullopt, four_g()}, {laptop(-60)}, false,
       "Your T-Mobile box lost its 5G signal.", true},
      // Newest first, one warning a line.
      {"weak while the pop-up is open", std::nullopt, {laptop(-72)}, false,
       "Laptop's Wi-Fi signal is weak (-72).\r\nYour T-Mobile box lost its 5G signal.", true},
      {"still weak within the margin", std::nullopt, {laptop(-69)}, true,
       "Laptop's Wi-Fi signal is weak (-72).\r\nYour T-Mobile box lost its 5G signal.", false},
      {"still weak at the margin's edge", std::nullopt, {laptop(-68)}, false,
       "Laptop's Wi-Fi signal is weak (-72).\r\nYour T-Mobile box lost its 5G signal.", false},
      {"good again and 5G back", SimSignal{five_g(3), four_g()}, {laptop(-67)}, false,
       "Your T-Mobile box has its 5G signal back (3 bars).\r\nLaptop's Wi-Fi signal is good "
       "again (-67).",
       true},
      {"dropped off", both, {}, true, "Laptop dropped off the Wi-Fi.", true},
      {"listed but not connected stays gone", both, {laptop(std::nullopt, false)}, false,
       "Laptop dropped off the Wi-Fi.", true},
      {"back", both, {laptop(-60)}, true, "Laptop is back on the Wi-Fi (-60).", true},
      {"dropped off again", both, {}, true, "Laptop dropped off the Wi-Fi.", true},
      {"back without a signal", both, {laptop(std::nullopt)}, false,
       "Laptop is back on the Wi-Fi.\r\nLaptop dropped off the Wi-Fi.", true},
  };
  start_watching();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.ok_first) press_ok();
    if (step.signal) box.set_signal(*step.signal);
    box.set_clients(step.clients);
    const HWND front = GetForegroundWindow();
    const bool ours = ours_in_front();
    tick_and_wait();
    EXPECT_EQ(popup_message(), step.popup);
    EXPECT_EQ(popup().visible(), step.popup_open);
    if (step.popup_open && ours) {
      // A warning comes to the front, with the focus in its text, when the user is at one
      // of Kestrin's windows (or none)...
      EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == popup().hwnd(); }));
      EXPECT_EQ(GetFocus(), popup().control(AlertControl::message_box));
    } else if (step.popup_open) {
      // ...and never takes the focus from another program.
      pump();
      EXPECT_EQ(GetForegroundWindow(), front);
    }
  }
}

// Another program's window, in front; closed with the object.
class OtherProgram {
 public:
  OtherProgram() {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    wchar_t line[] = L"notepad.exe";
    if (!CreateProcessW(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &info_))
      return;
    pump_until([&] { return (window_ = find()) != nullptr; }, 20s);
    if (!window_) return;
    SetForegroundWindow(window_);
    pump_until([&] { return GetForegroundWindow() == window_; });
  }
  ~OtherProgram() {
    if (window_) PostMessageW(window_, WM_CLOSE, 0, 0);
    if (info_.hProcess) {
      if (WaitForSingleObject(info_.hProcess, 10000) != WAIT_OBJECT_0)
        TerminateProcess(info_.hProcess, 1);
      CloseHandle(info_.hThread);
      CloseHandle(info_.hProcess);
    }
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;
  HWND window() const { return window_; }

 private:
  HWND find() const {
    for (HWND w = FindWindowW(L"Notepad", nullptr); w;
         w = FindWindowExW(nullptr, w, L"Notepad", nullptr)) {
      DWORD process = 0;
      GetWindowThreadProcessId(w, &process);
      if (process == info_.dwProcessId && IsWindowVisible(w)) return w;
    }
    return nullptr;
  }
  PROCESS_INFORMATION info_{};
  HWND window_ = nullptr;
};

TEST_F(Watching, ThePopUpNeverTakesTheFocusFromAnotherProgram) {
  start_watching();
  OtherProgram other;
  ASSERT_TRUE(other.window());
  ASSERT_EQ(GetForegroundWindow(), other.window());
  box.set_clients({laptop(-75), printer()});
  tick_and_wait();
  pump();
  // Shown, unnoticed: the other program keeps the keyboard.
  EXPECT_TRUE(popup().visible());
  EXPECT_EQ(popup_message(), "Laptop's Wi-Fi signal is weak (-75).");
  EXPECT_EQ(GetForegroundWindow(), other.window());
  EXPECT_NE(GetFocus(), popup().control(AlertControl::message_box));
  // A click on the icon still brings Kestrin to the front.
  send_tray_event(**app, NIN_SELECT);
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == main().hwnd(); }));
}

// Whether `lower` comes after `upper` in the order of the windows on the screen.
bool lies_below(HWND lower, HWND upper) {
  for (HWND w = GetWindow(upper, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
    if (w == lower) return true;
  }
  return false;
}

// What the shell was asked for balloons: their flags, in order.
struct BalloonFlags {
  std::vector<DWORD> flags;
  ShellNotifyCall previous;
  BalloonFlags() {
    previous = replace_shell_notify([this](DWORD message, NOTIFYICONDATAW* data) {
      if (message == NIM_MODIFY && (data->uFlags & NIF_INFO)) flags.push_back(data->dwInfoFlags);
      return Shell_NotifyIconW(message, data);
    });
  }
  ~BalloonFlags() { replace_shell_notify(std::move(previous)); }
  BalloonFlags(const BalloonFlags&) = delete;
  BalloonFlags& operator=(const BalloonFlags&) = delete;
};

TEST_F(Watching, ABusyUserGetsEveryWarningWithoutSoundOrStolenFocus) {
  // A sound file that cannot be played: trying it says so in the status line.
  settings.sound = true;
  settings.sound_bad = "Z:\\no such folder\\alarm.wav";
  settings.sound_good = settings.sound_bad;
  settings.notification = true;
  start_watching();
  struct Case {
    NotificationState state;
    bool quiet;
  };
  const Case cases[] = {
      {NotificationState::busy, true},           {NotificationState::presentation, true},
      {NotificationState::full_screen_3d, true}, {NotificationState::quiet_time, true},
      {NotificationState::not_present, true},    {NotificationState::app, true},
      {NotificationState::accepts, false},
  };
  int dbm = -60;  // as the box has it now
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    const NotificationStateQuery previous = replace_notification_state([&] { return c.state; });
    if (popup().visible()) press_ok();
    show_main_window(**app);
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == main().hwnd(); }));
    BalloonFlags balloons;
    // Weak, then good again, then weak: every check has news.
    dbm = dbm == -75 ? -60 : -75;
    box.set_clients({laptop(dbm), printer()});
    tick_and_wait();
    pump();
    // Never lost: in the pop-up, the status line and a balloon.
    EXPECT_TRUE(popup().visible());
    EXPECT_NE(popup_message(), "");
    ASSERT_EQ(balloons.flags.size(), 1u);
    // One sound at most: the balloon is silent whenever ours played, or none may.
    EXPECT_TRUE(balloons.flags[0] & NIIF_NOSOUND);
    EXPECT_EQ((balloons.flags[0] & NIIF_RESPECT_QUIET_TIME) != 0, c.quiet);
    // No sound was tried while the user is busy: no word of the missing file.
    EXPECT_EQ(main().text(MainControl::status_line).find("couldn't be played") != std::string::npos,
              !c.quiet);
    // The focus stays where the user had it, the pop-up behind it, unless nobody is busy.
    EXPECT_EQ(GetForegroundWindow(), c.quiet ? main().hwnd() : popup().hwnd());
    if (c.quiet) {
      EXPECT_TRUE(lies_below(popup().hwnd(), main().hwnd()));
    }
    replace_notification_state(previous);
  }
}

TEST_F(Watching, WithoutWarnGoneOnlyTheSignalOfADeviceIsTold) {
  settings.warn_gone = false;
  const Step steps[] = {
      {"dropped off", std::nullopt, {printer()}, false, "", false},
      {"back with a good signal", std::nullopt, {laptop(-60)}, false, "", false},
      {"dropped off again", std::nullopt, {}, false, "", false},
      {"back with a weak signal", std::nullopt, {laptop(-80)}, false,
       "Laptop's Wi-Fi signal is weak (-80).", true},
  };
  start_watching();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    box.set_clients(step.clients);
    tick_and_wait();
    EXPECT_EQ(popup_message(), step.popup);
    EXPECT_EQ(popup().visible(), step.popup_open);
  }
  EXPECT_EQ(status(), "Checked at {time}. Laptop: -80, weak.");
}

TEST_F(Watching, ABalloonShowsOnlyWhenNotificationsAreOn) {
  start_watching();
  ASSERT_TRUE(pump_until([] { return !balloon_shown(); }, 20s));  // an earlier one is gone
  box.set_clients({laptop(-75), printer()});
  tick_and_wait();
  ASSERT_TRUE(popup().visible());
  EXPECT_FALSE(pump_until(balloon_shown, 4s));  // Wine shows one within about 2 s

  (*app)->watch.settings.notification = true;
  box.set_clients({laptop(-60), printer()});
  tick_and_wait();
  EXPECT_TRUE(pump_until(balloon_shown, 10s));

  // The balloon comes from the icon: with the icon gone and no taskbar to take it back
  // (every call to the shell refused), none shows.
  ASSERT_TRUE(remove_tray_icon(main().hwnd()));
  replace_shell_notify([](DWORD, NOTIFYICONDATAW*) { return FALSE; });
  ASSERT_TRUE(pump_until([] { return !balloon_shown(); }, 20s));
  box.set_clients({laptop(-75), printer()});
  tick_and_wait();
  EXPECT_TRUE(popup().visible());
  EXPECT_FALSE(pump_until(balloon_shown, 4s));
  replace_shell_notify({});
}

TEST_F(Watching, AFailedDeviceListKeepsTheRowsUnderTheNewSignalLines) {
  start_watching();
  const std::vector<std::string> before = rows();
  box.set_signal({std::nullopt, four_g()});
  box.set_clients({printer()});  // not seen: the list cannot be read
  box.add_fault(Fault::answer(500), "/TMI/v1/network/telemetry?get=clients");
  tick_and_wait();

  std::vector<std::string> expected = before;
  expected[0] = kNo5G;
  EXPECT_EQ(rows(), expected);
  EXPECT_EQ(status(),
            "At {time}: Your T-Mobile box wouldn't give the list of devices (answer 500).");
  // The signal's warning of the same check still comes.
  EXPECT_EQ(popup_message(), "Your T-Mobile box lost its 5G signal.");
  // Watching another device does not turn the failure into a "Checked at".
  const auto printer_row = std::find(expected.begin(), expected.end(), "Printer, wired, 192.168.12.30");
  ASSERT_NE(printer_row, expected.end());
  choose_row(static_cast<int>(printer_row - expected.begin()));
  click(main().control(MainControl::watch_box));
  EXPECT_EQ(status(),
            "At {time}: Your T-Mobile box wouldn't give the list of devices (answer 500).");
  click(main().control(MainControl::watch_box));
  choose_row(-1);  // nothing selected again, as before

  // The next good list is compared with the last good one: the laptop dropped off now.
  tick_and_wait();
  EXPECT_EQ(popup_message(),
            "Laptop dropped off the Wi-Fi.\r\nYour T-Mobile box lost its 5G signal.");
  EXPECT_EQ(status(), "Checked at {time}. Laptop: not on the Wi-Fi.");
}

TEST_F(Watching, SelectingARowSetsTheWatchBoxAndTheNameBox) {
  settings.watch = {kLaptop, kPhone};
  box.set_clients({laptop(-60), phone(-50), printer()});
  start_watching();
  ASSERT_EQ(rows().size(), 5u);  // two signal lines, laptop, phone, printer
  struct Case {
    int row;
    std::optional<std::string> mac;
    bool watched;
    const char* name;
  };
  const Case cases[] = {
      {2, kLaptop, true, "Laptop"},
      {1, std::nullopt, false, ""},  // a signal line
      {3, kPhone, true, ""},
      {4, kPrinter, false, ""},
      {2, kLaptop, true, "Laptop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    choose_row(c.row);
    EXPECT_EQ(selected_mac(**app), c.mac);
    EXPECT_EQ((*app)->shown_mac, c.mac);
    EXPECT_EQ(IsWindowEnabled(main().control(MainControl::watch_box)) != FALSE, c.mac.has_value());
    EXPECT_EQ(IsWindowEnabled(main().control(MainControl::name_box)) != FALSE, c.mac.has_value());
    EXPECT_EQ(main().checked(MainControl::watch_box), c.watched);
    EXPECT_EQ(main().text(MainControl::name_box), c.name);
    EXPECT_FALSE((*app)->filling_name);
  }
}

TEST_F(Watching, TheSelectionAndATypedNameSurviveACheck) {
  box.set_clients({laptop(-60), phone(-50), printer()});
  start_watching();
  ASSERT_EQ(rows()[3], "No name (192.168.12.102), -50, very good");
  choose_row(3);
  ASSERT_EQ(selected_mac(**app), kPhone);
  type_text(main().control(MainControl::name_box), "Kitch");

  // The phone moves up the list: the same device stays selected, the typing stays.
  box.set_clients({phone(-51), laptop(-60), printer()});
  tick_and_wait();
  EXPECT_EQ(selected_mac(**app), kPhone);
  EXPECT_EQ(selected_row(main().control(MainControl::device_list)), 2);
  EXPECT_EQ(main().text(MainControl::name_box), "Kitch");
  EXPECT_TRUE(IsWindowEnabled(main().control(MainControl::name_box)));

  // A selected signal line stays selected too.
  choose_row(1);
  tick_and_wait();
  EXPECT_EQ(selected_row(main().control(MainControl::device_list)), 1);
  EXPECT_FALSE(IsWindowEnabled(main().control(MainControl::name_box)));

  // A selected device that leaves the list (unwatched) leaves nothing selected.
  choose_row(2);
  ASSERT_EQ(selected_mac(**app), kPhone);
  box.set_clients({laptop(-60), printer()});
  tick_and_wait();
  EXPECT_EQ(selected_row(main().control(MainControl::device_list)), std::nullopt);
  EXPECT_EQ(main().text(MainControl::name_box), "");
  EXPECT_FALSE(IsWindowEnabled(main().control(MainControl::watch_box)));
}

constexpr char kRefused[] = "At {time}: Your T-Mobile box didn't accept the router password.";

TEST_F(Watching, ARefusedPasswordIsNotTriedAgainByTheTimer) {
  box.set_password("changed on the box");
  start_watching();
  EXPECT_EQ(status(), kRefused);
  EXPECT_EQ(sign_ins(box), 1);
  // No device list was read: nothing is claimed about where the laptop is.
  ASSERT_EQ(rows().size(), 3u);  // the two signal lines, then the laptop
  EXPECT_EQ(rows()[2], "Laptop, watching");

  box.set_signal({std::nullopt, four_g()});
  for (int i = 0; i < 3; ++i) tick_and_wait();
  EXPECT_EQ(sign_ins(box), 1);  // still the start-up's one
  EXPECT_EQ(signal_reads(box), 4);  // the signal is still watched
  EXPECT_EQ(status(), kRefused);
  EXPECT_EQ(popup_message(), "Your T-Mobile box lost its 5G signal.");
  EXPECT_EQ(rows()[0], kNo5G);

  // Check now tries the password again, once; the timer goes on holding back after it.
  click(main().control(MainControl::check_now));
  ASSERT_TRUE(check_finished());
  tick_and_wait();
  EXPECT_EQ(sign_ins(box), 2);
  EXPECT_EQ(status(), kRefused);

  // Storing the right password signs in at once, and the checks after it use its token.
  box.set_password("the new one");
  open_password_dialog(**app);
  type_text((*app)->password_window->control(PasswordControl::password_box), "the new one");
  click((*app)->password_window->control(PasswordControl::save));
  ASSERT_TRUE(check_finished());
  EXPECT_EQ(sign_ins(box), 3);
  EXPECT_EQ(status(), "Checked at {time}. Laptop: -60, good.");
  tick_and_wait();
  tick_and_wait();
  EXPECT_EQ(sign_ins(box), 3);
  EXPECT_EQ(status(), "Checked at {time}. Laptop: -60, good.");
  // A password stored while a token is kept is tried at once all the same.
  type_password_and_save("the new one");
  EXPECT_EQ(sign_ins(box), 4);
}

constexpr char kLocked[] =
    "At {time}: Your T-Mobile box has locked its sign-in after too many wrong passwords; "
    "restarting the box (power off and on) unlocks it.";

TEST_F(Watching, ALockedSignInIsToldAndNotTriedAgainByTheTimer) {
  box.set_password("changed on the box");
  box.set_lockout_after(1);
  start_watching();
  EXPECT_EQ(status(), kRefused);
  click(main().control(MainControl::check_now));  // the user tries once more: now locked
  ASSERT_TRUE(check_finished());
  EXPECT_EQ(status(), kLocked);
  EXPECT_EQ(sign_ins(box), 2);

  for (int i = 0; i < 3; ++i) tick_and_wait();
  EXPECT_EQ(sign_ins(box), 2);
  EXPECT_EQ(signal_reads(box), 5);
  EXPECT_EQ(status(), kLocked);
}

TEST_F(Watching, APasswordStoredWhileARefusedCheckRunsIsTriedAtTheNextTick) {
  box.set_password("changed on the box");
  start_watching();
  ASSERT_EQ(status(), kRefused);
  hold_checks();
  tick();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_FALSE(started[0].sign_in);

  box.set_password("the new one");
  ASSERT_EQ(store_router_password("the new one"), std::nullopt);
  start_check(**app, CheckTrigger::new_password);  // as the dialog does; dropped, one runs
  EXPECT_EQ(started.size(), 1u);
  finish();  // the held check repeats the old refusal
  ASSERT_TRUE(check_finished());
  EXPECT_EQ(status(), kRefused);

  tick();
  ASSERT_EQ(started.size(), 2u);
  EXPECT_TRUE(started[1].sign_in);
  EXPECT_EQ(started[1].password, "the new one");
  finish();
  ASSERT_TRUE(check_finished());
  EXPECT_EQ(status(), "Checked at {time}. Laptop: -60, good.");
}

// Something that is not a box at the address, then another box: the status line says why
// the password stayed home, the rows keep what the last list said, and typing the password
// again (the same one) makes the new box the user's.
TEST_F(Watching, NotABoxAndADifferentBoxAreToldAndTheDialogAcceptsTheNewBox) {
  start_watching();
  const std::string address = box.address();
  EXPECT_EQ((*app)->watch.settings.box_id, "123456789B");  // the KVD21 sample's serial
  EXPECT_EQ(load_settings((*app)->settings_path).box_id, "123456789B");
  const std::vector<std::string> before = rows();

  box.add_fault(Fault::answer(404, "<html>Not Found</html>"), "/TMI/v1/gateway?get=all", 0);
  box.clear_requests();
  tick_and_wait();
  EXPECT_EQ(status(), "At {time}: Something answers at " + address +
                          ", but it isn't a T-Mobile box, so Kestrin didn't send your router "
                          "password (answer 404). If your box is newer, try its address with "
                          ":8080.");
  EXPECT_EQ(box.requests().size(), 1u);  // the gateway status alone
  // One line says the signal couldn't be read; the device rows are the last list's.
  const std::vector<std::string> after = rows();
  ASSERT_EQ(after.size(), before.size() - 1);
  EXPECT_EQ(after[0], "T-Mobile signal: couldn't be read from your box.");
  EXPECT_EQ(std::vector(after.begin() + 1, after.end()),
            std::vector(before.begin() + 2, before.end()));

  box.stop();
  BoxSimulator other(BoxModel::sercomm_g4se);
  ASSERT_EQ(other.start(address), std::nullopt);
  tick_and_wait();
  EXPECT_EQ(status(), "At {time}: A different box answers at " + address +
                          " (TMO-G4SE XXXXXXXXX), so Kestrin didn't send your router password. "
                          "If you replaced your box, type the router password again.");
  for (const RecordedRequest& r : other.requests()) EXPECT_EQ(r.target, "/TMI/v1/gateway?get=all");

  type_password_and_save(kPassword);
  EXPECT_TRUE(status().starts_with("Checked at {time}.")) << status();
  EXPECT_EQ((*app)->watch.settings.box_id, "XXXXXXXXX");
  EXPECT_EQ(load_settings((*app)->settings_path).box_id, "XXXXXXXXX");
}

// A box that moves from port 80 to 8080 while Kestrin runs is found at the next check.
TEST_F(Watching, ABoxMovedTo8080IsFoundAtTheNextCheck) {
  start_watching();
  const std::string address = box.address();
  box.stop();
  BoxSimulator moved;
  ASSERT_EQ(moved.start(address, 8080), std::nullopt);
  moved.set_clients({laptop(-60), printer()});
  tick_and_wait();
  EXPECT_EQ(status(), "Checked at {time}. Laptop: -60, good.");
  ASSERT_FALSE(moved.requests().empty());
  EXPECT_EQ(moved.requests().front().header("host"), address + ":8080");
}

}  // namespace
}  // namespace kestrin::test
