#pragma once
// What the harnesses share: stopping at a broken promise with a readable reason, and the
// value a JSON value reads back as after the writer.

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/json.h"

namespace kestrin::fuzz {

[[noreturn]] inline void fault(std::string_view what, std::string_view detail = {}) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(detail.size()), detail.data());
  std::abort();
}

inline void require(bool holds, std::string_view what, std::string_view detail = {}) {
  if (!holds) fault(what, detail);
}

// The value as the writer's text reads back: null in place of each infinity (1e400 reads
// as one and is written as null). The reader never makes a NaN.
inline JsonValue as_written(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::number:
      return std::isinf(value.number()) ? JsonValue() : value;
    case JsonValue::Kind::array: {
      JsonValue::Array items;
      for (const JsonValue& item : value.array()) items.push_back(as_written(item));
      return JsonValue(std::move(items));
    }
    case JsonValue::Kind::object: {
      JsonValue::Object members;
      for (const JsonValue::Member& member : value.object())
        members.push_back({member.key, as_written(member.value)});
      return JsonValue(std::move(members));
    }
    default:
      return value;
  }
}

}  // namespace kestrin::fuzz
