// The signal history under Wine: the lines the real program writes while it watches the box
// simulator's lively scenario, the option that stops them, and the history window with a
// generated week: opened from the tray and from the main window, its summary, the reading
// under the arrow keys, the export, its layout at 96 and 144 DPI and a picture of each.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "box_simulator.h"
#include "history/history_file.h"
#include "history/history_view.h"
#include "persist/password_store.h"
#include "platform/file.h"
#include "platform/local_time.h"
#include "platform/wide_win.h"
#include "support/history_samples.h"
#include "ui/history_recording.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "ui/png_file.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

constexpr char kPassword[] = "kestrin-test-password";  // the simulator's own
constexpr char kPhone[] = "02:00:00:00:a0:02";
constexpr char kTablet[] = "02:00:00:00:a0:03";

Settings watching_settings(const std::string& router) {
  Settings s;
  s.router = router;
  s.every = 3600;  // the ticks come from the test
  s.sound = false;
  s.notification = false;
  s.popup = false;
  s.watch = {kPhone, kTablet};
  s.names = {{kPhone, "Mia's phone"}, {kTablet, "Kitchen tablet"}};
  return s;
}

std::filesystem::path history_of(const TestApp& app) {
  return app.folder.path() / "Kestrin history.csv";
}

TechnologyEntry cell(double bars, double rsrp, double sinr, double rsrq, const char* band,
                     const char* tower) {
  return {bars, rsrp, sinr, rsrq, band, tower};
}

class HistoryWriting : public ::testing::Test {
 protected:
  void SetUp() override {
    forget_router_password();
    ASSERT_EQ(box.start(), std::nullopt);
    box.play(lively_scenario(), /*advance_on_get*/ true);
    ASSERT_EQ(store_router_password(kPassword), std::nullopt);
    TestAppOptions options;
    options.arguments = {"kestrin.exe", "--tray"};
    options.settings = watching_settings(box.address());
    app = make_app(options);
    ASSERT_TRUE(app);
    ASSERT_TRUE(check_finished());  // start-up's own check
  }
  void TearDown() override {
    if (app) pump_until([&] { return !(*app)->watch.checking; }, 15s);
    app.reset();
    forget_router_password();
  }
  bool check_finished() {
    return pump_until([&] { return !(*app)->watch.checking; }, 15s);
  }
  void tick_and_wait() {
    SendMessageW((*app)->main_window->hwnd(), WM_TIMER, kCheckTimerId, 0);
    ASSERT_TRUE(check_finished());
  }

  BoxSimulator box{BoxModel::sercomm_g4se};
  std::unique_ptr<TestApp> app;
};

TEST_F(HistoryWriting, OneLinePerCheckOfTheLivelyScenario) {
  for (int i = 0; i < 5; ++i) tick_and_wait();
  const std::string text = read_file(history_of(*app), 1 << 20).value_or("");
  ASSERT_TRUE(text.starts_with(kHistoryHeader)) << text;
  EXPECT_EQ(text.find(kPassword), std::string::npos);
  const std::vector<HistoryEntry> entries = parse_history(text);
  ASSERT_EQ(entries.size(), 6u) << text;

  const TechnologyEntry both_5g = cell(4, -95, 12.5, -11, "n41", "1234567");
  const TechnologyEntry both_4g = cell(3, -104, 8, -9, "b2 and b66", "310463");
  const TechnologyEntry none = {0, {}, {}, {}, "", ""};
  struct Expected {
    TechnologyEntry g5, g4;
    std::int64_t devices;
    std::vector<WatchedEntry> watched;
    std::vector<std::string> warnings;
  };
  // A check reads the signal first, and each signal reading moves the scenario on: the
  // device list of a check is that of the next step.
  const Expected expected[] = {
      {both_5g,
       both_4g,
       4,
       {{kPhone, -74, false}, {kTablet, -63, false}},
       {"Mia's phone's Wi-Fi signal is weak (-74)."}},
      {cell(3, -101, 9, -11, "n41", "1234567"),
       both_4g,
       4,
       {{kPhone, -79, false}, {kTablet, -65, false}},
       {}},
      // The scenario's third step leaves the signal as it was.
      {cell(3, -101, 9, -11, "n41", "1234567"),
       both_4g,
       4,
       {{kPhone, -60, false}, {kTablet, -64, false}},
       {"Mia's phone's Wi-Fi signal is good again (-60)."}},
      {both_5g,
       both_4g,
       3,
       {{kPhone, -62, false}, {kTablet, {}, true}},
       {"Kitchen tablet dropped off the Wi-Fi."}},
      {none,
       cell(2, -109, 4, -9, "b2 and b66", "310463"),
       3,
       {{kPhone, -62, false}, {kTablet, {}, true}},
       {"Your T-Mobile box lost its 5G signal."}},
      {cell(2, -108, 3, -11, "n41", "1234567"),
       cell(2, -109, 4, -9, "b2 and b66", "310463"),
       5,
       {{kPhone, -61, false}, {kTablet, -60, false}},
       {"Your T-Mobile box has its 5G signal back (2 bars).",
        "Kitchen tablet is back on the Wi-Fi (-60)."}},
  };
  const LocalMoment now = local_moment_now();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    const HistoryEntry& e = entries[i];
    EXPECT_EQ(e.g5, expected[i].g5);
    EXPECT_EQ(e.g4, expected[i].g4);
    EXPECT_EQ(e.devices, expected[i].devices);
    EXPECT_EQ(e.watched, expected[i].watched);
    EXPECT_EQ(e.warnings, expected[i].warnings);
    EXPECT_EQ(e.failure, "");
    EXPECT_EQ(e.offset_minutes, now.offset_minutes);
    EXPECT_LE(std::abs(e.time - now.unix_seconds), 120);
  }
}

