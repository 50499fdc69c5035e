/*
 * Turns a JsonValue tree into indented text. box_json starts append_value at depth 0, which calls
 * itself for nested values and uses append_string for keys and string values. They all append to
 * the same string.
 */
#include "box_json.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace kestrin {
namespace {

void append_string(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // The cast matters where char is signed: bytes of a UTF-8 character from 0x80 up would be
        // negative and get escaped, but must pass through unchanged.
        if (static_cast<unsigned char>(c) < 0x20) {
          constexpr char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[(c >> 4) & 0xF];
          out += kHex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The caller has already written the indent and the key; this writes the value without a line
// break after it.
void append_value(std::string& out, const JsonValue& value, int depth, bool as_float) {
  const std::string indent(static_cast<std::size_t>(depth + 1) * 2, ' ');
  const std::string closing_indent(static_cast<std::size_t>(depth) * 2, ' ');
  switch (value.kind()) {
    case JsonValue::Kind::null: out += "null"; break;
    case JsonValue::Kind::boolean: out += value.boolean() ? "true" : "false"; break;
    case JsonValue::Kind::number: {
      const double n = value.number();
      // JSON has no infinity or NaN, so these become null.
      out += std::isfinite(n) ? shortest_decimal(n) : "null";
      // With as_float, 4 is written as 4.0, while 2.5 already has its point.
      if (as_float && std::isfinite(n) && n == std::trunc(n)) out += ".0";
      break;
    }
    case JsonValue::Kind::string: append_string(out, value.string()); break;
    case JsonValue::Kind::array: {
      if (value.array().empty()) {
        out += "[]";
        break;
      }
      out += "[\n";
      for (std::size_t i = 0; i < value.array().size(); ++i) {
        out += indent;
        // An array under "bars" doesn't pass the float form on to its elements.
        append_value(out, value.array()[i], depth + 1, false);
        out += i + 1 < value.array().size() ? ",\n" : "\n";
      }
      out += closing_indent + "]";
      break;
    }
    case JsonValue::Kind::object: {
      if (value.object().empty()) {
        out += "{}";
        break;
      }
      std::vector<const JsonValue::Member*> members;
      for (const JsonValue::Member& member : value.object()) members.push_back(&member);
      // Sorting pointers leaves the caller's value untouched and copies no members. The stable
      // sort keeps members with equal keys in their given order.
      std::stable_sort(members.begin(), members.end(), [](auto* a, auto* b) { return a->key.view() < b->key.view(); });
      out += "{\n";
      for (std::size_t i = 0; i < members.size(); ++i) {
        out += indent;
        append_string(out, members[i]->key);
        out += ": ";
        append_value(out, members[i]->value, depth + 1, members[i]->key == "bars");
        out += i + 1 < members.size() ? ",\n" : "\n";
      }
      out += closing_indent + "}";
      break;
    }
  }
}

}  // namespace

std::string box_json(const JsonValue& value) {
  std::string out;
  append_value(out, value, 0, false);
  return out;
}

}  // namespace kestrin
