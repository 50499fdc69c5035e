#include "ui/history_recording.h"

#include <utility>

#include "ui/app.h"
#include "ui/history_window.h"

namespace kestrin {

void record_check_in_history(App& app, HistoryEntry entry, const std::vector<AlertEvent>& events) {
  std::vector<std::string> notes = std::exchange(app.history_notes, {});
  if (!app.watch.settings.history) return;
  for (const AlertEvent& event : events) entry.warnings.push_back(event.text);
  for (std::string& note : notes) entry.warnings.push_back(std::move(note));
  // Told once (the status line is for the box); the line is kept whatever the file did.
  if (MaybeMessage told = app.history_writer.append(app.history_path, entry)) {
    set_main_status(app, *told);
  }
  add_to_history_window(app, entry);
}

void add_history_note(App& app, std::string note) { app.history_notes.push_back(std::move(note)); }

}  // namespace kestrin
