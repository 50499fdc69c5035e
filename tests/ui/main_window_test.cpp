// The main window's own controls as the user works them: every change is in the live
// settings and in the settings file at once, and a new start of the program keeps it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "base/text.h"
#include "box_simulator.h"
#include "persist/password_store.h"
#include "platform/handle_win.h"
#include "platform/os_error.h"
#include "platform/wide_win.h"
#include "ui/alert_window.h"
#include "ui/main_window.h"
#include "ui/main_window_handlers.h"
#include "ui/run_key.h"
#include "ui/ui_test_support.h"

namespace kestrin::test {
namespace {

using C = MainControl;

constexpr char kNeedPassword[] =
    "T-Mobile Kestrin needs your router password. Press Router password to type it in.";

// Keystrokes into a text box as the keyboard gives them: the box edits its own text.
void type_keys(HWND box, std::wstring_view keys) {
  for (wchar_t key : keys) SendMessageW(box, WM_CHAR, key, 1);
}

class MainWindowHandlers : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a password no check runs, so nothing goes to any box.
    forget_router_password();
    remove_run_value();
    app = make_tray_app();
    ASSERT_TRUE(app);
  }
  void TearDown() override { remove_run_value(); }

  Window& main() { return *(*app)->main_window; }
  HWND control(C id) { return main().control(id); }
  Settings& live() { return (*app)->watch.settings; }
  const App::ArmedTimer& timer() { return (*app)->check_timer; }
  // Removes the settings file, so that the next change shows whether it wrote one.
  void forget_file() { std::filesystem::remove(app->settings_path()); }
  // The file was written and holds exactly what the program holds.
  void expect_saved() {
    EXPECT_TRUE(std::filesystem::exists(app->settings_path()));
    EXPECT_EQ(load_settings(app->settings_path()), live());
  }
  void show() {
    show_main_window(**app);
    ASSERT_TRUE(pump_until([&] { return GetForegroundWindow() == main().hwnd(); }));
  }

  std::unique_ptr<TestApp> app;
};

TEST_F(MainWindowHandlers, PeriodTypedIntoAnEmptiedBoxReArmsTheTimerAtEachNewValue) {
  HWND period = control(C::period_box);
  ASSERT_EQ(timer().every, 60u);  // armed at start-up
  const int arms = timer().arms;
  struct Step {
    wchar_t key;
    const char* box;
    std::uint32_t every;
    int new_arms;
  };
  const Step steps[] = {
      {L'\b', "", 60, 0},  // the emptied box is refused, the period stays
      {L'3', "3", 60, 0},  // too short: refused
      {L'6', "36", 36, 1}, {L'0', "360", 360, 2}, {L'0', "3600", 3600, 3},
  };
  SendMessageW(period, EM_SETSEL, 0, -1);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.box);
    forget_file();
    type_keys(period, {&step.key, 1});
    EXPECT_EQ(text_of(period), step.box);
    EXPECT_EQ(live().every, step.every);
    EXPECT_EQ(timer().arms, arms + step.new_arms);
    EXPECT_EQ(timer().every, step.every);
    // The threshold box holds a valid value, so every keystroke writes the file.
    expect_saved();
  }
  // The same period written another way is saved, and the running timer is left alone.
  forget_file();
  type_text(period, " 03600 ");
  EXPECT_EQ(timer().arms, arms + 3);
  expect_saved();

  restart(*app);
  EXPECT_EQ(live().every, 3600u);
  EXPECT_EQ(main().text(C::period_box), "3600");
  EXPECT_EQ(timer().every, 3600u);
}