TEST_F(HistoryWriting, TheOptionStopsAndRestartsTheLines) {
  Window& main = *(*app)->main_window;
  EXPECT_TRUE(main.checked(MainControl::history_box));
  click(main.control(MainControl::history_box));
  EXPECT_FALSE((*app)->watch.settings.history);
  EXPECT_NE(read_file(app->settings_path(), 4096).value_or("").find("\nhistory=no\n"),
            std::string::npos);
  tick_and_wait();
  tick_and_wait();
  EXPECT_EQ(read_history(history_of(*app)).size(), 1u);

  click(main.control(MainControl::history_box));
  tick_and_wait();
  EXPECT_EQ(read_history(history_of(*app)).size(), 2u);

  // A note for the next check (such as why the box was restarted) joins its warnings.
  add_history_note(**app, "Kestrin restarted your T-Mobile box.");
  tick_and_wait();
  const std::vector<HistoryEntry> entries = read_history(history_of(*app));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries.back().warnings.back(), "Kestrin restarted your T-Mobile box.");
}

TEST_F(HistoryWriting, AFailedWriteIsToldOnceAndWatchingGoesOn) {
  // A folder in the place of the file: every append fails.
  std::filesystem::remove(history_of(*app));
  std::filesystem::create_directory(history_of(*app));
  Window& main = *(*app)->main_window;
  tick_and_wait();
  const std::string told = main.text(MainControl::status_line);
  EXPECT_TRUE(told.starts_with("Your signal history couldn't be written (")) << told;
  tick_and_wait();
  EXPECT_NE(main.text(MainControl::status_line), told);  // the next check shows the box again
  EXPECT_EQ(box.scenario_step(), 3u);                    // and checks went on
}

