// Start-up as the user meets it: with and without a stored password, with and without
// "--tray", and the main window's own messages afterwards.

#include <gtest/gtest.h>

#include "alerts/tray_icon.h"
#include "box_simulator.h"
#include "persist/password_store.h"
#include "ui/box_settings_window.h"
#include "ui/main_window.h"
#include "ui/password_window.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

// Builds the real application object in the test process with make_app or make_tray_app, then
// looks at its windows, focus, status line and watch state. Input arrives as clicks or as messages
// to the main window's handle; pump_until runs the message loop wherever a result comes later, as
// a change of foreground window does. The stored router password is shared state that outlives a
// test, so the fixture clears it before and after each one, and a test that needs one stores it
// before the step that reads it.
constexpr char kNeedPassword[] =
    "T-Mobile Kestrin needs your router password. Press Router password to type it in.";

class Startup : public ::testing::Test {
 protected:
  void SetUp() override { forget_router_password(); }
  void TearDown() override { forget_router_password(); }
};

TEST_F(Startup, WithoutAPasswordAsksForItInFrontOfTheMainWindow) {
  auto app = make_app();
  ASSERT_TRUE(app);
  Window& main = *(*app)->main_window;
  Window& dialog = *(*app)->password_window;
  EXPECT_EQ(main.text(MainControl::status_line), kNeedPassword);
  EXPECT_TRUE(main.visible());
  EXPECT_TRUE(dialog.visible());
  // Coming to the foreground takes messages, so this wait pumps them; the focus is read only
  // afterwards, when the dialog is the active window.
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == dialog.hwnd(); }));
  EXPECT_EQ(focused(), dialog.control(PasswordControl::password_box));
  // Nothing is selected in the empty list, so the controls acting on a device are off.
  EXPECT_FALSE(IsWindowEnabled(main.control(MainControl::watch_box)));
  EXPECT_FALSE(IsWindowEnabled(main.control(MainControl::name_box)));
}

TEST_F(Startup, WithAPasswordStartsACheckAndShowsTheMainWindowWithTheFocusOnTheList) {
  BoxSimulator box;
  ASSERT_EQ(box.start(), std::nullopt);
  // The fault must be in place before make_app, because start-up itself begins the check. A
  // finished check would clear the checking flag asserted below.
  box.add_fault(Fault::stall(), "", /*times=*/0);  // the check stays under way
  ASSERT_EQ(store_router_password("secret"), std::nullopt);
  TestAppOptions options;
  options.settings.emplace().router = box.address();
  auto app = make_app(options);
  ASSERT_TRUE(app);
  Window& main = *(*app)->main_window;
  EXPECT_TRUE((*app)->watch.checking);
  EXPECT_EQ(main.text(MainControl::status_line), "Checking your T-Mobile box...");
  EXPECT_TRUE(main.visible());
  EXPECT_FALSE((*app)->password_window->visible());
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == main.hwnd(); }));
  EXPECT_EQ(focused(), main.control(MainControl::device_list));
}