TEST_F(MainWindowHandlers, ThresholdBoxTakesWhatItsParserAcceptsAndKeepsTheText) {
  HWND threshold = control(C::threshold_box);
  const int arms = timer().arms;
  struct Case {
    const char* typed;
    std::int32_t stored;
  };
  const Case cases[] = {
      {"-85 dBm", -85}, {"70", -70}, {"+90dBm", -90},
      {"-19", -90},  // out of range: refused, the last value stays
      {"-70 dbm", -90}, {"", -90},   {"-100", -100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Settings expected = live();
    expected.weaker_than = c.stored;
    forget_file();
    type_text(threshold, c.typed);
    EXPECT_EQ(text_of(threshold), c.typed);
    EXPECT_EQ(live(), expected);
    expect_saved();  // the period box is valid, so the file is written either way
  }
  EXPECT_EQ(timer().arms, arms);  // the period never changed

  restart(*app);
  EXPECT_EQ(live().weaker_than, -100);
  EXPECT_EQ(main().text(C::threshold_box), "-100");

  // Both boxes refused: nothing is taken over and nothing written.
  type_text(control(C::period_box), "5");
  forget_file();
  type_text(control(C::threshold_box), "strong");
  EXPECT_FALSE(std::filesystem::exists(app->settings_path()));
  EXPECT_EQ(live().weaker_than, -100);
  EXPECT_EQ(live().every, 60u);
}

TEST_F(MainWindowHandlers, SoundBoxesStoreThePathWithoutQuotesAndKeepWhatWasTyped) {
  struct Case {
    C box;
    const char* typed;
    std::string Settings::*field;
    const char* stored;
  };
  const Case cases[] = {
      {C::bad_sound_box, "\"C:\\Sounds\\bad one.wav\"", &Settings::sound_bad,
       "C:\\Sounds\\bad one.wav"},
      {C::good_sound_box, " \t\"D:\\M\xC3\xBAsica\\good.mp3\"\xE2\x80\x83 ", &Settings::sound_good,
       "D:\\M\xC3\xBAsica\\good.mp3"},
      {C::bad_sound_box, "C:\\Odd \"name\".wav", &Settings::sound_bad, "C:\\Odd \"name\".wav"},
      {C::good_sound_box, "\"\"", &Settings::sound_good, ""},  // the Windows sound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Settings expected = live();
    expected.*c.field = c.stored;
    forget_file();
    type_text(control(c.box), c.typed);
    EXPECT_EQ(text_of(control(c.box)), c.typed);
    EXPECT_EQ(live(), expected);
    expect_saved();
  }
  restart(*app);
  EXPECT_EQ(main().text(C::bad_sound_box), "C:\\Odd \"name\".wav");
  EXPECT_EQ(main().text(C::good_sound_box), "");
}

TEST_F(MainWindowHandlers, PlayItPlaysTheStoredSoundWhateverThePlayASoundOption) {
  click(control(C::sound_box));  // off: the buttons play all the same
  ASSERT_FALSE(live().sound);
  struct Case {
    C box;
    C play;
    const char* typed;
    const char* message;  // none: the Windows sound, nothing to report
  };
  const Case cases[] = {
      {C::bad_sound_box, C::play_bad_sound, " \"C:\\Nowhere\\bad one.wav\" ",
       "Your sound \"C:\\Nowhere\\bad one.wav\" couldn't be played (the file isn't there), so "
       "the Windows sound played instead."},
      {C::good_sound_box, C::play_good_sound, "\"C:\\Nowhere\\good.mp3\"",
       "Your sound \"C:\\Nowhere\\good.mp3\" couldn't be played (the file isn't there), so the "
       "Windows sound played instead."},
      {C::bad_sound_box, C::play_bad_sound, "", nullptr},
      {C::good_sound_box, C::play_good_sound, "  ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    type_text(control(c.box), c.typed);
    main().set_text(C::status_line, "before");
    click(control(c.play));
    EXPECT_EQ(main().text(C::status_line), c.message ? c.message : "before");
  }
}

// Answers the file-open dialog from inside its own message loop once it is up: types the
// path into its file name box and presses Open, or presses Cancel without a path.
struct DialogSeen {
  HWND owner = nullptr;
  std::vector<std::string> filters;
  int selected_filter = -1;
};

void answer_file_dialog(std::optional<std::filesystem::path> path, DialogSeen& seen,
                        int tries = 100) {
  during_next_modal_loop([path, &seen, tries] {
    HWND dialog = FindWindowW(nullptr, L"Pick a sound");
    if (!dialog || !IsWindowVisible(dialog)) {
      if (tries > 0) answer_file_dialog(path, seen, tries - 1);
      return;
    }
    seen.owner = GetWindow(dialog, GW_OWNER);
    HWND types = FindWindowExW(dialog, nullptr, L"ComboBox", nullptr);
    for (LRESULT i = 0; i < SendMessageW(types, CB_GETCOUNT, 0, 0); ++i) {
      std::wstring item(SendMessageW(types, CB_GETLBTEXTLEN, i, 0) + 1, L'\0');
      item.resize(SendMessageW(types, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data())));
      seen.filters.push_back(to_utf8(item));
    }
    seen.selected_filter = static_cast<int>(SendMessageW(types, CB_GETCURSEL, 0, 0));
    if (path) {
      SetWindowTextW(FindWindowExW(dialog, nullptr, L"Edit", nullptr), path->c_str());
      click(GetDlgItem(dialog, IDOK));
    } else {
      click(GetDlgItem(dialog, IDCANCEL));
    }
  });
}

TEST_F(MainWindowHandlers, PickASoundPutsThePickedPathInItsBoxOrGoesBackToTheButton) {
  show();
  const std::filesystem::path tone = app->folder.path() / "tone one.wav";
  std::ofstream(tone) << "RIFF";
  struct Case {
    C box;
    C pick;
    std::string Settings::*field;
    bool choose;
  };
  const Case cases[] = {
      {C::bad_sound_box, C::pick_bad_sound, &Settings::sound_bad, false},
      {C::bad_sound_box, C::pick_bad_sound, &Settings::sound_bad, true},
      {C::good_sound_box, C::pick_good_sound, &Settings::sound_good, false},
      {C::good_sound_box, C::pick_good_sound, &Settings::sound_good, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.choose ? "picked for " : "cancelled for ") +
                 (c.field == &Settings::sound_bad ? "bad" : "good"));
    type_text(control(c.box), "\"before.wav\"");
    Settings expected = live();
    if (c.choose) expected.*c.field = to_utf8(tone.wstring());
    main().focus(C::threshold_box);
    forget_file();

    DialogSeen seen;
    answer_file_dialog(c.choose ? std::optional(tone) : std::nullopt, seen);
    click(control(c.pick));

    EXPECT_EQ(seen.owner, main().hwnd());  // modal to the main window
    EXPECT_EQ(seen.filters,
              (std::vector<std::string>{"Sound files (*.wav;*.mp3)", "All files (*.*)"}));
    EXPECT_EQ(seen.selected_filter, 0);
    EXPECT_EQ(live(), expected);
    if (c.choose) {
      EXPECT_EQ(text_of(control(c.box)), to_utf8(tone.wstring()));
      EXPECT_EQ(focused(), control(c.box));
      expect_saved();
    } else {
      EXPECT_EQ(text_of(control(c.box)), "\"before.wav\"");
      EXPECT_EQ(focused(), control(c.pick));
      EXPECT_FALSE(std::filesystem::exists(app->settings_path()));
    }
  }
}

