/*
 * Makes, copies, searches, compares and wipes the values of a JSON tree. A text within the local
 * room sits inside the object itself; a longer one is a pointer and a length, with a flag when the
 * bytes are the object's own heap copy. An empty array or object made here is just its kind with a
 * null pointer, so the code that walks or copies a container tests the pointer first. Wiping and
 * copying go down the tree by recursion.
 */
#include <cmath>

#include "base/secret_text.h"
#include "base/unicode.h"
#include "json/json.h"
#include "json/number.h"

namespace kestrin {

// The bytes come from new[] without a closing zero, so the caller has to keep the length and
// release them with delete[].
const char* JsonText::copy(std::string_view text) {
  if (text.empty()) return nullptr;
  char* const bytes = new char[text.size()];
  std::memcpy(bytes, text.data(), text.size());
  return bytes;
}

JsonText::JsonText(std::string_view text) {
  if (text.size() <= kLocalRoom) {
    if (!text.empty()) raw_ = local_or_view(text.data(), text.size());
  } else {
    raw_.word0 = reinterpret_cast<std::uint64_t>(copy(text));
    // The flag takes the top byte and the length the 56 bits below: 300 bytes give 0x12C under
    // kOwned.
    raw_.word1 = text.size() | std::uint64_t{kOwned} << 56;
  }
}

void JsonText::wipe() noexcept {
  const std::string_view text = view();
  // In place, the bytes are this object's own; in an arena or on the heap they are kept
  // elsewhere.
  if (tag() & kLocal) {
    wipe_bytes(&raw_, sizeof raw_);
  } else if (!text.empty()) {
    wipe_bytes(const_cast<char*>(text.data()), text.size());
  }
  // Only after the wipe, while the bytes are still there to overwrite.
  free();
  raw_ = Raw{0, std::uint64_t{kLocal} << 56};
}

JsonValue::JsonValue(std::string_view value) {
  if (value.size() <= kLocalRoom) {
    f_ = value.empty() ? local_or_view(nullptr, 0) : local_or_view(value.data(), value.size());
  } else {
    f_ = local_or_view(JsonText::copy(value), value.size());
    f_.flags = JsonText::kOwned;
  }
}

JsonValue::JsonValue(Array items) {
  f_.kind = Kind::array;
  if (!items.empty()) f_.payload.array = new Array(std::move(items));
}

JsonValue::JsonValue(Object members) {
  f_.kind = Kind::object;
  if (!members.empty()) f_.payload.object = new Object(std::move(members));
}

// A linear search in which the first match wins: the reader keeps duplicates, so {"a":1,"a":2}
// gives 1 for "a".
const JsonValue* JsonValue::get(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const Member& member : object()) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

// The pointer leads into the container, so adding a member through set may leave it dangling.
JsonValue* JsonValue::get(std::string_view key) {
  if (!is_object() || !f_.payload.object) return nullptr;
  for (Member& member : object()) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

std::optional<std::string> JsonValue::as_text() const {
  if (!is_string()) return std::nullopt;
  const std::string_view trimmed = trim(string());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

// Text counts too, trimmed and in the lenient form: " +1.5 " gives 1.5, while blank text, booleans
// and null give nothing.
std::optional<double> JsonValue::as_number() const {
  if (is_number()) return number();
  if (is_string()) return read_decimal(trim(string()), DecimalForm::lenient);
  return std::nullopt;
}

// On anything but an object this does nothing. An existing member keeps its place and key, and
// later duplicates of it stay untouched.
void JsonValue::set(std::string_view key, JsonValue value) {
  if (!is_object()) return;
  if (JsonValue* existing = get(key)) {
    *existing = std::move(value);
  } else {
    object().push_back(Member{JsonText(key), std::move(value)});
  }
}

// The tree keeps its shape, numbers and booleans: {"a":"x","b":1} becomes {"a":"","b":1}, and with
// `keys` the names are emptied as well.
void JsonValue::wipe_texts(bool keys) noexcept {
  switch (kind()) {
    case Kind::string: {
      const std::string_view text = this->text();
      if (f_.flags & JsonText::kLocal) {
        wipe_bytes(&f_, kLocalRoom);
      } else if (!text.empty()) {
        wipe_bytes(const_cast<char*>(text.data()), text.size());
      }
      if (f_.flags & JsonText::kOwned) delete[] f_.payload.chars;
      f_ = local_or_view(nullptr, 0);
      break;
    }
    case Kind::array:
      if (!f_.payload.array) break;
      // The mark covers the whole arena, which the other containers read from the same document
      // share.
      if (JsonArena* const arena = this->arena()) arena->wipe_when_freed();
      for (JsonValue& item : array()) item.wipe_texts(keys);
      break;
    case Kind::object:
      if (!f_.payload.object) break;
      if (JsonArena* const arena = this->arena()) arena->wipe_when_freed();
      for (Member& member : object()) {
        if (keys) member.key.wipe();
        member.value.wipe_texts(keys);
      }
      break;
    default:
      break;
  }
}

JsonValue::JsonValue(const JsonValue& other) {
  switch (other.kind()) {
    case Kind::string:
      if (other.f_.flags & JsonText::kLocal) {
        f_ = other.f_;
      } else {
        *this = JsonValue(other.text());
      }
      break;
    case Kind::array:
      f_.kind = Kind::array;
      if (other.f_.payload.array) f_.payload.array = new Array(other.array());
      break;
    case Kind::object:
      f_.kind = Kind::object;
      if (other.f_.payload.object) f_.payload.object = new Object(other.object());
      break;
    default:
      f_ = other.f_;
      break;
  }
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) *this = JsonValue(other);  // copy first: `other` may live inside this
  return *this;
}

// Items and members are compared in order, so {"a":1,"b":2} differs from {"b":2,"a":1}; a NaN
// makes a value unequal even to itself.
bool operator==(const JsonValue& a, const JsonValue& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case JsonValue::Kind::null:
      return true;
    case JsonValue::Kind::boolean:
      return a.boolean() == b.boolean();
    case JsonValue::Kind::number:
      return a.number() == b.number();
    case JsonValue::Kind::string:
      return a.string() == b.string();
    case JsonValue::Kind::array:
      return a.array() == b.array();
    case JsonValue::Kind::object:
      return a.object() == b.object();
  }
  return false;
}

}  // namespace kestrin
