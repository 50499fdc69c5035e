#pragma once
// The box settings dialog: what the box says about itself, its radios and Wi-Fi networks,
// and restarting it.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "box_actions/box_action.h"
#include "json/json.h"
#include "ui/window.h"

namespace kestrin {

struct App;

enum class BoxControl : int {
  info_label,
  info_text,
  radio_24,
  radio_5,
  radio_6,
  networks_label,
  network_list,
  name_label,
  name_box,
  password_label,
  password_box,
  show_password,
  hidden_box,
  band_24,
  band_5,
  band_6,
  all_bands,
  restart_label,
  restart_daily,
  restart_time,
  restart_lost,
  restart_minutes,
  restart_minutes_label,
  restart_offline,
  restart_offline_minutes,
  restart_offline_minutes_label,
  restart_offline_message,
  restart_message,
  status_label,
  status_line,
  progress,
  save,
  refresh,
  restart,
  close,
};

inline constexpr char kBoxSettingsTitle[] = "T-Mobile Kestrin box settings";

// The radio boxes and the network's band boxes, in the order 2.4, 5, 6 GHz.
inline constexpr BoxControl kRadioBoxes[] = {BoxControl::radio_24, BoxControl::radio_5,
                                             BoxControl::radio_6};
inline constexpr BoxControl kBandBoxes[] = {BoxControl::band_24, BoxControl::band_5,
                                            BoxControl::band_6};

const WindowDesign& box_settings_window_design();
std::unique_ptr<Window> build_box_settings_window(int dpi);
void wire_box_settings_window(const std::shared_ptr<App>& app);

// Reading the box and moving between networks. Every exchange with the box runs on the
// dialog's worker, one action at a time; the dialog waits for it with its action buttons
// and editors off and a moving progress bar.
void open_box_settings(App& app);
void read_box_settings(App& app);
void fill_network_list(App& app, std::optional<int> select);
void on_network_selected(App& app);
void refresh_box_settings(App& app);
void on_restart_clicked(App& app);
void close_box_settings(App& app);
// A Yes/No question owned by the dialog, No being the default; true only for Yes.
bool ask_yes_no(App& app, const std::string& question);
// Replaces the text of the dialog's status line.
void set_box_status(App& app, std::string_view text);

// Starts a read, a save (with the copy of the document to send) or a restart on the worker,
// after saying so in the status line; with no password only says that.
void start_box_action(App& app, BoxActionKind kind, WifiSettings document = {});
// True while the open dialog waits for its action's result.
bool box_action_running(const App& app);
// The worker's notice: takes its result and applies it, unless the dialog was closed since.
void handle_box_action_result(App& app);
// What the worker signs in with: the box's address and the stored router password, or the
// message that there is none.
Result<BoxAccess> box_access(App& app);
// The item of the Wi-Fi document's "ssids" at the networks list's selected row; null when no
// row is selected, there is no document or it has no such item.
JsonValue* selected_network(App& app);

// Editing the Wi-Fi document and sending it (wifi_editing.cpp).
void apply_network_edits(App& app);
void on_band_clicked(App& app);
void on_all_bands_clicked(App& app);
void on_radio_clicked(App& app);
void on_show_network_password_clicked(App& app);
void save_wifi_changes(App& app);
// The result of a save from the worker.
void on_wifi_saved(App& app, const BoxActionResult& result);

}  // namespace kestrin