TEST_F(MainWindowHandlers, OptionBoxesSwitchTheirSettingAndStartWithWindowsItsRunEntry) {
  struct Case {
    C box;
    bool Settings::*field;
  };
  const Case cases[] = {
      {C::gone_box, &Settings::warn_gone},
      {C::internet_box, &Settings::internet_check},
      {C::sound_box, &Settings::sound},
      {C::popup_box, &Settings::popup},
      {C::notification_box, &Settings::notification},
      {C::start_with_windows_box, &Settings::start_with_windows},
  };
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  const std::wstring command = L"\"" + std::wstring(program) + L"\" --tray";
  // Every box off, then every box on again.
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(text_of(control(c.box)));
      Settings expected = live();
      expected.*c.field = !(live().*c.field);
      forget_file();
      click(control(c.box));
      EXPECT_EQ(main().checked(c.box), expected.*c.field);
      EXPECT_EQ(live(), expected);
      expect_saved();
      EXPECT_EQ(run_value(), live().start_with_windows ? std::optional(command) : std::nullopt);
      EXPECT_EQ(main().text(C::status_line), kNeedPassword);  // nothing to report
    }
  }
  const Settings kept = live();
  restart(*app);
  EXPECT_EQ(live(), kept);
  for (const Case& c : cases) EXPECT_EQ(main().checked(c.box), kept.*c.field);
}

