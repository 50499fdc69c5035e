#include "gateway/secret_json.h"

#include "base/secret_text.h"

namespace kestrin {
namespace {

// At least the bytes to_json writes: every byte of a string escaped as \u00XX, a number
// at its longest, and room for the separators.
std::size_t written_size_bound(const JsonValue& value) {
  constexpr std::size_t kNumber = 40;
  if (value.is_string()) return 6 * value.string().size() + 2;
  if (value.is_array()) {
    std::size_t size = 2;
    for (const JsonValue& item : value.array()) size += written_size_bound(item) + 3;
    return size;
  }
  if (value.is_object()) {
    std::size_t size = 2;
    for (const JsonValue::Member& member : value.object())
      size += 6 * member.key.size() + 2 + written_size_bound(member.value) + 4;
    return size;
  }
  return kNumber;
}

}  // namespace

void wipe_json(JsonValue& value) {
  if (value.is_string()) {
    // The document is not const; only its reading accessor is.
    std::string& text = const_cast<std::string&>(value.string());
    wipe_string(text);
  } else if (value.is_array()) {
    for (JsonValue& item : value.array()) wipe_json(item);
  } else if (value.is_object()) {
    for (JsonValue::Member& member : value.object()) wipe_json(member.value);
  }
}

std::string secret_to_json(const JsonValue& value) {
  std::string out;
  out.reserve(written_size_bound(value));
  append_json(out, value);
  return out;
}

}  // namespace kestrin
