// Every window used like a dialog box: Enter, Escape, the close box, the focus it
// remembers, the text boxes' dialog code and Ctrl+comma.

#include <gtest/gtest.h>

#include "box_simulator.h"
#include "persist/password_store.h"
#include "ui/alert_window.h"
#include "ui/box_settings_window.h"
#include "ui/main_window.h"
#include "ui/password_window.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    ASSERT_EQ(store_router_password("secret"), std::nullopt);  // no dialog at start-up
    // The box settings dialog reads the box when it opens: a simulated one, on loopback.
    ASSERT_EQ(simulated_box.start(), std::nullopt);
    simulated_box.set_password("secret");
    Settings settings;
    settings.router = simulated_box.address();
    app = make_app({.arguments = {"kestrin.exe", "--tray"}, .dpi = 96, .settings = settings});
    ASSERT_TRUE(app);
    // The start-up check's result would otherwise replace a status line a case reads.
    ASSERT_TRUE(pump_until([&] { return !(*app)->watch.checking; }, 15s));
  }
  void TearDown() override {
    app.reset();
    forget_router_password();
  }
  Window& main() { return *(*app)->main_window; }
  Window& password() { return *(*app)->password_window; }
  Window& box() { return *(*app)->box_settings_window; }
  Window& alert() { return *(*app)->alert_window; }
  // Shows the window in front with the focus on the control.
  void open(Window& window, HWND control) {
    settle();
    window.show();
    SetForegroundWindow(window.hwnd());
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == window.hwnd(); }));
    SetFocus(control);
    ASSERT_EQ(focused(), control);
  }
  // "Check now" says so in the status line and asks the box (`asked` is how many questions
  // the box had before); a quick box's answer may already have replaced the status.
  void expect_check_started(std::size_t asked) {
    const std::string status = main().text(MainControl::status_line);
    EXPECT_TRUE(status == "Checking your T-Mobile box..." ||
                (status.starts_with("Checked at ") && simulated_box.requests().size() > asked))
        << status;
  }
  BoxSimulator simulated_box;
  std::unique_ptr<TestApp> app;
};

TEST_F(Keyboard, EscapeUsesEachWindowsWayOutWithoutEndingTheProgram) {
  for (Window* window : {&main(), &password(), &box(), &alert()}) {
    SCOPED_TRACE(window->design().title);
    open(*window, window->control_at(window->design().keyboard.default_focus));
    press_key(VK_ESCAPE);
    EXPECT_FALSE(window->visible());
    EXPECT_TRUE(IsWindow(window->hwnd()));
  }
  EXPECT_FALSE(take_quit());
}

TEST_F(Keyboard, CloseRequestsOnlyHide) {
  for (Window* window : {&main(), &password(), &box(), &alert()}) {
    SCOPED_TRACE(window->design().title);
    window->show();
    SendMessageW(window->hwnd(), WM_CLOSE, 0, 0);
    EXPECT_FALSE(window->visible());
    EXPECT_TRUE(IsWindow(window->hwnd()));
  }
  open(main(), main().control(MainControl::hide));
  click(main().control(MainControl::hide));
  EXPECT_FALSE(main().visible());
  alert().show();
  click(alert().control(AlertControl::ok));
  EXPECT_FALSE(alert().visible());
  pump();
  EXPECT_FALSE(take_quit());
}

TEST_F(Keyboard, EscapeInThePasswordDialogEmptiesItsBox) {
  open(password(), password().control(PasswordControl::password_box));
  type_text(password().control(PasswordControl::password_box), "typed");
  press_key(VK_ESCAPE);
  EXPECT_FALSE(password().visible());
  EXPECT_EQ(password().text(PasswordControl::password_box), "");
}

TEST_F(Keyboard, EnterClicksTheFocusedPushButtonOrTheTextBoxesButton) {
  // Enter on "Hide" hides; Enter in the threshold box or on a check box does nothing.
  open(main(), main().control(MainControl::threshold_box));
  press_key(VK_RETURN);
  EXPECT_TRUE(main().visible());
  SetFocus(main().control(MainControl::sound_box));
  const bool sound = main().checked(MainControl::sound_box);
  press_key(VK_RETURN);
  EXPECT_EQ(main().checked(MainControl::sound_box), sound);
  EXPECT_TRUE(main().visible());
  SetFocus(main().control(MainControl::hide));
  press_key(VK_RETURN);
  EXPECT_FALSE(main().visible());

  // Enter on "Check now" says so in the status line.
  open(main(), main().control(MainControl::check_now));
  main().set_text(MainControl::status_line, "before");
  const std::size_t asked = simulated_box.requests().size();
  press_key(VK_RETURN);
  expect_check_started(asked);

  // Enter in the password box clicks "Save".
  open(password(), password().control(PasswordControl::password_box));
  type_text(password().control(PasswordControl::password_box), "new one");
  press_key(VK_RETURN);
  EXPECT_FALSE(password().visible());
  EXPECT_EQ(read_router_password(), "new one");

  // Enter on "Close" and on "OK".
  open(box(), box().control(BoxControl::close));
  press_key(VK_RETURN);
  EXPECT_FALSE(box().visible());
  open(alert(), alert().control(AlertControl::ok));
  press_key(VK_RETURN);
  EXPECT_FALSE(alert().visible());
}