TEST_F(MainWindowHandlers, ARefusedRunEntryIsReportedAndTheOptionStillKept) {
  {
    RunKeyRefused refused;
    click(control(C::start_with_windows_box));
    EXPECT_EQ(main().text(C::status_line),
              "Windows wouldn't let the program start with it (error 5).");
    EXPECT_TRUE(live().start_with_windows);
    EXPECT_TRUE(main().checked(C::start_with_windows_box));
    expect_saved();
    EXPECT_EQ(run_value(), std::nullopt);
  }
  // The next start writes it.
  restart(*app);
  EXPECT_TRUE(live().start_with_windows);
  EXPECT_NE(run_value(), std::nullopt);
}

TEST_F(MainWindowHandlers, ASettingsFolderThatCannotBeWrittenIsReportedAndTheChangeKept) {
  const std::filesystem::path writable = (*app)->settings_path;
  // sysfs refuses new files to everyone, root included; Wine reaches it as Z:\sys.
  (*app)->settings_path = std::filesystem::path("Z:\\sys") / "Kestrin settings.txt";
  const std::string refused = fill("Your settings couldn't be saved ({}).", {os_error_text(5)});
  type_text(control(C::threshold_box), "-80");
  EXPECT_EQ(main().text(C::status_line), refused);
  EXPECT_EQ(live().weaker_than, -80);
  main().set_text(C::status_line, "");
  click(control(C::gone_box));
  EXPECT_EQ(main().text(C::status_line), refused);
  EXPECT_FALSE(live().warn_gone);

  // Once the file can be written, the next change writes the earlier ones with it.
  (*app)->settings_path = writable;
  type_text(control(C::period_box), "90");
  expect_saved();
  restart(*app);
  EXPECT_EQ(live().weaker_than, -80);
  EXPECT_FALSE(live().warn_gone);
  EXPECT_EQ(live().every, 90u);
}

