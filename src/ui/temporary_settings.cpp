// TEMPORARY: stands in for the settings file until the settings work is merged; remove
// this file (and its line in src/ui/CMakeLists.txt) then. It only gives the defaults.
#include "persist/settings.h"

namespace kestrin {

std::filesystem::path settings_file_path() { return "Kestrin settings.txt"; }
Settings load_settings(const std::filesystem::path&) { return Settings{}; }

}  // namespace kestrin
