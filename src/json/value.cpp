#include <cmath>

#include "base/unicode.h"
#include "json/json.h"
#include "json/number.h"

namespace kestrin {

const JsonValue* JsonValue::get(std::string_view key) const {
  if (!is_object()) return nullptr;
  for (const Member& member : object()) {
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

JsonValue* JsonValue::get(std::string_view key) {
  return const_cast<JsonValue*>(std::as_const(*this).get(key));
}

std::optional<std::string> JsonValue::as_text() const {
  if (!is_string()) return std::nullopt;
  const std::string_view trimmed = trim(string());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::optional<double> JsonValue::as_number() const {
  if (is_number()) return number();
  if (is_string()) return read_decimal(trim(string()), DecimalForm::lenient);
  return std::nullopt;
}

void JsonValue::set(std::string_view key, JsonValue value) {
  if (!is_object()) return;
  if (JsonValue* existing = get(key)) {
    *existing = std::move(value);
  } else {
    object().push_back(Member{std::string(key), std::move(value)});
  }
}

JsonValue::JsonValue(const JsonValue& other) : kind_(other.kind_) {
  switch (kind_) {
    case Kind::null: break;
    case Kind::boolean: boolean_ = other.boolean_; break;
    case Kind::number: number_ = other.number_; break;
    case Kind::string: std::construct_at(&string_, other.string_); break;
    case Kind::array: std::construct_at(&array_, other.array_); break;
    case Kind::object: std::construct_at(&object_, other.object_); break;
  }
}

JsonValue& JsonValue::operator=(const JsonValue& other) {
  if (this != &other) *this = JsonValue(other);  // copy first: `other` may live inside this
  return *this;
}

bool operator==(const JsonValue& a, const JsonValue& b) {
  if (a.kind_ != b.kind_) return false;
  switch (a.kind_) {
    case JsonValue::Kind::null: return true;
    case JsonValue::Kind::boolean: return a.boolean_ == b.boolean_;
    case JsonValue::Kind::number: return a.number_ == b.number_;
    case JsonValue::Kind::string: return a.string_ == b.string_;
    case JsonValue::Kind::array: return a.array_ == b.array_;
    case JsonValue::Kind::object: return a.object_ == b.object_;
  }
  return false;
}

}  // namespace kestrin
