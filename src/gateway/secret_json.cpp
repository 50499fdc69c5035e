#include "gateway/secret_json.h"

#include "base/text.h"

namespace kestrin {
namespace {

// At least the bytes to_json writes, and the room it asks for ahead: every byte of a string
// escaped as \u00XX, a number at its longest in plain form (1e300 is 301 digits) and the
// room the writer asks for before it writes one, and room for the separators.
std::size_t written_size_bound(const JsonValue& value) {
  constexpr std::size_t kNumber = kShortestDecimalRoom;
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

void wipe_json(JsonValue& value) { value.wipe_texts(false); }

std::string secret_to_json(const JsonValue& value) {
  std::string out;
  // An escape asks for room for the rest of its string and the closing quote at once: a few
  // bytes past a lone string's bound.
  out.reserve(written_size_bound(value) + 16);
  append_json(out, value);
  return out;
}

}  // namespace kestrin