// Figures no box measures, while the history window is open: a second thread's questions to
// the window are answered all along, the odd check is kept without them and the next good
// one is charted. A device named like a formula goes into the export marked as text.
TEST_F(HistoryWriting, OddFiguresNeverFreezeTheWindowAndTheExportIsSafe) {
  // The box's name is the label.
  std::erase_if((*app)->watch.settings.names, [](const DeviceName& n) { return n.mac == kPhone; });
  const char kFormula[] = "=HYPERLINK(\"x\")";
  const auto clients = [&](int phone) {
    return std::vector<SimClient>{{kPhone, kFormula, "192.168.12.20", phone},
                                  {kTablet, "Tablet", "192.168.12.21", -55}};
  };
  box.play({ScenarioStep{"fine", std::nullopt, clients(-50)}}, /*advance_on_get*/ false);
  tick_and_wait();
  click((*app)->main_window->control(MainControl::history_button));
  Window& history = *(*app)->history_window;
  ASSERT_TRUE(history.visible());

  const HWND hwnd = history.hwnd();
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::atomic<int> unanswered{0};
  std::thread asker([&] {
    while (!done) {
      DWORD_PTR result = 0;
      if (SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 1000, &result)) {
        ++answered;
      } else {
        ++unanswered;
      }
      Sleep(20);
    }
  });
  for (const std::string figure : {"1e999", "2147483647", "\"-inf\""}) {
    box.add_fault(
        Fault::answer(200, R"({"signal":{"5g":{"bars":4,"rsrp":)" + figure + R"(,"sinr":)" +
                               figure + R"(,"rsrq":-10,"bands":["n41"],"gNBID":7}}})"),
        "/TMI/v1/gateway?get=all");
    tick_and_wait();
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
  }
  box.play({ScenarioStep{"weak", SimSignal{SimCell{4, -97, 11, -10, {"n41"}, 7}, std::nullopt},
                         clients(-80)}},
           false);
  tick_and_wait();
  RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump_until([&] { return answered > 5; }, 5s);
  done = true;
  asker.join();
  EXPECT_EQ(unanswered, 0);
  EXPECT_GT(answered, 5);

  const HistoryWindowState& state = *(*app)->history_state;
  ASSERT_GE(state.entries.size(), 5u);
  for (std::size_t i = state.entries.size() - 4; i < state.entries.size() - 1; ++i) {
    EXPECT_EQ(state.entries[i].g5.bars, 4) << i;
    EXPECT_EQ(state.entries[i].g5.rsrp, std::nullopt) << i;
    EXPECT_EQ(state.entries[i].g5.sinr, std::nullopt) << i;
    EXPECT_EQ(state.entries[i].g5.rsrq, -10) << i;
  }
  EXPECT_EQ(state.entries.back().g5.rsrp, -97);
  const std::vector<ChartColumn> columns = chart_columns(
      entries_in(state.entries, state.range), state.range, 200, Technology::g5, Figure::rsrp);
  EXPECT_TRUE(std::any_of(columns.begin(), columns.end(), [](const ChartColumn& c) {
    return c.has && c.low <= -97 && c.high >= -97;
  }));
  const std::string written = read_file(history_of(*app), 1 << 20).value_or("");
  for (const char* odd : {"inf", "NaN", "2147483647"})
    EXPECT_EQ(written.find(odd), std::string::npos) << odd;

  const std::filesystem::path exported = app->folder.path() / "exported.csv";
  (*app)->pick_export_path = [&](HWND) { return std::optional(to_utf8(exported.wstring())); };
  click(history.control(HistoryControl::export_button));
  const std::string bytes = read_file(exported, 1 << 20).value_or("");
  EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBF" + std::string(kHistoryHeader))) << bytes;
  EXPECT_NE(bytes.find(",\"'=HYPERLINK(\"\"x\"\")'s Wi-Fi signal is weak (-80).\""),
            std::string::npos)
      << bytes;
  history.hide();
}

class HistoryWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { open_app(96); }
  void open_app(int dpi) {
    // The pointer over a chart would show the reading under it.
    SetCursorPos(0, 0);
    TestAppOptions options;
    options.arguments = {"kestrin.exe", "--tray"};
    options.settings = watching_settings(kNoBoxAddress);
    options.dpi = dpi;
    app = make_app(options);
    ASSERT_TRUE(app);
    // A week of checks a minute apart, the last half a minute ago.
    end = local_moment_now().unix_seconds - 30;
    week = generated_history({end, 7 * 86400, 60, local_moment_now().offset_minutes});
    ASSERT_EQ(replace_file(history_of(*app), history_text(week)), std::nullopt);
  }
  Window& window() { return *(*app)->history_window; }
  std::string expected_summary(std::span<const HistoryEntry> entries, HistorySpan span) {
    std::string text;
    for (const char c :
         summary_text(entries, span, {{kPhone, "Mia's phone"}, {kTablet, "Kitchen tablet"}})) {
      if (c == '\n') text += '\r';
      text += c;
    }
    // The box has no empty line after the last.
    return text.substr(0, text.size() - 2);
  }
  void open_from_tray() {
    during_next_modal_loop([] {
      HWND menu = FindWindowW(L"#32768", nullptr);
      for (UINT key : {VK_DOWN, VK_DOWN, VK_RETURN}) PostMessageW(menu, WM_KEYDOWN, key, 0);
    });
    send_tray_event(**app, WM_CONTEXTMENU);
    pump();
  }

  std::unique_ptr<TestApp> app;
  std::int64_t end = 0;
  std::vector<HistoryEntry> week;
};

