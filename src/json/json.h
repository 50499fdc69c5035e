#pragma once
// The JSON values the box answers with and the program sends, its reader and its writer.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/arena.h"

namespace kestrin {

// One JSON value of six kinds. Objects keep their members in document order, duplicate
// keys included; numbers are doubles. A value owns its whole subtree; copies are deep (and
// on the heap). The containers of a read document come from its arena (json/arena.h).
class JsonValue {
 public:
  enum class Kind { null, boolean, number, string, array, object };
  struct Member;
  using Array = std::vector<JsonValue, JsonAllocator<JsonValue>>;
  using Object = std::vector<Member, JsonAllocator<Member>>;

  JsonValue() noexcept {}  // null
  JsonValue(std::nullptr_t) noexcept {}
  JsonValue(bool value) noexcept : kind_(Kind::boolean), boolean_(value) {}
  JsonValue(double value) noexcept : kind_(Kind::number), number_(value) {}
  JsonValue(int value) noexcept : kind_(Kind::number), number_(static_cast<double>(value)) {}
  JsonValue(std::string value) noexcept : kind_(Kind::string), string_(std::move(value)) {}
  JsonValue(const char* value) : kind_(Kind::string), string_(value) {}
  JsonValue(Array items) noexcept : kind_(Kind::array), array_(std::move(items)) {}
  JsonValue(Object members) noexcept;
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept { take_over(other); }
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue() { destroy(); }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_number() const { return kind() == Kind::number; }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }

  // Direct payload access; only for a value of that kind (std::bad_variant_access
  // otherwise).
  bool boolean() const { return expect(Kind::boolean).boolean_; }
  double number() const { return expect(Kind::number).number_; }
  const std::string& string() const { return expect(Kind::string).string_; }
  const Array& array() const { return expect(Kind::array).array_; }
  Array& array() { return expect(Kind::array).array_; }
  const Object& object() const { return expect(Kind::object).object_; }
  Object& object() { return expect(Kind::object).object_; }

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
  // A tagged union rather than std::variant: the reader moves every value it builds a few
  // times, and a switch the compiler can inline is much cheaper there than the variant's
  // visitation tables.
  const JsonValue& expect(Kind kind) const {
    if (kind_ != kind) throw std::bad_variant_access();
    return *this;
  }
  JsonValue& expect(Kind kind) {
    if (kind_ != kind) throw std::bad_variant_access();
    return *this;
  }
  void take_over(JsonValue& other) noexcept;  // move-constructs from other, keeping its kind
  void destroy() noexcept;

  Kind kind_ = Kind::null;
  union {
    bool boolean_;
    double number_;
    std::string string_;
    Array array_;
    Object object_;
  };
};

struct JsonValue::Member {
  std::string key;
  JsonValue value;
  friend bool operator==(const Member& a, const Member& b) = default;
};

inline JsonValue::JsonValue(Object members) noexcept
    : kind_(Kind::object), object_(std::move(members)) {}

inline void JsonValue::take_over(JsonValue& other) noexcept {
  kind_ = other.kind_;
  switch (kind_) {
    case Kind::null: break;
    case Kind::boolean: boolean_ = other.boolean_; break;
    case Kind::number: number_ = other.number_; break;
    case Kind::string: std::construct_at(&string_, std::move(other.string_)); break;
    case Kind::array: std::construct_at(&array_, std::move(other.array_)); break;
    case Kind::object: std::construct_at(&object_, std::move(other.object_)); break;
  }
}

inline void JsonValue::destroy() noexcept {
  switch (kind_) {
    case Kind::null:
    case Kind::boolean:
    case Kind::number: break;
    case Kind::string: std::destroy_at(&string_); break;
    case Kind::array: std::destroy_at(&array_); break;
    case Kind::object: std::destroy_at(&object_); break;
  }
}

inline JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  // Through a temporary: `other` may live inside this value (a member taking its parent's
  // place).
  if (this != &other) {
    JsonValue moved(std::move(other));
    destroy();
    take_over(moved);
  }
  return *this;
}

// Reads UTF-8 text (invalid bytes read as U+FFFD) into a value, or gives the reader's own
// short message ("a value was expected", ...). Callers show their own sentence instead.
Result<JsonValue> parse_json(std::string_view text);

// Writes a value as JSON text: ", " between members, ": " after keys, ",\r\n" between
// array items; numbers in their shortest plain form; NaN and infinities as null.
std::string to_json(const JsonValue& value);
void append_json(std::string& out, const JsonValue& value);
// The text as a JSON string, quotes and escapes included, without a JsonValue of its own.
void append_json_string(std::string& out, std::string_view text);

}  // namespace kestrin
