// What a screen reader gets from the program, read from another process as one would: the
// charts' names, roles and values (and a key that moves the value), the reading line's and
// status lines' names and texts, the events that make a reader speak, and a window that
// never opens with the focus on a nameless control.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "history/history_file.h"
#include "history/history_view.h"
#include "persist/password_store.h"
#include "platform/file.h"
#include "platform/local_time.h"
#include "platform/wide_win.h"
#include "support/history_samples.h"
#include "ui/alert_window.h"
#include "ui/app.h"
#include "ui/auto_restart_group.h"
#include "ui/box_settings_window.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

constexpr long kSliderRole = 0x33;  // ROLE_SYSTEM_SLIDER
constexpr DWORD kLiveRegionChanged = 0x8019;

struct Heard {
  std::string name;
  long role = -1;
  std::string value;
  std::string description;
  friend std::ostream& operator<<(std::ostream& out, const Heard& h) {
    return out << '"' << h.name << "\" role " << h.role << " \"" << h.value << "\" \""
               << h.description << '"';
  }
};

std::string decimal(HWND window) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(window));
}

std::string read(HWND control) { return "read:" + decimal(control); }
std::string key(HWND control, UINT vk) {
  return "key:" + decimal(control) + ":" + std::to_string(vk);
}

// Runs the probe with the commands, keeping this thread's windows answering meanwhile (the
// probe's questions arrive as messages), and gives back what it read, one line a read.
std::vector<Heard> probe(const std::filesystem::path& folder,
                         const std::vector<std::string>& commands) {
  const std::filesystem::path out = folder / "probe.txt";
  std::wstring line = L"\"" + to_wide(ACCESSIBLE_PROBE) + L"\" \"" + out.wstring() + L"\"";
  for (const std::string& c : commands) line += L" " + to_wide(c);
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    ADD_FAILURE() << "the probe didn't start";
    return {};
  }
  const bool ended =
      pump_until([&] { return WaitForSingleObject(info.hProcess, 0) == WAIT_OBJECT_0; }, 30s);
  DWORD code = 1;
  GetExitCodeProcess(info.hProcess, &code);
  if (!ended) TerminateProcess(info.hProcess, 1);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_TRUE(ended);
  EXPECT_EQ(code, 0u);
  std::vector<Heard> heard;
  std::ifstream file(out, std::ios::binary);
  for (std::string text; std::getline(file, text);) {
    std::istringstream fields(text);
    Heard h;
    std::string role;
    std::getline(fields, h.name, '\t');
    std::getline(fields, role, '\t');
    std::getline(fields, h.value, '\t');
    std::getline(fields, h.description);
    h.role = role.empty() ? -1 : std::stol(role);
    heard.push_back(h);
  }
  return heard;
}

// The events raised in this process while it lives: which, and for which window.
class EventRecorder {
 public:
  EventRecorder(DWORD first, DWORD last) {
    recorder() = this;
    hook_ = SetWinEventHook(first, last, nullptr, &EventRecorder::on_event, GetCurrentProcessId(),
                            0, WINEVENT_OUTOFCONTEXT);
  }
  ~EventRecorder() {
    if (hook_) UnhookWinEvent(hook_);
    recorder() = nullptr;
  }
  EventRecorder(const EventRecorder&) = delete;
  EventRecorder& operator=(const EventRecorder&) = delete;
  bool hooked() const { return hook_ != nullptr; }
  int count(DWORD event, HWND window) const {
    return static_cast<int>(std::ranges::count(events_, std::pair{event, window}));
  }

 private:
  static EventRecorder*& recorder() {
    static EventRecorder* r = nullptr;
    return r;
  }
  static void CALLBACK on_event(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child,
                                DWORD, DWORD) {
    if (recorder() && object == OBJID_CLIENT && child == CHILDID_SELF)
      recorder()->events_.emplace_back(event, window);
  }
  HWINEVENTHOOK hook_ = nullptr;
  std::vector<std::pair<DWORD, HWND>> events_;
};

class ScreenReader : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    SetCursorPos(0, 0);  // a pointer over a chart would move the reading
    TestAppOptions options;
    options.arguments = {"kestrin.exe", "--tray"};
    app = make_app(options);
    ASSERT_TRUE(app);
    end = local_moment_now().unix_seconds - 30;
    week = generated_history({end, 7 * 86400, 60, local_moment_now().offset_minutes});
    ASSERT_EQ(replace_file(app->folder.path() / "Kestrin history.csv", history_text(week)),
              std::nullopt);
  }
  void TearDown() override {
    if (app) pump_until([&] { return !(*app)->watch.checking; }, 15s);
    app.reset();
    forget_router_password();
  }
  Window& history() { return *(*app)->history_window; }
  HWND chart(HistoryControl c) { return history().control(c); }

  std::unique_ptr<TestApp> app;
  std::int64_t end = 0;
  std::vector<HistoryEntry> week;
};

