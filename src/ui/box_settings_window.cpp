#include "ui/box_settings_window.h"

#include <commctrl.h>

#include <algorithm>
#include <utility>

#include "alerts/tray_icon.h"
#include "base/text.h"
#include "gateway/box_info.h"
#include "gateway/wifi.h"
#include "persist/password_store.h"
#include "platform/wide_win.h"
#include "ui/accessibility.h"
#include "ui/app.h"
#include "ui/auto_restart_group.h"
#include "ui/auto_restart_runner.h"
#include "watch/labels.h"

namespace kestrin {
namespace {

using C = BoxControl;
using K = ControlKind;

// The radio objects of the Wi-Fi document, in the order of kRadioBoxes.
constexpr std::string_view kRadioMembers[] = {"2.4ghz", "5.0ghz", "6.0ghz"};
// The network's band members, in the order of kBandBoxes.
constexpr std::string_view kBandMembers[] = {"2.4ghzSsid", "5.0ghzSsid", "6.0ghzSsid"};
// They always show the selected network, and are off while no row is selected.
constexpr C kNetworkEditors[] = {C::name_box, C::password_box, C::hidden_box, C::band_24,
                                 C::band_5,   C::band_6,       C::all_bands};
// Off while an action runs; Close stays, and so do the list and showing the password,
// which change nothing.
constexpr C kActionButtons[] = {C::save, C::refresh, C::restart};
// Every control switched off while an action runs (the name and password boxes are only
// made read-only).
constexpr C kOffWhileWaiting[] = {C::save,    C::refresh, C::restart,    C::radio_24,
                                  C::radio_5, C::radio_6, C::hidden_box, C::band_24,
                                  C::band_5,  C::band_6,  C::all_bands};

constexpr char kNeedPassword[] =
    "T-Mobile Kestrin needs your router password first. Use Router password in the main window.";
constexpr char kNoWorker[] =
    "T-Mobile Kestrin couldn't start this (Windows is short of resources). Try again in a "
    "moment.";
constexpr char kUnsavedCloseQuestion[] =
    "Your Wi-Fi changes aren't saved. Close without saving them?";
constexpr char kSavingCloseQuestion[] =
    "Your Wi-Fi changes are on their way to your box, and closing won't take them back. Close "
    "without waiting for your box's answer?";

// Two columns, so that the dialog fits a laptop's screen at 150 %: the box and its radios on
// the left, the networks on the right; the restart group, the status and the buttons across.
constexpr int kLeft = 12;
constexpr int kRight = 404;
constexpr int kColumnWidth = 380;
constexpr int kHalfWidth = 186;
constexpr int kFullWidth = kRight + kColumnWidth - kLeft;
constexpr int kRestartY = 336;
constexpr int kButtonsY = 556;

constexpr ControlRow kRows[] = {
    {int(C::info_label), K::label, "Box &information:", kLeft, 10, kColumnWidth, 20},
    {int(C::info_text), K::multi_line_text, "", kLeft, 32, kColumnWidth, 204},
    {int(C::radio_24), K::check_box, "&2.4 GHz Wi-Fi radio on", kLeft, 244, kColumnWidth, 24},
    {int(C::radio_5), K::check_box, "&5 GHz Wi-Fi radio on", kLeft, 270, kColumnWidth, 24},
    {int(C::radio_6), K::check_box, "&6 GHz Wi-Fi radio on", kLeft, 296, kColumnWidth, 24},
    {int(C::networks_label), K::label, "Wi-Fi &networks:", kRight, 10, kColumnWidth, 20},
    {int(C::network_list), K::list_box, "", kRight, 32, kColumnWidth, 72},
    {int(C::name_label), K::label, "Network na&me:", kRight, 112, kColumnWidth, 20},
    {int(C::name_box), K::text_box, "", kRight, 134, kColumnWidth, 26},
    {int(C::password_label), K::label, "Network pass&word:", kRight, 168, kColumnWidth, 20},
    {int(C::password_box), K::text_box, "", kRight, 190, kColumnWidth, 26, kMasked},
    {int(C::show_password), K::check_box, "S&how the password", kRight, 222, kColumnWidth, 24},
    {int(C::hidden_box), K::check_box, "Hi&dden (not shown in lists of Wi-Fi networks)", kRight,
     248, kColumnWidth, 24},
    {int(C::band_24), K::check_box, "Networ&k on 2.4 GHz", kRight, 274, kHalfWidth, 24},
    {int(C::band_5), K::check_box, "N&etwork on 5 GHz", kRight + 194, 274, kHalfWidth, 24},
    {int(C::band_6), K::check_box, "Network on 6 GH&z", kRight, 300, kHalfWidth, 24},
    {int(C::all_bands), K::check_box, "Network on &all bands", kRight + 194, 300, kHalfWidth, 24},
    // Restarting the box by itself (auto_restart_group.cpp): the refusals beside the first
    // two choices, and beside the third why it is off.
    {int(C::restart_label), K::label, "Restart the box by itself", kLeft, kRestartY, kFullWidth,
     20},
    {int(C::restart_daily), K::check_box, "Ever&y day at", kLeft, kRestartY + 24, 130, 24},
    {int(C::restart_time), K::text_box, "", 146, kRestartY + 23, 80, 26},
    {int(C::restart_lost), K::check_box, "When the 5G and 4G signal have been &lost for", kLeft,
     kRestartY + 54, 330, 24},
    {int(C::restart_minutes), K::text_box, "", 346, kRestartY + 53, 60, 26},
    {int(C::restart_minutes_label), K::label, "minutes", 412, kRestartY + 57, 60, 20},
    {int(C::restart_offline), K::check_box, "When the internet has been &out for", kLeft,
     kRestartY + 84, 330, 24},
    {int(C::restart_offline_minutes), K::text_box, "", 346, kRestartY + 83, 60, 26},
    {int(C::restart_offline_minutes_label), K::label, "minutes", 412, kRestartY + 87, 60, 20},
    {int(C::restart_offline_message), K::label, "", 480, kRestartY + 80,
     kRight + kColumnWidth - 480, 36},
    {int(C::restart_message), K::label, "", 480, kRestartY + 24, kRight + kColumnWidth - 480, 56},
    {int(C::status_label), K::label, "Stat&us:", kLeft, kRestartY + 116, kFullWidth, 20},
    {int(C::status_line), K::multi_line_text, "", kLeft, kRestartY + 138, kFullWidth, 54},
    // Shown only while an action runs.
    {int(C::progress), K::progress_bar, "", kLeft, kButtonsY - 22, kFullWidth, 14},
    {int(C::save), K::push_button, "Sa&ve Wi-Fi changes", kLeft, kButtonsY, 150, 30},
    {int(C::refresh), K::push_button, "&Refresh", 170, kButtonsY, 100, 30},
    {int(C::restart), K::push_button, "Restart the &box...", 278, kButtonsY, 150, 30},
    {int(C::close), K::push_button, "&Close", kRight + kColumnWidth - 96, kButtonsY, 96, 30},
};
static_assert(ids_match_rows(kRows));

constexpr WindowDesign kDesign{
    kBoxSettingsTitle,
    kRight + kColumnWidth + 12,
    kButtonsY + 30 + 12,
    /*minimize_box*/ true,
    kRows,
    KeyboardRow{.escape_button = int(C::close), .default_focus = int(C::info_text)},
};

void route(App& app, const Event& event) {
  // The close box does what "Close" does, which may keep the dialog open.
  if (event.kind == EventKind::close_request) return close_box_settings(app);
  if (event.kind == EventKind::notice) return handle_box_action_result(app);
  if (event.kind == EventKind::selection_change && event.control == int(C::network_list)) {
    return on_network_selected(app);
  }
  if (event.kind == EventKind::text_change) {
    if (event.control == int(C::name_box) || event.control == int(C::password_box))
      apply_network_edits(app);
    if (event.control == int(C::restart_time) || event.control == int(C::restart_minutes) ||
        event.control == int(C::restart_offline_minutes))
      on_auto_restart_changed(app);
    return;
  }
  if (event.kind != EventKind::click) return;
  switch (static_cast<C>(event.control)) {
    case C::radio_24:
    case C::radio_5:
    case C::radio_6:
      return on_radio_clicked(app);
    case C::hidden_box:
      return apply_network_edits(app);
    case C::band_24:
    case C::band_5:
    case C::band_6:
      return on_band_clicked(app);
    case C::all_bands:
      return on_all_bands_clicked(app);
    case C::show_password:
      return on_show_network_password_clicked(app);
    case C::save:
      return save_wifi_changes(app);
    case C::refresh:
      return refresh_box_settings(app);
    case C::restart:
      return on_restart_clicked(app);
    case C::close:
      return close_box_settings(app);
    case C::restart_daily:
    case C::restart_lost:
    case C::restart_offline:
      return on_auto_restart_changed(app);
    default:
      return;
  }
}

std::optional<LRESULT> own_message(App& app, UINT message, WPARAM wparam, LPARAM lparam) {
  // The internet check is turned on and off in the main window: coming back to the dialog
  // shows whether the restart after an outage can be used.
  if (message == WM_ACTIVATE && LOWORD(wparam) != WA_INACTIVE) show_offline_restart_use(app);
  // An edited network name shows in the list once the name box loses the focus. Closing the
  // dialog takes the focus away too; a hidden dialog keeps its list as it was.
  Window& dialog = *app.box_settings_window;
  if (message == WM_COMMAND && HIWORD(wparam) == EN_KILLFOCUS &&
      reinterpret_cast<HWND>(lparam) == dialog.control(C::name_box) && dialog.visible()) {
    fill_network_list(app, selected_row(dialog.control(C::network_list)));
  }
  return std::nullopt;
}

bool is_true(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.get(key);
  return member && member->is_true();
}

// A string member exactly as stored; the empty text for anything else.
std::string raw_text(const JsonValue& object, std::string_view key) {
  const JsonValue* member = object.get(key);
  return member && member->is_string() ? std::string(member->string()) : std::string();
}

std::string joined_lines(const BoxInfo& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

// What the network editors show for one network (or for none).
struct NetworkView {
  std::string name;
  std::string password;
  bool hidden = false;
  bool bands[3] = {false, false, false};
};

NetworkView view_of(const JsonValue& network) {
  NetworkView view;
  view.name = raw_text(network, "ssidName");
  view.password = raw_text(network, "wpaKey");
  // Only a broadcast flag that is the boolean true shows the network as not hidden.
  view.hidden = !is_true(network, "isBroadcastEnabled");
  for (std::size_t i = 0; i < std::size(kBandMembers); ++i)
    view.bands[i] = is_true(network, kBandMembers[i]);
  return view;
}

std::string_view status_of(BoxActionKind kind) {
  switch (kind) {
    case BoxActionKind::read:
      return "Reading your box's settings...";
    case BoxActionKind::save:
      return "Saving...";
    case BoxActionKind::restart:
      return "Restarting your box...";
  }
  return {};
}

// The seven network editors show the selected network; with no row selected they are off,
// and while an action runs the boxes are read-only and the check boxes off.
void enable_network_editors(App& app) {
  Window& dialog = *app.box_settings_window;
  const bool row_selected = selected_row(dialog.control(C::network_list)).has_value();
  const bool locked = box_action_running(app);
  for (C editor : kNetworkEditors) {
    const bool text_box = editor == C::name_box || editor == C::password_box;
    dialog.enable(editor, row_selected && (text_box || !locked));
    if (text_box) SendMessageW(dialog.control(editor), EM_SETREADONLY, locked, 0);
  }
}

// Switches the dialog between waiting for an action and being free to use.
void show_waiting(App& app) {
  Window& dialog = *app.box_settings_window;
  App::BoxRequest& request = app.box_request;
  const bool waiting = box_action_running(app);
  HWND focus = GetFocus();
  HWND status = dialog.control(C::status_line);
  // A control switched off would keep the focus and the keyboard would do nothing: the
  // focus goes to the status line, which says what is going on, and comes back after.
  const bool switched_off =
      std::ranges::find(kOffWhileWaiting, static_cast<C>(dialog.id_of(focus))) !=
      std::end(kOffWhileWaiting);
  if (waiting && switched_off) {
    request.refocus = focus;
    SetFocus(status);
  }
  for (C button : kActionButtons) dialog.enable(button, !waiting);
  for (C radio : kRadioBoxes) dialog.enable(radio, !waiting);
  enable_network_editors(app);
  HWND progress = dialog.control(C::progress);
  SendMessageW(progress, PBM_SETMARQUEE, waiting, 0);
  ShowWindow(progress, waiting ? SW_SHOWNA : SW_HIDE);
  if (!waiting && request.refocus) {
    // Only when the focus is still where it was put: the user may have moved on.
    if (focus == status && IsWindowEnabled(request.refocus)) SetFocus(request.refocus);
    request.refocus = nullptr;
  }
}

void apply_read(App& app, BoxActionResult& result) {
  Window& dialog = *app.box_settings_window;
  if (result.failure) return set_box_status(app, *result.failure);
  dialog.set_text(C::info_text, joined_lines(result.info));
  // A failed read leaves the document, the radios, the list and the editors as they were.
  if (!result.document) return set_box_status(app, result.document.message());
  WifiSettings& document = *result.document;
  for (std::size_t i = 0; i < std::size(kRadioBoxes); ++i) {
    const JsonValue* radio = document.get(kRadioMembers[i]);
    dialog.set_checked(kRadioBoxes[i], radio && is_true(*radio, "isRadioEnabled"));
  }
  app.wifi_sent = wifi_members(document);
  if (app.wifi_doc) wipe_texts(*app.wifi_doc);  // the Wi-Fi passwords of the last read
  app.wifi_doc = std::move(document);
  app.wifi_changed = false;
  fill_network_list(app, 0);
  set_box_status(app, fill("Read at {}. Nothing changed yet.", {clock_text()}));
}

void apply_restart(App& app, const BoxActionResult& result) {
  if (result.failure) return set_box_status(app, *result.failure);
  set_box_status(
      app, fill("At {}, your box started restarting. It takes a few minutes.", {clock_text()}));
}

}  // namespace

const WindowDesign& box_settings_window_design() { return kDesign; }

std::unique_ptr<Window> build_box_settings_window(int dpi) {
  std::unique_ptr<Window> window = Window::create(kDesign, dpi);
  if (!window) return window;
  ShowWindow(window->control(C::progress), SW_HIDE);
  name_auto_restart_boxes(*window);
  return window;
}

void wire_box_settings_window(const std::shared_ptr<App>& app) {
  std::weak_ptr<App> weak = app;
  app->box_settings_window->set_event_handler([weak](const Event& event) {
    if (std::shared_ptr<App> locked = weak.lock()) route(*locked, event);
  });
  app->box_settings_window->set_message_hook(
      [weak](UINT message, WPARAM wparam, LPARAM lparam) -> std::optional<LRESULT> {
        if (std::shared_ptr<App> locked = weak.lock())
          return own_message(*locked, message, wparam, lparam);
        return std::nullopt;
      });
}

void open_box_settings(App& app) {
  Window& dialog = *app.box_settings_window;
  // A read now would replace the document under a question that is open or an action
  // under way (a Yes would then send an older copy): the dialog, or its question, only
  // comes to the front.
  if (dialog.visible() && (app.box_request.asking || box_action_running(app))) {
    bring_to_front(GetLastActivePopup(dialog.hwnd()));
    return;
  }
  fill_auto_restart_group(app);
  dialog.show();
  bring_to_front(dialog.hwnd());
  read_box_settings(app);
  dialog.focus(C::info_text);
}

void read_box_settings(App& app) { start_box_action(app, BoxActionKind::read); }

void start_box_action(App& app, BoxActionKind kind, WifiSettings document) {
  set_box_status(app, status_of(kind));
  // Whatever happens below, the dialog looks busy exactly while an action runs.
  struct ShowWaitingAtEnd {
    App& app;
    ~ShowWaitingAtEnd() { show_waiting(app); }
  } show_at_end{app};
  Result<BoxAccess> access = box_access(app);
  if (!access) return set_box_status(app, access.message());
  App::BoxRequest& request = app.box_request;
  if (request.running) {
    // The action of a closed dialog still talks to the box. The read of this opening (no
    // other action can start meanwhile) waits for it: the box gets one request at a time,
    // and the read sees what a save sent.
    if (kind == BoxActionKind::read) request.read_next = true;
    return;
  }
  BoxAction action;
  action.kind = kind;
  action.access = std::move(access).value();
  action.document = std::move(document);
  // The user's restart counts against the automatic restarts' guards from before it goes.
  if (kind == BoxActionKind::restart) keep_user_restart_time(app);
  const NoticeSender notice = app.box_settings_window->notice_sender();
  if (!app.start_box_worker(std::move(action), app.box_results, [notice] { notice.raise(); })) {
    if (kind == BoxActionKind::restart) user_restart_done(app, /*reached=*/false);
    return set_box_status(app, kNoWorker);
  }
  request.running = true;
  request.kind = kind;
  request.dropped = false;
}

bool box_action_running(const App& app) {
  const App::BoxRequest& request = app.box_request;
  return (request.running && !request.dropped) || request.read_next;
}

void handle_box_action_result(App& app) {
  std::optional<BoxActionResult> result = app.box_results->take();
  if (!result) return;
  App::BoxRequest& request = app.box_request;
  request.running = false;
  const bool dropped = std::exchange(request.dropped, false);
  const bool read_next = std::exchange(request.read_next, false);
  // A restart that never got to the box does not count, even when the dialog was closed.
  if (result->kind == BoxActionKind::restart) user_restart_done(app, result->restart_reached);
  if (dropped) {
    // Nothing is applied to a closed dialog.
    if (result->document) wipe_texts(*result->document);
  } else {
    show_waiting(app);
    switch (result->kind) {
      case BoxActionKind::read:
        apply_read(app, *result);
        break;
      case BoxActionKind::save:
        on_wifi_saved(app, *result);
        break;
      case BoxActionKind::restart:
        apply_restart(app, *result);
        break;
    }
  }
  // Opened again while the worker ran: the read of that opening goes now. Either way the
  // dialog stops looking busy unless an action runs.
  if (read_next) read_box_settings(app);
  show_waiting(app);
}

Result<BoxAccess> box_access(App& app) {
  SecretText password = read_router_password();
  if (password.empty()) return Message{kNeedPassword};
  return BoxAccess{app.watch.settings.router, std::move(password), app.tokens};
}

void fill_network_list(App& app, std::optional<int> select) {
  std::vector<std::string> rows;
  if (app.wifi_doc) {
    if (const JsonValue::Array* networks = networks_of(*app.wifi_doc))
      rows = network_rows(*networks);
  }
  HWND list = app.box_settings_window->control(C::network_list);
  set_list_rows(list, rows);
  const bool valid = select && *select >= 0 && static_cast<std::size_t>(*select) < rows.size();
  select_row(list, valid ? select : std::nullopt);
  on_network_selected(app);
}

JsonValue* selected_network(App& app) {
  const std::optional<int> row = selected_row(app.box_settings_window->control(C::network_list));
  if (!row || !app.wifi_doc) return nullptr;
  JsonValue::Array* networks = networks_of(*app.wifi_doc);
  if (!networks || static_cast<std::size_t>(*row) >= networks->size()) return nullptr;
  return &(*networks)[static_cast<std::size_t>(*row)];
}

void on_network_selected(App& app) {
  Window& dialog = *app.box_settings_window;
  // Copied out first: writing the boxes raises their text changes.
  NetworkView view;
  if (const JsonValue* network = selected_network(app)) view = view_of(*network);
  enable_network_editors(app);

  app.filling_wifi = true;
  dialog.set_text(C::name_box, view.name);
  dialog.set_text(C::password_box, view.password);
  app.filling_wifi = false;

  dialog.set_checked(C::hidden_box, view.hidden);
  bool all = true;
  for (std::size_t i = 0; i < std::size(kBandBoxes); ++i) {
    dialog.set_checked(kBandBoxes[i], view.bands[i]);
    all = all && view.bands[i];
  }
  dialog.set_checked(C::all_bands, all);
}

void refresh_box_settings(App& app) {
  if (box_action_running(app)) return;
  if (app.wifi_changed &&
      !ask_yes_no(
          app, "Your Wi-Fi changes aren't saved. Read the box's settings again and drop them?")) {
    return;
  }
  // Looked at again: the question ran its own message loop.
  if (box_action_running(app)) return;
  read_box_settings(app);
}

void on_restart_clicked(App& app) {
  if (box_action_running(app)) return;
  if (auto_restart_under_way(app)) return set_box_status(app, kRestartingAlready);
  if (!ask_yes_no(app,
                  "Restart your T-Mobile box?\n\nYour internet and Wi-Fi will be off for a few "
                  "minutes while it starts again.")) {
    return;
  }
  // A check meanwhile may have started an automatic restart.
  if (box_action_running(app)) return;
  if (auto_restart_under_way(app)) return set_box_status(app, kRestartingAlready);
  start_box_action(app, BoxActionKind::restart);
}

void close_box_settings(App& app) {
  App::BoxRequest& request = app.box_request;
  // A close box clicked while a question is open: that question is answered first.
  if (request.asking) return;
  // The dialog's own save, not one a closed dialog left running.
  const auto own_save_runs = [&] {
    return request.running && !request.dropped && request.kind == BoxActionKind::save;
  };
  if (own_save_runs()) {
    if (!ask_yes_no(app, kSavingCloseQuestion)) return;
    // The save may have ended while the question was open: its result is in the status line
    // then. Taken, there is nothing to drop and the dialog stays to show it; not taken (or
    // perhaps not), the edits are still there and are not dropped without asking.
    if (!own_save_runs()) {
      if (!app.wifi_changed || !ask_yes_no(app, kUnsavedCloseQuestion)) return;
    }
  } else if (app.wifi_changed) {
    if (!ask_yes_no(app, kUnsavedCloseQuestion)) return;
  }
  // A request under way goes on without the dialog; its result is dropped.
  if (request.running) request.dropped = true;
  request.read_next = false;
  app.wifi_changed = false;
  if (app.wifi_doc) wipe_texts(*app.wifi_doc);
  app.wifi_doc.reset();
  // With the document gone, emptying the box edits nothing.
  Window& dialog = *app.box_settings_window;
  dialog.set_text(C::password_box, "");
  dialog.hide();
  show_waiting(app);
}

bool ask_yes_no(App& app, const std::string& question) {
  app.box_request.asking = true;
  const int answer =
      MessageBoxW(app.box_settings_window->hwnd(), to_wide(question).c_str(),
                  to_wide(kBoxSettingsTitle).c_str(), MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
  app.box_request.asking = false;
  return answer == IDYES;
}

void set_box_status(App& app, std::string_view text) {
  HWND status = app.box_settings_window->control(C::status_line);
  Window::set_window_text(status, text);
  announce_live(status);
}

}  // namespace kestrin
