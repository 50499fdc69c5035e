#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "json/json.h"

namespace kestrin {
namespace {

constexpr std::uint64_t repeated(unsigned char b) { return 0x0101010101010101ull * b; }

// The high bit of the first byte of `word` (in memory order, little-endian) that needs an
// escape: a quotation mark, a backslash or a control character; bits above it may be wrong.
constexpr std::uint64_t escape_bytes(std::uint64_t word) {
  const auto zero_bytes = [](std::uint64_t w) {
    return (w - repeated(0x01)) & ~w & repeated(0x80);
  };
  const std::uint64_t below_blank = (word - repeated(0x20)) & ~word & repeated(0x80);
  return zero_bytes(word ^ repeated('"')) | zero_bytes(word ^ repeated('\\')) | below_blank;
}

bool needs_escape(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// Where the run of characters that are written as they are ends.
const char* plain_run_end(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      if (const std::uint64_t stops = escape_bytes(word)) return p + std::countr_zero(stops) / 8;
      p += 8;
    }
  }
  while (p < end && !needs_escape(static_cast<unsigned char>(*p))) ++p;
  return p;
}

void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const char* const run = p;
    p = plain_run_end(p, end);
    // The solidus, U+007F and all non-ASCII stay as they are.
    out.append(run, static_cast<std::size_t>(p - run));
    if (p == end) break;
    const unsigned char c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        out.append(escape, sizeof escape);
      }
    }
  }
  out.push_back('"');
}

// The shortest text that reads back as the same double, in plain notation: what
// shortest_decimal gives, without a string of its own for each number.
void append_number(std::string& out, double value) {
  std::array<char, kShortestDecimalRoom> buffer;
  out.append(buffer.data(), put_shortest_decimal(buffer.data(), value));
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
      if (std::isfinite(value.number())) {
        append_number(out, value.number());
      } else {
        out.append("null");
      }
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

void append_json_string(std::string& out, std::string_view text) { append_string(out, text); }

std::string to_json(const JsonValue& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace kestrin
