#pragma once
// JSON written the way the boxes write it: 2-space indent, keys sorted, no final newline.

#include <string>

#include "json/json.h"

namespace kestrin {

// Members in byte order of their keys, one per line; whole numbers without a point except
// "bars", which the boxes write as a float (4.0).
std::string box_json(const JsonValue& value);

}  // namespace kestrin
