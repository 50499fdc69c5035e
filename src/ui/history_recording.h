#pragma once
// The signal history written as checks finish: one line per check while the "history"
// setting is on.

#include <string>
#include <vector>

#include "history/history_file.h"
#include "watch/watch_state.h"

namespace kestrin {

struct App;

// Appends the check's line, with the check's warnings and the notes given since the last
// line. A failed write shows in the status line once, until a write works again; the line
// is kept until then and watching goes on either way.
void record_check_in_history(App& app, HistoryEntry entry, const std::vector<AlertEvent>& events);

// A free text note (one sentence, such as why the box was restarted) that goes into the
// warnings column of the next check's line.
void add_history_note(App& app, std::string note);

}  // namespace kestrin
