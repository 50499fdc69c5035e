#pragma once
// The one application object: the four windows with their controls and the program's
// mutable state, built at start-up on the user interface thread and used only there.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "autorestart/auto_restart.h"
#include "autorestart/offline_restart.h"
#include "box_actions/box_action.h"
#include "gateway/wifi.h"
#include "history/history_file.h"
#include "json/json.h"
#include "platform/file_path.h"
#include "ui/window.h"
#include "watch/check_cycle.h"
#include "watch/check_result.h"
#include "watch/watch_state.h"

namespace kestrin {

inline constexpr char kMainWindowTitle[] = "T-Mobile Kestrin 1.1";
inline constexpr char kTrayTip[] = "T-Mobile Kestrin";
inline constexpr wchar_t kSingleCopyMutex[] = L"Kestrin single copy";
inline constexpr char kTrayArgument[] = "--tray";
inline constexpr char kCheckingText[] = "Checking your T-Mobile box...";

// The main window's own messages.
inline constexpr UINT kTrayMessage = WM_APP + 2;              // from the notification-area icon
inline constexpr UINT kShowYourselfMessage = WM_APP + 3;      // posted by a second copy
inline constexpr UINT kOpenBoxSettingsMessage = WM_APP + 10;  // Ctrl+comma
inline constexpr UINT_PTR kCheckTimerId = 1;
// Restarting the box by itself: this timer checks the box more often while a restart waits
// for its confirmation.
inline constexpr UINT_PTR kRestartConfirmTimerId = 18;

class TrayIcon;

struct AppOptions {
  // Where the settings are read and saved; beside the program when not given.
  std::optional<FilePath> settings_path;
  // The signal history; beside the settings file when not given.
  std::optional<FilePath> history_path;
  // The command line, the program's own path included.
  std::vector<std::string> arguments;
  // The DPI to lay the windows out at; what the screen reports when not given.
  std::optional<int> dpi;
  // Tests build several Apps in one process and check the single copy by starting the
  // real program; everyone else keeps this on.
  bool single_copy = true;
};

struct HistoryWindowState;

struct App {
  App() = default;
  App(const App&) = delete;
  App& operator=(const App&) = delete;
  ~App();

  std::unique_ptr<Window> main_window;
  std::unique_ptr<Window> password_window;
  std::unique_ptr<Window> box_settings_window;
  std::unique_ptr<Window> alert_window;
  // The notification-area icon; it goes before the main window it belongs to.
  std::unique_ptr<TrayIcon> tray;
  std::unique_ptr<Window> history_window;
  std::shared_ptr<HistoryWindowState> history_state;  // what the history window shows

  // The live settings and what the last checks found. Handlers take it only for a short
  // span and never across a call that may raise another event.
  WatchState watch;
  std::optional<std::string> shown_mac;  // whose name the name box shows
  bool filling_name = false;             // the program itself writes the name box
  std::optional<JsonValue> wifi_doc;     // the box's Wi-Fi document with the user's edits
  bool wifi_changed = false;             // wifi_doc holds edits not yet sent
  bool filling_wifi = false;             // the program itself fills the network editors
  WifiMembers wifi_sent;                 // the radio and band members the box has of wifi_doc
  // The box settings dialog's action on its worker: one at a time, the result posted back.
  struct BoxRequest {
    bool running = false;  // a worker runs
    BoxActionKind kind = BoxActionKind::read;
    bool dropped = false;    // the dialog was closed since: the result is not applied
    bool read_next = false;  // opened again meanwhile: reads once the worker is done
    bool asking = false;     // one of the dialog's questions is open
    HWND refocus = nullptr;  // the control that had the focus before it was switched off
    // A restart under way: the restart times as they were before its own was stored, to
    // put back when the request never got to the box.
    std::optional<std::vector<std::int64_t>> restarts_before;
  } box_request;
  std::shared_ptr<BoxActionSlot> box_results = std::make_shared<BoxActionSlot>();
  // Starts the dialog's worker thread; tests put in their own.
  std::function<bool(BoxAction, std::shared_ptr<BoxActionSlot>, std::function<void()>)>
      start_box_worker = start_box_action_worker;
  // Shared with the check's worker, which puts its result in and raises the notice.
  std::shared_ptr<ResultSlot> results = std::make_shared<ResultSlot>();
  // The token of the last good sign-in, for the checks and the box settings dialog alike.
  std::shared_ptr<TokenKeeper> tokens = std::make_shared<TokenKeeper>();
  // Starts a check's worker thread; tests put in their own (one held back, one that
  // cannot start).
  std::function<bool(CheckRequest, std::shared_ptr<ResultSlot>, std::function<void()>)>
      start_worker = start_check_worker;

  // Restarting the box by itself (auto_restart_runner.cpp).
  struct AutoRestart {
    RestartMemory memory;
    OfflineRestartMemory offline_memory;        // the internet's outage, for its own restart
    std::optional<RestartDecision> requesting;  // the request's worker runs
    Moment requested_at;
    std::optional<double> up_time_before;
    std::vector<std::int64_t> restarts_before;  // the kept times before this request's own
    std::optional<PendingRestart> pending;      // sent, not yet confirmed
    bool quiet_if_not_restarted = false;        // the box answered the request with an error
    std::optional<std::int64_t> quiet_until;    // no "lost" signal until then (steady seconds)
    std::string last_text;                      // the latest guard reason or restart text
    // The worker puts its attempt in and raises the main window's notice.
    std::shared_ptr<RestartSlot> results = std::make_shared<RestartSlot>();
    std::function<Moment()> clock = moment_now;  // tests move it
    UINT confirm_every_ms = 30'000;
  } auto_restart;

  // The check timer as last armed: how often it was (re)started, and with which period in
  // seconds. Windows cannot be asked for a timer's period; this lets a test see it.
  struct ArmedTimer {
    int arms = 0;
    std::uint32_t every = 0;
  } check_timer;

  FilePath settings_path;
  // The settings file was there but could not be read at start: the first save keeps a
  // copy of it first, and never writes over it without one.
  bool settings_unreadable = false;
  FilePath history_path;
  HistoryWriter history_writer;            // keeps the lines the file refused until it takes them
  std::vector<std::string> history_notes;  // go with the next check's history line
  // Asks where to export the history; tests put in their own answer.
  std::function<std::optional<std::string>(HWND owner)> pick_export_path;
  bool tray_only = false;    // started with "--tray"
  UINT taskbar_created = 0;  // the registered "TaskbarCreated" message
};

// Start-up up to the message loop. Nothing when the program should end at once: another
// copy runs (it has been asked to show itself), or a window could not be made.
std::shared_ptr<App> start_app(const AppOptions& options);

// Runs the message loop until WM_QUIT.
void run_message_loop();

// The whole program; its exit code is always 0.
int run_program(const AppOptions& options);

// Shows the main window and brings it to the front.
void show_main_window(App& app);

// Replaces the text of the main window's status line.
void set_main_status(App& app, std::string_view text);

}  // namespace kestrin