TEST_F(Keyboard, FirstActivationFocusesTheDefaultControlAndLaterTheRememberedOne) {
  struct Case {
    Window* window;
    HWND default_focus;
    HWND other;
  };
  const Case cases[] = {
      {&main(), main().control(MainControl::device_list), main().control(MainControl::period_box)},
      {&password(), password().control(PasswordControl::password_box),
       password().control(PasswordControl::cancel)},
      {&box(), box().control(BoxControl::info_text), box().control(BoxControl::refresh)},
      {&alert(), alert().control(AlertControl::message_box), alert().control(AlertControl::ok)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window->design().title);
    c.window->show();
    SetForegroundWindow(c.window->hwnd());
    EXPECT_TRUE(pump_until([&] { return focused() == c.default_focus; }));
    SetFocus(c.other);
    // Switch to another window and back.
    alert().show();
    if (c.window == &alert()) main().show();
    HWND away = c.window == &alert() ? main().hwnd() : alert().hwnd();
    SetForegroundWindow(away);
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == away; }));
    SetForegroundWindow(c.window->hwnd());
    EXPECT_TRUE(pump_until([&] { return focused() == c.other; }));
    c.window->hide();
    main().hide();
    alert().hide();
    settle();
  }
}

TEST_F(Keyboard, TextBoxesLeaveTabEnterAndEscapeToTheWindow) {
  const HWND boxes[] = {
      main().control(MainControl::name_box),
      main().control(MainControl::threshold_box),
      main().control(MainControl::period_box),
      main().control(MainControl::bad_sound_box),
      main().control(MainControl::good_sound_box),
      main().control(MainControl::status_line),
      password().control(PasswordControl::password_box),
      box().control(BoxControl::info_text),
      box().control(BoxControl::name_box),
      box().control(BoxControl::password_box),
      box().control(BoxControl::status_line),
      alert().control(AlertControl::message_box),
  };
  for (HWND text_box : boxes) {
    EXPECT_EQ(SendMessageW(text_box, WM_GETDLGCODE, 0, 0), 137);
  }
  // Tab in the multi-line box information moves on instead of inserting a tab.
  open(box(), box().control(BoxControl::info_text));
  press_key(VK_TAB);
  EXPECT_EQ(focused(), box().control(BoxControl::radio_24));
  EXPECT_EQ(box().text(BoxControl::info_text), "");
}

TEST_F(Keyboard, CtrlCommaAnywhereInTheMainWindowOpensTheBoxSettings) {
  // Every control that can take the focus: all but the labels.
  for (const ControlRow& row : main_window_design().controls) {
    if (row.kind == ControlKind::label) continue;
    SCOPED_TRACE(row.id);
    main().enable(row.id, true);  // those acting on a device are off with none selected
    open(main(), main().control_at(row.id));
    press_key(VK_OEM_COMMA, /*ctrl*/ true);
    EXPECT_TRUE(pump_until([&] { return box().visible(); }));
    // The dialog reads the box settings.
    EXPECT_TRUE(pump_until([&] {
      return box().text(BoxControl::status_line).starts_with("Read at ");
    })) << box().text(BoxControl::status_line);
    box().set_text(BoxControl::status_line, "");
    box().hide();
  }
  // A comma without Ctrl is just a comma.
  open(main(), main().control(MainControl::threshold_box));
  press_key(VK_OEM_COMMA);
  pump();
  EXPECT_FALSE(box().visible());
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

TEST_F(Keyboard, AltWithAnUnderlinedLetterJumpsOrClicks) {
  open(main(), main().control(MainControl::device_list));
  auto alt = [](wchar_t letter) {
    PostMessageW(GetFocus(), WM_SYSCHAR, letter,
                 static_cast<LPARAM>(1) << 29);  // bit 29: Alt is down
    pump();
  };
  alt(L't');  // the label "weaker &than" moves on to the threshold box
  EXPECT_EQ(focused(), main().control(MainControl::threshold_box));
  alt(L'e');  // "Check &every" to the period box
  EXPECT_EQ(focused(), main().control(MainControl::period_box));
  const bool internet = main().checked(MainControl::internet_box);
  alt(L'i');  // "the &internet is out" is ticked
  EXPECT_EQ(main().checked(MainControl::internet_box), !internet);
  const bool weak = main().checked(MainControl::weak_box);
  alt(L'b');  // "stays &below" too
  EXPECT_EQ(main().checked(MainControl::weak_box), !weak);
  main().set_text(MainControl::status_line, "before");
  const std::size_t asked = simulated_box.requests().size();
  alt(L'c');  // the button "&Check now" is clicked
  expect_check_started(asked);
}

TEST_F(Keyboard, NameBoxLosingTheFocusRefreshesTheList) {
  open(main(), main().control(MainControl::threshold_box));
  // Nothing is selected, so a refresh leaves the controls for the selected device off.
  main().enable(MainControl::watch_box, true);
  main().enable(MainControl::name_box, true);
  main().focus(MainControl::name_box);
  EXPECT_TRUE(IsWindowEnabled(main().control(MainControl::watch_box)));
  main().focus(MainControl::period_box);
  EXPECT_FALSE(IsWindowEnabled(main().control(MainControl::watch_box)));
  EXPECT_FALSE(IsWindowEnabled(main().control(MainControl::name_box)));
}

}  // namespace
}  // namespace kestrin::test