TEST_F(ScreenReader, ChartsTellTheirNameAndTheReadingAndAKeyMovesIt) {
  EventRecorder events(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE);
  ASSERT_TRUE(events.hooked());
  click((*app)->main_window->control(MainControl::history_button));
  ASSERT_TRUE(history().visible());
  // It opens on the RSRP chart, which has a name.
  EXPECT_EQ(focused(), chart(HistoryControl::rsrp_chart));
  settle();  // the pointer's own moves, wherever it is, come first
  const std::string shown = history().text(HistoryControl::reading_line);
  ASSERT_FALSE(shown.empty());
  const std::string first_of_day = reading_text(*std::ranges::find_if(
      week, [&](const HistoryEntry& e) { return e.time >= end + 30 - 86400; }));
  const HWND rsrp = chart(HistoryControl::rsrp_chart);
  const HWND sinr = chart(HistoryControl::sinr_chart);
  const std::vector<Heard> heard =
      probe(app->folder.path(),
            {read(rsrp), read(sinr), read(history().control(HistoryControl::reading_line)),
             read(history().control(HistoryControl::summary_box)), key(rsrp, VK_HOME), read(rsrp),
             read(sinr), key(sinr, VK_RIGHT), read(sinr)});
  ASSERT_EQ(heard.size(), 7u);
  EXPECT_EQ(heard[0].name, "RSRP chart, last 24 hours") << heard[0];
  EXPECT_EQ(heard[0].role, kSliderRole);
  EXPECT_EQ(heard[0].value, shown);
  EXPECT_EQ(heard[1].name, "SINR chart, last 24 hours") << heard[1];
  EXPECT_EQ(heard[1].role, kSliderRole);
  EXPECT_EQ(heard[1].value, shown);
  EXPECT_EQ(heard[2].name, "Reading") << heard[2];
  EXPECT_EQ(heard[2].value, shown);
  EXPECT_EQ(heard[3].name.substr(0, 7), "Summary") << heard[3];
  // The internet's outages of the time shown: in the charts' description and the summary.
  EXPECT_EQ(heard[0].description, "Internet out once.") << heard[0];
  EXPECT_EQ(heard[1].description, "Internet out once.") << heard[1];
  EXPECT_TRUE(heard[3].value.ends_with("\\nInternet: out 1 time, 36 minutes in all.")) << heard[3];
  // Home moved the reading to the first check of the 24 hours; both charts show it.
  EXPECT_EQ(heard[4].value, first_of_day) << heard[4];
  EXPECT_EQ(heard[5].value, first_of_day);
  EXPECT_NE(heard[6].value, first_of_day) << heard[6];
  EXPECT_EQ(heard[6].value, history().text(HistoryControl::reading_line));
  // Each move told the reader that the value changed.
  pump();
  EXPECT_GE(events.count(EVENT_OBJECT_VALUECHANGE, rsrp), 2);
  EXPECT_GE(events.count(EVENT_OBJECT_VALUECHANGE, sinr), 2);

  // The name follows the time shown.
  click(history().control(HistoryControl::week));
  const std::vector<Heard> week_heard = probe(app->folder.path(), {read(rsrp)});
  ASSERT_EQ(week_heard.size(), 1u);
  EXPECT_EQ(week_heard[0].name, "RSRP chart, last 7 days");
  EXPECT_EQ(week_heard[0].description, "Internet out 2 times.");
  history().hide();
}

// The restart group's boxes follow check boxes, whose texts name nothing: each has its own.
TEST_F(ScreenReader, TheRestartGroupsBoxesSayWhatTheyHold) {
  fill_auto_restart_group(**app);
  Window& dialog = *(*app)->box_settings_window;
  const std::vector<Heard> heard =
      probe(app->folder.path(), {read(dialog.control(BoxControl::restart_time)),
                                 read(dialog.control(BoxControl::restart_minutes)),
                                 read(dialog.control(BoxControl::restart_offline_minutes))});
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].name, "Time of the daily restart") << heard[0];
  EXPECT_EQ(heard[0].value, "04:00") << heard[0];
  EXPECT_EQ(heard[1].name, "Minutes without 5G and 4G before a restart") << heard[1];
  EXPECT_EQ(heard[1].value, "15") << heard[1];
  EXPECT_EQ(heard[2].name, "Minutes without internet before a restart") << heard[2];
  EXPECT_EQ(heard[2].value, "15") << heard[2];
}

TEST_F(ScreenReader, ANewCheckIsReadOutFromTheStatusLine) {
  EventRecorder events(kLiveRegionChanged, kLiveRegionChanged);
  ASSERT_TRUE(events.hooked());
  const HWND status = (*app)->main_window->control(MainControl::status_line);
  const std::string before = Window::window_text(status);
  // A check of an address where no box answers: its text is new.
  ASSERT_EQ(store_router_password("kestrin-test-password"), std::nullopt);
  SendMessageW((*app)->main_window->hwnd(), WM_TIMER, kCheckTimerId, 0);
  ASSERT_TRUE(pump_until([&] { return !(*app)->watch.checking; }, 15s));
  pump();
  const std::string after = Window::window_text(status);
  ASSERT_NE(after, before);
  EXPECT_GE(events.count(kLiveRegionChanged, status), 1);
  // The box settings' status line, as an action there changes it.
  const HWND box_status = (*app)->box_settings_window->control(BoxControl::status_line);
  set_box_status(**app, "Read at 9:41 AM. Nothing changed yet.");
  pump();
  EXPECT_GE(events.count(kLiveRegionChanged, box_status), 1);
  const std::vector<Heard> heard = probe(app->folder.path(), {read(status), read(box_status)});
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0].name.substr(0, 6), "Status") << heard[0];
  EXPECT_EQ(heard[0].value, after);
  EXPECT_EQ(heard[1].name.substr(0, 6), "Status") << heard[1];
  EXPECT_EQ(heard[1].value, "Read at 9:41 AM. Nothing changed yet.");
}

}  // namespace
}  // namespace kestrin::test
