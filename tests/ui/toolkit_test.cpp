// The windowing layer on a window of its own: events as each control kind raises them, the
// cross-thread notice, and handles that keep the error that made the caller give up.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <thread>

#include "platform/handle_win.h"
#include "ui/ui_test_support.h"
#include "platform/wide_win.h"
#include "ui/window.h"

namespace kestrin::test {
namespace {

// Drives one small window, built from a constant design table, and records what its event handler
// receives in a list that the tests compare whole, so an extra, missing or reordered event fails.
// Input comes from simulated clicks, typing and keys, from direct messages, or from another thread
// through a notice sender. Further tests cover text conversion, scaling with the DPI, the kernel
// handle wrapper, and what the manifest gives the process.
enum class Id : int { label, button, check, text, list };

// The numbers after each text are left, top, width and height at 96 dpi: the button's bottom edge
// is 40 + 30 = 70, which the layout test scales.
constexpr ControlRow kRows[] = {
    {int(Id::label), ControlKind::label, "&Label", 10, 10, 200, 20},
    {int(Id::button), ControlKind::push_button, "&Button", 10, 40, 100, 30},
    {int(Id::check), ControlKind::check_box, "&Check", 10, 80, 200, 24},
    {int(Id::text), ControlKind::text_box, "", 10, 110, 200, 26},
    {int(Id::list), ControlKind::list_box, "", 10, 140, 200, 100},
};
static_assert(ids_match_rows(kRows));
constexpr WindowDesign kDesign{
    "Toolkit test",
    300,
    260,
    false,
    kRows,
    KeyboardRow{.escape_button = int(Id::button), .default_focus = int(Id::text)}};

// The control is -1 for events that belong to the window as a whole, such as a close request or a
// notice.
struct Seen {
  EventKind kind;
  int control;
  friend bool operator==(const Seen&, const Seen&) = default;
};

class Toolkit : public ::testing::Test {
 protected:
  void SetUp() override {
    // The toolkit is prepared before any window is created. A failed ASSERT here makes GoogleTest
    // skip the test body, so the tests use the window without checking it for null.
    ASSERT_TRUE(prepare_toolkit());
    window = Window::create(kDesign, 96);
    ASSERT_TRUE(window);
    // Set after creation, so anything raised while the window was being built is not in the list.
    window->set_event_handler([this](const Event& e) { seen.push_back({e.kind, e.control}); });
  }
  std::unique_ptr<Window> window;
  std::vector<Seen> seen;
};

TEST_F(Toolkit, EachKindRaisesItsEvent) {
  click(window->control(Id::button));
  click(window->control(Id::check));
  type_text(window->control(Id::text), "typed");
  set_list_rows(window->control(Id::list), {"one", "two"});
  window->show();
  SetForegroundWindow(window->hwnd());
  window->focus(Id::list);
  // The key goes to whichever control has the focus, hence the show, foreground and focus steps
  // first. With nothing selected yet, Down selects row 0.
  press_key(VK_DOWN);
  SendMessageW(window->hwnd(), WM_CLOSE, 0, 0);
  const std::vector<Seen> expected = {{EventKind::click, int(Id::button)},
                                      {EventKind::click, int(Id::check)},
                                      {EventKind::text_change, int(Id::text)},
                                      {EventKind::selection_change, int(Id::list)},
                                      {EventKind::close_request, -1}};
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(window->checked(Id::check));
  EXPECT_EQ(selected_row(window->control(Id::list)), 0);
  EXPECT_TRUE(IsWindow(window->hwnd()));  // a close request never destroys
}

TEST_F(Toolkit, ProgramWritesToCheckBoxesAndListsRaiseNothing) {
  window->set_checked(Id::check, true);
  // The final "e" is written as \x65 because a plain e is a hex digit and would be taken into the
  // \xA9 escape.
  set_list_rows(window->control(Id::list), {"one", "two", "thr\xC3\xA9\x65"});
  select_row(window->control(Id::list), 1);
  // Runs queued messages first, so an event that was merely posted would still be caught by the
  // empty check.
  pump();
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(rows_of(window->control(Id::list)),
            (std::vector<std::string>{"one", "two", "thr\xC3\xA9\x65"}));
  EXPECT_EQ(selected_row(window->control(Id::list)), 1);
  select_row(window->control(Id::list), std::nullopt);
  EXPECT_EQ(selected_row(window->control(Id::list)), std::nullopt);
}

TEST_F(Toolkit, NoticeRaisedFromOtherThreadsArrivesOncePerRaise) {
  const NoticeSender sender = window->notice_sender();
  std::thread worker([sender] {
    for (int i = 0; i < 3; ++i) sender.raise();
  });
  // This thread is blocked here and pumps nothing, so raise must return without waiting for the
  // window to handle the notice.
  worker.join();
  EXPECT_TRUE(pump_until([&] { return seen.size() >= 3; }));
  // One more pump lets a surplus fourth notice arrive and fail the comparison.
  pump();
  EXPECT_EQ(seen, (std::vector<Seen>(3, Seen{EventKind::notice, -1})));
}

TEST_F(Toolkit, TextsRoundTripAsUtf8) {
  for (const char* text : {"", "plain", "caf\xC3\xA9", "\xF0\x9F\x93\xB6 signal", "tab\tinside"}) {
    window->set_text(Id::text, text);
    EXPECT_EQ(window->text(Id::text), text);
  }
  EXPECT_EQ(to_utf8(to_wide("\xF0\x9F\x93\xB6")), "\xF0\x9F\x93\xB6");
  // The byte FF can't occur in valid UTF-8; it becomes the replacement character U+FFFD and the
  // text before it is kept.
  EXPECT_EQ(to_wide("a\xFF"), std::wstring(L"a\xFFFD"));
}

TEST_F(Toolkit, LayoutFollowsTheDpi) {
  for (int dpi : {96, 120, 144, 192}) {
    window->relayout(dpi);
    RECT client{};
    GetClientRect(window->hwnd(), &client);
    EXPECT_EQ(client.right, MulDiv(300, dpi, 96));
    RECT button{};
    GetWindowRect(window->control(Id::button), &button);
    // GetWindowRect answers in screen coordinates; mapping the rectangle as two points makes both
    // corners relative to the client area.
    MapWindowPoints(nullptr, window->hwnd(), reinterpret_cast<POINT*>(&button), 2);
    // At 120 dpi the left edge is 10 * 120 / 96 = 12.5, which MulDiv rounds to 13, and the bottom
    // edge 87.5 becomes 88.
    EXPECT_EQ(button.left, MulDiv(10, dpi, 96));
    EXPECT_EQ(button.bottom, MulDiv(70, dpi, 96));
  }
}

TEST(Handles, ClosingKeepsTheLastError) {
  UniqueKernelHandle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ASSERT_TRUE(event);
  // Plays the part of a failed call whose error must still be readable after the handle is closed
  // on the way out.
  SetLastError(ERROR_ACCESS_DENIED);
  event.reset();
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(event);

  UniqueKernelHandle moved(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  const HANDLE raw = moved.get();
  UniqueKernelHandle target = std::move(moved);
  EXPECT_EQ(target.get(), raw);
  EXPECT_FALSE(moved);  // NOLINT(bugprone-use-after-move): moved-from is empty
}

}  // namespace
}  // namespace kestrin::test

namespace kestrin::test {
namespace {

// This test program carries kestrin.exe's manifest: what the program's windows get from it.
// (Wine's common controls 6 call themselves 5.81 in DllGetVersion, and Wine gives
// per-monitor awareness version 1 for "PerMonitorV2": hence the module's place and the
// awareness level are what is looked at.)
TEST(Manifest, GivesCommonControlsSixAndPerMonitorDpiAwareness) {
  HMODULE common_controls = nullptr;
  // Finds the module by an address inside it and leaves its reference count alone, so there is
  // nothing to free afterwards.
  ASSERT_TRUE(GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&InitCommonControlsEx)), &common_controls));
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(common_controls, path, MAX_PATH);
  std::wstring lower(path);
  for (wchar_t& c : lower) c = static_cast<wchar_t>(towlower(c));
  EXPECT_NE(lower.find(L"microsoft.windows.common-controls_6595b64144ccf1df_6.0."),
            std::wstring::npos)
      << to_utf8(path);
  EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()),
            DPI_AWARENESS_PER_MONITOR_AWARE);
}

}  // namespace
}  // namespace kestrin::test