// The file as another program may hold it at start: open, shared with nobody. Its settings
// are not lost to the first change: it is kept as "Kestrin settings.txt.bad" first, and
// without a copy it is not written over at all.
TEST_F(MainWindowHandlers, AnUnreadableSettingsFileIsKeptBeforeTheFirstSaveReplacesIt) {
  const std::filesystem::path path = (*app)->settings_path;
  const std::filesystem::path kept = path.parent_path() / "Kestrin settings.txt.bad";
  const std::string original = "router=127.0.0.1\nevery=30\nname=aa:bb:cc:00:00:09|Den TV\n";
  auto bytes_of = [](const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::ofstream(path, std::ios::binary | std::ios::trunc) << original;
  HANDLE opened = CreateFileW(path.c_str(), GENERIC_READ, /*share*/ 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(opened, INVALID_HANDLE_VALUE);
  UniqueKernelHandle held(opened);
  restart(*app);
  EXPECT_EQ(live().every, 60u);  // what the file holds could not be read

  click(control(C::gone_box));
  EXPECT_TRUE(
      main().text(C::status_line).starts_with("Your settings file couldn't be read or copied ("))
      << main().text(C::status_line);
  EXPECT_FALSE(std::filesystem::exists(kept));
  held.reset();
  EXPECT_EQ(bytes_of(path), original);

  click(control(C::gone_box));
  EXPECT_EQ(main().text(C::status_line),
            "Your settings file couldn't be read, so Kestrin kept it as \"Kestrin "
            "settings.txt.bad\" and saved your "
            "settings anew.");
  EXPECT_EQ(bytes_of(kept), original);
  expect_saved();
  // Said once: the next change saves without a word.
  main().set_text(C::status_line, "");
  click(control(C::gone_box));
  EXPECT_EQ(main().text(C::status_line), "");
  EXPECT_EQ(bytes_of(kept), original);
  expect_saved();
}

// Devices on the Wi-Fi of a simulated box, checked for real through the Check now button.
constexpr char kPhone[] = "aa:bb:cc:00:00:01";
constexpr char kLaptop[] = "aa:bb:cc:00:00:02";

class WatchingDevices : public MainWindowHandlers {
 protected:
  void SetUp() override {
    remove_run_value();
    ASSERT_EQ(box.start(), std::nullopt);
    box.set_clients(clients(-60));
    ASSERT_EQ(store_router_password("kestrin-test-password"), std::nullopt);
    Settings settings;
    settings.router = box.address();  // loopback: the simulator, never a real box
    settings.sound = false;
    settings.notification = false;
    app = make_app({.arguments = {"kestrin.exe", "--tray"}, .settings = settings});
    ASSERT_TRUE(app);
    wait_for_device_list();
  }
  void TearDown() override {
    MainWindowHandlers::TearDown();
    forget_router_password();
  }

  static std::vector<SimClient> clients(int phone_signal) {
    return {{kPhone, "pixel-7", "192.168.12.20", phone_signal, SimBand::ghz_5, true},
            {kLaptop, "laptop", "192.168.12.21", -50, SimBand::ghz_2_4, true}};
  }
  // The check that start-up began.
  void wait_for_device_list() {
    ASSERT_TRUE(pump_until([&] { return (*app)->watch.have_device_list; }, 20s));
  }
  // One check through the Check now button, with its result shown.
  void check() {
    click(control(C::check_now));
    ASSERT_TRUE(pump_until([&] { return !(*app)->watch.checking; }, 20s));
  }
  // One check started by the timer, which leaves the focus where it is.
  void timer_check() {
    SendMessageW(main().hwnd(), WM_TIMER, kCheckTimerId, 0);
    ASSERT_TRUE((*app)->watch.checking);
    ASSERT_TRUE(pump_until([&] { return !(*app)->watch.checking; }, 20s));
  }
  std::optional<int> row_of(std::string_view mac) {
    const std::vector<std::string>& macs = (*app)->watch.row_macs;
    const auto at = std::find(macs.begin(), macs.end(), mac);
    if (at == macs.end()) return std::nullopt;
    return static_cast<int>(at - macs.begin());
  }
  std::string row_text(std::string_view mac) {
    const std::optional<int> row = row_of(mac);
    const std::vector<std::string> rows = rows_of(control(C::device_list));
    return row && *row < static_cast<int>(rows.size()) ? rows[*row] : "no row";
  }
  // Selects the device's row as a click in the list does.
  void select(std::string_view mac) {
    const std::optional<int> row = row_of(mac);
    ASSERT_TRUE(row);
    HWND list = control(C::device_list);
    select_row(list, row);
    SendMessageW(main().hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(list));
  }
  std::map<std::string, DeviceState> states() { return (*app)->watch.device_states; }
  Window& popup() { return *(*app)->alert_window; }
  // The warning pop-up's text if it is up; pressing its OK makes room for the next one.
  std::optional<std::string> take_warning() {
    if (!popup().visible()) return std::nullopt;
    std::string text = popup().text(AlertControl::message_box);
    click(popup().control(AlertControl::ok));
    return text;
  }

  BoxSimulator box;
};

TEST_F(WatchingDevices, AWatchedDeviceStartsGoodAndAnUnwatchedOneIsForgotten) {
  select(kPhone);
  ASSERT_TRUE(IsWindowEnabled(control(C::watch_box)));
  forget_file();
  click(control(C::watch_box));
  EXPECT_EQ(live().watch, std::vector<std::string>{kPhone});
  EXPECT_EQ(states(), (std::map<std::string, DeviceState>{{kPhone, DeviceState::good}}));
  expect_saved();
  EXPECT_EQ(row_text(kPhone),
            "pixel-7, -60, good, watching, weakest -60, strongest -60, 192.168.12.20");
  EXPECT_TRUE(main().text(C::status_line).ends_with(" pixel-7: -60, good."));
  EXPECT_TRUE(main().checked(C::watch_box));

  // The next check compares the phone with good: it warns that it got weak.
  box.set_clients(clients(-80));
  check();
  EXPECT_EQ(take_warning(), "pixel-7's Wi-Fi signal is weak (-80).");
  EXPECT_EQ(states().at(kPhone), DeviceState::weak);

  // Unwatched: its state is forgotten and nothing more is said about it.
  forget_file();
  click(control(C::watch_box));
  EXPECT_TRUE(live().watch.empty());
  EXPECT_TRUE(states().empty());
  expect_saved();
  EXPECT_FALSE(main().checked(C::watch_box));
  EXPECT_TRUE(main()
                  .text(C::status_line)
                  .ends_with(" No devices are watched yet. Pick one in the list and check "
                             "Watch this device."));
  box.set_clients(clients(-90));
  check();
  EXPECT_EQ(take_warning(), std::nullopt);

  // Watched again while weak, it counts as good: the next check warns afresh.
  click(control(C::watch_box));
  EXPECT_EQ(states().at(kPhone), DeviceState::good);
  check();
  EXPECT_EQ(take_warning(), "pixel-7's Wi-Fi signal is weak (-90).");

  restart(*app);
  wait_for_device_list();
  EXPECT_EQ(live().watch, std::vector<std::string>{kPhone});
}

TEST_F(WatchingDevices, ANameTypedWhileACheckArrivesStaysAndShowsOnceTheBoxIsLeft) {
  show();
  select(kPhone);
  HWND name = control(C::name_box);
  main().focus(C::name_box);
  forget_file();
  type_keys(name, L"Kitchen");
  EXPECT_EQ(name_of(live(), kPhone), "Kitchen");
  expect_saved();                                          // at every keystroke
  EXPECT_TRUE(row_text(kPhone).starts_with("pixel-7, "));  // not while the box has the focus

  timer_check();  // rebuilds the list while the user types
  EXPECT_EQ(text_of(name), "Kitchen");
  EXPECT_EQ(focused(), name);
  type_keys(name, L" TV ");
  EXPECT_EQ(name_of(live(), kPhone), "Kitchen TV");  // trimmed
  EXPECT_EQ(text_of(name), "Kitchen TV ");

  main().focus(C::device_list);  // the box loses the focus: the list shows the name
  EXPECT_EQ(row_text(kPhone), "Kitchen TV, -60, good, 192.168.12.20");

  // Another device shows its own (empty) name; coming back shows the phone's again.
  select(kLaptop);
  EXPECT_EQ(text_of(name), "");
  select(kPhone);
  EXPECT_EQ(text_of(name), "Kitchen TV");
  EXPECT_EQ(live().names, (std::vector<DeviceName>{{kPhone, "Kitchen TV"}}));

  // Cleared, the name is gone and the box's own name is back in the list.
  main().focus(C::name_box);
  SendMessageW(name, EM_SETSEL, 0, -1);
  forget_file();
  type_keys(name, L"\b");
  EXPECT_EQ(name_of(live(), kPhone), std::nullopt);
  expect_saved();
  main().focus(C::device_list);
  EXPECT_EQ(row_text(kPhone), "pixel-7, -60, good, 192.168.12.20");
}

TEST_F(WatchingDevices, EveryChangeIsKeptByANewStart) {
  select(kLaptop);
  click(control(C::watch_box));
  type_text(control(C::name_box), "Work laptop");
  type_text(control(C::threshold_box), "-77 dBm");
  type_text(control(C::period_box), "120");
  type_text(control(C::bad_sound_box), "\"C:\\Sounds\\bad.wav\"");
  type_text(control(C::good_sound_box), "C:\\Sounds\\good.mp3");
  click(control(C::popup_box));
  click(control(C::start_with_windows_box));

  Settings expected = live();
  expected.watch = {kLaptop};
  expected.names = {{kLaptop, "Work laptop"}};
  expected.weaker_than = -77;
  expected.every = 120;
  expected.sound_bad = "C:\\Sounds\\bad.wav";
  expected.sound_good = "C:\\Sounds\\good.mp3";
  expected.popup = false;
  expected.start_with_windows = true;
  EXPECT_EQ(live(), expected);

  restart(*app);
  wait_for_device_list();
  EXPECT_EQ(live(), expected);
  EXPECT_EQ(main().text(C::threshold_box), "-77");
  EXPECT_EQ(main().text(C::period_box), "120");
  EXPECT_EQ(main().text(C::bad_sound_box), "C:\\Sounds\\bad.wav");
  EXPECT_EQ(main().text(C::good_sound_box), "C:\\Sounds\\good.mp3");
  EXPECT_FALSE(main().checked(C::popup_box));
  EXPECT_TRUE(main().checked(C::start_with_windows_box));
  EXPECT_EQ(timer().every, 120u);
  EXPECT_NE(run_value(), std::nullopt);
  EXPECT_EQ(row_text(kLaptop),
            "Work laptop, -50, very good, watching, weakest -50, strongest -50, "
            "192.168.12.21");
}

}  // namespace
}  // namespace kestrin::test
