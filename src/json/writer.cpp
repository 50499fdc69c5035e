#include <cmath>

#include "base/text.h"
#include "json/json.h"

namespace kestrin {
namespace {

void append_string(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      default:
        if (c < 0x20) {
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(ch);  // the solidus, U+007F and all non-ASCII stay as they are
        }
    }
  }
  out.push_back('"');
}

}  // namespace

void append_json(std::string& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::null:
      out.append("null");
      break;
    case JsonValue::Kind::boolean:
      out.append(value.boolean() ? "true" : "false");
      break;
    case JsonValue::Kind::number:
      out.append(std::isfinite(value.number()) ? shortest_decimal(value.number()) : "null");
      break;
    case JsonValue::Kind::string:
      append_string(out, value.string());
      break;
    case JsonValue::Kind::array: {
      out.push_back('[');
      bool first = true;
      for (const JsonValue& item : value.array()) {
        if (!first) out.append(",\r\n");
        first = false;
        append_json(out, item);
      }
      out.push_back(']');
      break;
    }
    case JsonValue::Kind::object: {
      out.push_back('{');
      bool first = true;
      for (const JsonValue::Member& member : value.object()) {
        if (!first) out.append(", ");
        first = false;
        append_string(out, member.key);
        out.append(": ");
        append_json(out, member.value);
      }
      out.push_back('}');
      break;
    }
  }
}

std::string to_json(const JsonValue& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace kestrin
