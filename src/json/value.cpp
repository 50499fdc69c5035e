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

bool operator==(const JsonValue& a, const JsonValue& b) { return a.payload_ == b.payload_; }

}  // namespace kestrin