TEST_F(Startup, TrayArgumentShowsNoWindowOnlyWhenSpelledExactly) {
  struct Case {
    std::vector<std::string> arguments;
    bool tray;
  };
  // The argument is compared whole and with its case: "--tray " has one character too many, so
  // that case expects both windows to open as if no argument were given.
  const Case cases[] = {
      {{"kestrin.exe", "--tray"}, true},
      {{"--tray"}, true},  // the program's own path counts as an argument too
      {{"kestrin.exe", "other", "--tray"}, true},
      {{"kestrin.exe", "--TRAY"}, false},
      {{"kestrin.exe", "-tray"}, false},
      {{"kestrin.exe", "--tray "}, false},
      {{"kestrin.exe"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    TestAppOptions options;
    options.arguments = c.arguments;
    auto app = make_app(options);
    ASSERT_TRUE(app);
    EXPECT_EQ((*app)->tray_only, c.tray);
    EXPECT_EQ((*app)->main_window->visible(), !c.tray);
    EXPECT_EQ((*app)->password_window->visible(), !c.tray);
    // The status line asks for the password either way, for when the window is opened.
    EXPECT_EQ((*app)->main_window->text(MainControl::status_line), kNeedPassword);
  }
}

TEST_F(Startup, SettingsFillTheBoxes) {
  // Both objects go through the same checks, so a box that ignores its setting can't agree with
  // both wherever their values differ.
  Settings defaults;
  Settings changed;
  changed.weaker_than = -85;
  changed.every = 3600;
  changed.warn_gone = false;
  changed.sound = false;
  // The literal is split because a hex escape swallows every hex digit that follows: joined,
  // "\xA4d" would be one escape instead of the byte A4 and the letter d. C3 A4 is "ä" in UTF-8, so
  // the path also covers text beyond ASCII.
  changed.sound_bad =
      "C:\\Sounds\\b\xC3\xA4"
      "d.wav";
  changed.sound_good = "good.mp3";
  changed.popup = false;
  changed.notification = false;
  changed.start_with_windows = true;
  for (const Settings& settings : {defaults, changed}) {
    SCOPED_TRACE(settings.every);
    TestAppOptions options;
    // Starting in the tray keeps the windows hidden, so the boxes must be filled without ever
    // being shown.
    options.arguments = {"kestrin.exe", "--tray"};
    options.settings = settings;
    auto app = make_app(options);
    ASSERT_TRUE(app);
    EXPECT_EQ((*app)->watch.settings, settings);
    Window& main = *(*app)->main_window;
    EXPECT_EQ(main.text(MainControl::threshold_box), std::to_string(settings.weaker_than));
    EXPECT_EQ(main.text(MainControl::period_box), std::to_string(settings.every));
    EXPECT_EQ(main.text(MainControl::bad_sound_box), settings.sound_bad);
    EXPECT_EQ(main.text(MainControl::good_sound_box), settings.sound_good);
    EXPECT_EQ(main.checked(MainControl::gone_box), settings.warn_gone);
    EXPECT_EQ(main.checked(MainControl::sound_box), settings.sound);
    EXPECT_EQ(main.checked(MainControl::popup_box), settings.popup);
    EXPECT_EQ(main.checked(MainControl::notification_box), settings.notification);
    EXPECT_EQ(main.checked(MainControl::start_with_windows_box), settings.start_with_windows);
    EXPECT_FALSE(main.checked(MainControl::watch_box));
  }
}

TEST_F(Startup, TimerOneAsksForThePasswordAgainAndOtherTimersAreLeftAlone) {
  auto app = make_tray_app();
  ASSERT_TRUE(app);
  Window& main = *(*app)->main_window;
  int workers = 0;
  (*app)->start_worker = [&](CheckRequest, std::shared_ptr<ResultSlot>, std::function<void()>) {
    ++workers;
    return true;
  };
  // Start-up has already put the password request in the status line. Overwriting it makes the
  // later comparison prove that the timer wrote it again.
  main.set_text(MainControl::status_line, "something else");
  SendMessageW(main.hwnd(), WM_TIMER, 2, 0);
  EXPECT_EQ(main.text(MainControl::status_line), "something else");
  SendMessageW(main.hwnd(), WM_TIMER, kCheckTimerId, 0);
  EXPECT_EQ(main.text(MainControl::status_line), kNeedPassword);
  // Without a password no check starts, and none is left marked as running.
  EXPECT_EQ(workers, 0);
  EXPECT_FALSE((*app)->watch.checking);
}

TEST_F(Startup, CheckNowSaysCheckingThenAsksForAMissingPassword) {
  auto app = make_tray_app();
  ASSERT_TRUE(app);
  Window& main = *(*app)->main_window;
  click(main.control(MainControl::check_now));
  EXPECT_EQ(main.text(MainControl::status_line), kNeedPassword);
  // The password is stored while the app is running, so the next press must look it up afresh
  // rather than rely on what start-up found.
  ASSERT_EQ(store_router_password("secret"), std::nullopt);
  click(main.control(MainControl::check_now));
  EXPECT_EQ(main.text(MainControl::status_line), "Checking your T-Mobile box...");
}

TEST_F(Startup, ShowYourselfMessageShowsTheMainWindowInFront) {
  auto app = make_tray_app();
  ASSERT_TRUE(app);
  Window& main = *(*app)->main_window;
  // Posted, not sent: the message waits in the queue until pump_until below dispatches it.
  PostMessageW(main.hwnd(), kShowYourselfMessage, 0, 0);
  EXPECT_TRUE(pump_until([&] { return main.visible() && GetForegroundWindow() == main.hwnd(); }));
}

TEST_F(Startup, ButtonsOfTheMainWindowOpenTheirDialogs) {
  auto app = make_tray_app();
  ASSERT_TRUE(app);
  Window& main = *(*app)->main_window;
  main.show();
  Window& password = *(*app)->password_window;
  // Text is planted while the dialog is hidden, so the empty box after the click shows that
  // opening clears it.
  password.set_text(PasswordControl::password_box, "left over");
  click(main.control(MainControl::router_password));
  EXPECT_TRUE(password.visible());
  EXPECT_EQ(password.text(PasswordControl::password_box), "");  // opens empty
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == password.hwnd(); }));
  EXPECT_EQ(focused(), password.control(PasswordControl::password_box));

  // The password window is still open here, so the box settings window has to come in front of it
  // and take the focus from it.
  click(main.control(MainControl::box_settings));
  Window& box = *(*app)->box_settings_window;
  EXPECT_TRUE(box.visible());
  EXPECT_TRUE(pump_until([&] { return GetForegroundWindow() == box.hwnd(); }));
  EXPECT_EQ(focused(), box.control(BoxControl::info_text));
}

TEST_F(Startup, ReleasingTheAppRemovesItsIcon) {
  auto app = make_tray_app();
  ASSERT_TRUE(app);
  // Seeing one icon first makes the later zero mean removal, not an icon that never appeared. Only
  // the inner app is released; the TestApp holding it lives on.
  EXPECT_TRUE(pump_until([] { return wine_tray_icons() == 1; }));
  (*app).app.reset();
  EXPECT_TRUE(pump_until([] { return wine_tray_icons() == 0; }));
}

}  // namespace
}  // namespace kestrin::test
