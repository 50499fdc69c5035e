#include "gateway/secret_json.h"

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

void wipe_json(JsonValue& value) { value.wipe_texts(false); }

std::string secret_to_json(const JsonValue& value) {
  std::string out;
  out.reserve(written_size_bound(value));
  append_json(out, value);
  return out;
}

}  // namespace kestrin
