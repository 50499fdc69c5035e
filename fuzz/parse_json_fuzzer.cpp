// Whatever parse_json reads must write and read back equal: to_json then parse_json gives
// an equal value and the same text again. A failed read gives one of the reader's own
// messages, and every string it reads is valid UTF-8 (invalid bytes become U+FFFD).

#include <cmath>
#include <cstdint>
#include <string_view>

#include "base/unicode.h"
#include "fuzz_support.h"
#include "json/json.h"

namespace {

using kestrin::JsonValue;
using kestrin::fuzz::fault;
using kestrin::fuzz::require;

bool is_reader_message(std::string_view message) {
  static constexpr std::string_view kFixed[] = {
      "it is nested too deeply",
      "a value was expected",
      "a string has no closing quotation mark",
      "an unknown \\ code was found",
      "a \\u code is not four hex digits",
      "half of a character is missing",
      "a comma or ] was expected",
      "a name in quotation marks was expected",
      "a colon was expected",
      "a comma or } was expected",
      "there was more after the end",
  };
  for (std::string_view fixed : kFixed) {
    if (message == fixed) return true;
  }
  for (std::string_view literal :
       {"\"true\" was expected", "\"false\" was expected", "\"null\" was expected"}) {
    if (message == literal) return true;
  }
  // A number run between quotation marks: digits, + - . e E only.
  constexpr std::string_view kNotANumber = "\" is not a number";
  if (message.size() > kNotANumber.size() + 1 && message.front() == '"' &&
      message.ends_with(kNotANumber)) {
    const std::string_view run = message.substr(1, message.size() - 1 - kNotANumber.size());
    return run.find_first_not_of("0123456789+-.eE") == std::string_view::npos;
  }
  return false;
}

// Every string and name read is valid UTF-8, and no number is a NaN (which would never
// compare equal when read back).
void check_read(const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::number:
      require(!std::isnan(value.number()), "the reader made a NaN");
      break;
    case JsonValue::Kind::string:
      require(kestrin::is_valid_utf8(value.string()), "a string read is not valid UTF-8",
              value.string());
      break;
    case JsonValue::Kind::array:
      for (const JsonValue& item : value.array()) check_read(item);
      break;
    case JsonValue::Kind::object:
      for (const JsonValue::Member& member : value.object()) {
        require(kestrin::is_valid_utf8(member.key), "a name read is not valid UTF-8", member.key);
        check_read(member.value);
      }
      break;
    default:
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kestrin::Result<JsonValue> read = kestrin::parse_json(text);
  if (!read) {
    if (!is_reader_message(read.message()))
      fault("not one of the reader's messages", read.message());
    return 0;
  }

  check_read(*read);
  const JsonValue expected = kestrin::fuzz::as_written(*read);
  const std::string written = kestrin::to_json(*read);
  const kestrin::Result<JsonValue> back = kestrin::parse_json(written);
  if (!back) fault("the writer's text does not read back", back.message());
  if (!(*back == expected)) fault("the value read back differs", written);
  if (kestrin::to_json(*back) != written) fault("the text written again differs", written);
  return 0;
}