TEST_F(HistoryWindowTest, OpensFromTheTrayAndTheButtonWithTheSummary) {
  EXPECT_FALSE(window().visible());
  open_from_tray();
  ASSERT_TRUE(window().visible());
  EXPECT_EQ(Window::window_text(window().hwnd()), "T-Mobile Kestrin signal history");
  // 24 hours at first: the last 1440 checks.
  EXPECT_TRUE(window().checked(HistoryControl::day));
  EXPECT_EQ(window().text(HistoryControl::summary_box),
            expected_summary(std::span(week).last(1440), HistorySpan::day));
  EXPECT_EQ(window().text(HistoryControl::reading_line), reading_text(week.back()));

  // The internet's outages last, as the summary counts them.
  EXPECT_TRUE(window()
                  .text(HistoryControl::summary_box)
                  .ends_with("\r\nInternet: out 1 time, 36 minutes in all."))
      << window().text(HistoryControl::summary_box);

  click(window().control(HistoryControl::week));
  EXPECT_EQ(window().text(HistoryControl::summary_box), expected_summary(week, HistorySpan::week));
  EXPECT_TRUE(window()
                  .text(HistoryControl::summary_box)
                  .ends_with("\r\nInternet: out 2 times, 47 minutes in all."));

  // Escape closes it; the main window's button opens it again, with the span kept.
  window().focus(HistoryControl::rsrp_chart);
  press_key(VK_ESCAPE);
  EXPECT_FALSE(window().visible());
  click((*app)->main_window->control(MainControl::history_button));
  EXPECT_TRUE(window().visible());
  EXPECT_TRUE(window().checked(HistoryControl::week));
  EXPECT_EQ(window().text(HistoryControl::summary_box), expected_summary(week, HistorySpan::week));
  // Opening it again while it is open reads the file afresh.
  const std::vector<HistoryEntry> three(week.end() - 3, week.end());
  ASSERT_EQ(replace_file(history_of(*app), history_text(three)), std::nullopt);
  click((*app)->main_window->control(MainControl::history_button));
  EXPECT_EQ(window().text(HistoryControl::summary_box), expected_summary(three, HistorySpan::week));
  window().hide();
}

TEST_F(HistoryWindowTest, ArrowKeysShowTheReadingOnTheChart) {
  click((*app)->main_window->control(MainControl::history_button));
  click(window().control(HistoryControl::hour));
  const std::span<const HistoryEntry> hour = std::span(week).last(60);
  window().focus(HistoryControl::rsrp_chart);
  settle();  // the pointer's own moves, wherever it is, come before the keys
  press_key(VK_HOME);
  EXPECT_EQ(window().text(HistoryControl::reading_line), reading_text(hour.front()));
  press_key(VK_RIGHT);
  press_key(VK_RIGHT);
  EXPECT_EQ(window().text(HistoryControl::reading_line), reading_text(hour[2]));
  press_key(VK_LEFT);
  EXPECT_EQ(window().text(HistoryControl::reading_line), reading_text(hour[1]));
  window().focus(HistoryControl::sinr_chart);
  press_key(VK_END);
  EXPECT_EQ(window().text(HistoryControl::reading_line), reading_text(hour.back()));
  // The mouse over the left end of a chart shows the first check of the hour.
  SendMessageW(window().control(HistoryControl::sinr_chart), WM_MOUSEMOVE, 0, MAKELPARAM(1, 20));
  EXPECT_EQ(window().text(HistoryControl::reading_line), reading_text(hour.front()));
  // Tab goes on to the summary and Export.
  press_key(VK_TAB);
  EXPECT_EQ(focused(), window().control(HistoryControl::reading_line));
  press_key(VK_TAB);
  EXPECT_EQ(focused(), window().control(HistoryControl::summary_box));
  press_key(VK_TAB);
  EXPECT_EQ(focused(), window().control(HistoryControl::export_button));
  window().hide();
}

TEST_F(HistoryWindowTest, ExportWritesTheRangeShown) {
  const std::filesystem::path exported = app->folder.path() / "exported.csv";
  (*app)->pick_export_path = [&](HWND) { return std::optional(to_utf8(exported.wstring())); };
  click((*app)->main_window->control(MainControl::history_button));
  click(window().control(HistoryControl::hour));
  click(window().control(HistoryControl::export_button));
  const std::vector<HistoryEntry> hour(week.end() - 60, week.end());
  EXPECT_EQ(read_file(exported, 1 << 20), history_export_text(hour));
  EXPECT_EQ(window().text(HistoryControl::reading_line),
            "The signal history shown was saved to " + to_utf8(exported.wstring()) + ".");
  // A place that cannot be written says so; cancelling writes nothing.
  (*app)->pick_export_path = [&](HWND) {
    return std::optional(to_utf8((exported / "no").wstring()));
  };
  click(window().control(HistoryControl::export_button));
  EXPECT_TRUE(window()
                  .text(HistoryControl::reading_line)
                  .starts_with("Your signal history couldn't be exported ("));
  window().hide();
}

