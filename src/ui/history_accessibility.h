#pragma once
// What a screen reader hears in the signal history window: each chart by its name and the
// time it covers, with the reading shown as its value and the internet's outages in that
// time as its description, and the reading line by name.

#include <memory>

#include "ui/window.h"

namespace kestrin {

struct App;

void describe_history_window(Window& window, std::weak_ptr<App> app);

}  // namespace kestrin
