#pragma once
// The JSON values the box answers with and the program sends, its reader and its writer.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"

namespace kestrin {

// One JSON value of six kinds. Objects keep their members in document order, duplicate
// keys included; numbers are doubles. A value owns its whole subtree; copies are deep.
class JsonValue {
 public:
  enum class Kind { null, boolean, number, string, array, object };
  struct Member;
  using Array = std::vector<JsonValue>;
  using Object = std::vector<Member>;

  JsonValue() = default;  // null
  JsonValue(std::nullptr_t) {}
  JsonValue(bool value) : payload_(value) {}
  JsonValue(double value) : payload_(value) {}
  JsonValue(int value) : payload_(static_cast<double>(value)) {}
  JsonValue(std::string value) : payload_(std::move(value)) {}
  JsonValue(const char* value) : payload_(std::string(value)) {}
  JsonValue(Array items) : payload_(std::move(items)) {}
  JsonValue(Object members) : payload_(std::move(members)) {}

  Kind kind() const { return static_cast<Kind>(payload_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_number() const { return kind() == Kind::number; }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }

  // Direct payload access; only for a value of that kind.
  bool boolean() const { return std::get<bool>(payload_); }
  double number() const { return std::get<double>(payload_); }
  const std::string& string() const { return std::get<std::string>(payload_); }
  const Array& array() const { return std::get<Array>(payload_); }
  Array& array() { return std::get<Array>(payload_); }
  const Object& object() const { return std::get<Object>(payload_); }
  Object& object() { return std::get<Object>(payload_); }

  // True only for the boolean true (the box's flags count as on only then).
  bool is_true() const { return is_bool() && boolean(); }

  // The value of the first member whose key has exactly these bytes; nothing when there is
  // none or this is not an object.
  const JsonValue* get(std::string_view key) const;
  JsonValue* get(std::string_view key);

  // A string trimmed of white space at both ends, when something is left.
  std::optional<std::string> as_text() const;
  // A number, or a string that holds one (trimmed; a leading "+", inf, infinity and nan
  // in any case are accepted there).
  std::optional<double> as_number() const;

  // On an object: replaces the value of the first member with this key in place, or
  // appends a new member at the end. On any other kind nothing changes.
  void set(std::string_view key, JsonValue value);

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> payload_;
};

struct JsonValue::Member {
  std::string key;
  JsonValue value;
  friend bool operator==(const Member& a, const Member& b) = default;
};

// Reads UTF-8 text (invalid bytes read as U+FFFD) into a value, or gives the reader's own
// short message ("a value was expected", ...). Callers show their own sentence instead.
Result<JsonValue> parse_json(std::string_view text);

// Writes a value as JSON text: ", " between members, ": " after keys, ",\r\n" between
// array items; numbers in their shortest plain form; NaN and infinities as null.
std::string to_json(const JsonValue& value);
void append_json(std::string& out, const JsonValue& value);

}  // namespace kestrin