// A history that cannot be read says so, where the summary and the reading would be.
TEST_F(HistoryWindowTest, AnUnreadableFileSaysSo) {
  std::filesystem::remove(history_of(*app));
  std::filesystem::create_directory(history_of(*app));
  click((*app)->main_window->control(MainControl::history_button));
  ASSERT_TRUE(window().visible());
  const std::string summary = window().text(HistoryControl::summary_box);
  EXPECT_TRUE(summary.starts_with("Your signal history couldn't be read (")) << summary;
  EXPECT_EQ(window().text(HistoryControl::reading_line), summary);
  window().hide();
}

class HistoryWindowAtDpi : public HistoryWindowTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override { open_app(GetParam()); }
};

TEST_P(HistoryWindowAtDpi, FillsTheWindowWithoutOverlapsAndSavesAPicture) {
  const int dpi = GetParam();
  click((*app)->main_window->control(MainControl::history_button));
  click(window().control(HistoryControl::week));
  for (const auto& [width, height] :
       {std::pair{1100, 800}, std::pair{520, 520}, std::pair{780, 600}}) {
    RECT frame{0, 0, MulDiv(width, dpi, 96), MulDiv(height, dpi, 96)};
    AdjustWindowRectExForDpi(&frame, GetWindowLongW(window().hwnd(), GWL_STYLE), FALSE, 0, dpi);
    SetWindowPos(window().hwnd(), nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER);
    pump();
    RECT client{};
    GetClientRect(window().hwnd(), &client);
    std::vector<RECT> placed;
    for (int id = 0; id <= int(HistoryControl::export_button); ++id) {
      HWND control = window().control_at(id);
      RECT r{};
      GetWindowRect(control, &r);
      MapWindowPoints(nullptr, window().hwnd(), reinterpret_cast<POINT*>(&r), 2);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
          << id << " at " << width << "x" << height;
      for (const RECT& other : placed) {
        RECT both{};
        EXPECT_FALSE(IntersectRect(&both, &r, &other)) << id << " at " << width << "x" << height;
      }
      placed.push_back(r);
    }
    // The charts take what is left: the taller window, the taller chart.
    RECT chart{};
    GetClientRect(window().control(HistoryControl::rsrp_chart), &chart);
    EXPECT_GE(chart.bottom, MulDiv(height - 320, dpi, 96) * 55 / 100 - 4) << width << "x" << height;
    // The summary scrolls where its lines do not fit, and only there.
    const HWND summary = window().control(HistoryControl::summary_box);
    RECT room{};
    SendMessageW(summary, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&room));
    const LRESULT lines = SendMessageW(summary, EM_GETLINECOUNT, 0, 0);
    TEXTMETRICW metrics{};
    HDC dc = GetDC(summary);
    const HGDIOBJ old_font =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(summary, WM_GETFONT, 0, 0)));
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old_font);
    ReleaseDC(summary, dc);
    const bool fits = lines * metrics.tmHeight <= room.bottom - room.top;
    EXPECT_EQ((GetWindowLongW(summary, GWL_STYLE) & WS_VSCROLL) != 0, !fits)
        << lines << " lines at " << width << "x" << height;
  }
  // At its first size a week's summary shows whole, the internet's outages last.
  EXPECT_FALSE(GetWindowLongW(window().control(HistoryControl::summary_box), GWL_STYLE) &
               WS_VSCROLL);
  // The picture: the window at its first size (the last above), a week of history shown.
  window().focus(HistoryControl::rsrp_chart);
  // A reading in the middle of the week, on an evening dip.
  for (int i = 0; i < 8; ++i) press_key(VK_PRIOR);
  RedrawWindow(window().hwnd(), nullptr, nullptr,
               RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  pump();
  const std::string file =
      std::string(KESTRIN_SCREENSHOT_DIR) + "/history-" + std::to_string(dpi) + ".png";
  EXPECT_TRUE(save_client_area_png(window().hwnd(), file)) << file;
  window().hide();
}

INSTANTIATE_TEST_SUITE_P(Dpi, HistoryWindowAtDpi, ::testing::Values(96, 144));

}  // namespace
}  // namespace kestrin::test
