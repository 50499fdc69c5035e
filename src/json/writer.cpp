#include <algorithm>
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

// Writes into the string's own buffer: room is made ahead for each piece and the string is
// cut to what was written at the end, so that each piece is a plain copy without the
// string's bookkeeping per append.
class Output {
 public:
  explicit Output(std::string& out) : out_(out), start_(out.size()), used_(out.size()) {}
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output() { out_.resize(used_); }

  // Where to write up to n more bytes; end() then gives how many were.
  char* room(std::size_t n) {
    if (out_.size() - used_ < n) [[unlikely]]
      grow(n);
    return out_.data() + used_;
  }
  void end(const char* written_to) { used_ = static_cast<std::size_t>(written_to - out_.data()); }

  void put(char c) { *room(1) = c, ++used_; }
  void put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
  }

 private:
  // The capacity doubles when it runs out; the room made ahead (resize fills it) grows with
  // what this output has written, so that a little appended to a long text costs little.
  // What fits the capacity never moves the text (a secret's text is sized beforehand).
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t needed = used_ + n;
    const std::size_t ahead = std::max<std::size_t>(used_ - start_, 64);
    if (out_.capacity() < needed) out_.reserve(std::max(out_.capacity() * 2, needed + ahead));
    out_.resize(std::min(needed + ahead, out_.capacity()));
  }

  std::string& out_;
  const std::size_t start_;
  std::size_t used_;
};

void append_string(Output& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  const char* p = text.data();
  const char* const end = p + text.size();
  // Room for the usual case, nothing to escape; each escape makes its own.
  char* o = out.room(text.size() + 2);
  *o++ = '"';
  while (p < end) {
    const char* const run = p;
    p = plain_run_end(p, end);
    // The solidus, U+007F and all non-ASCII stay as they are.
    std::memcpy(o, run, static_cast<std::size_t>(p - run));
    o += p - run;
    if (p == end) break;
    out.end(o);
    o = out.room(6 + static_cast<std::size_t>(end - p) + 1);
    const unsigned char c = static_cast<unsigned char>(*p++);
    switch (c) {
      case '"':
        o = std::copy_n("\\\"", 2, o);
        break;
      case '\\':
        o = std::copy_n("\\\\", 2, o);
        break;
      case '\t':
        o = std::copy_n("\\t", 2, o);
        break;
      case '\n':
        o = std::copy_n("\\n", 2, o);
        break;
      case '\r':
        o = std::copy_n("\\r", 2, o);
        break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
        o = std::copy_n(escape, sizeof escape, o);
      }
    }
  }
  *o++ = '"';
  out.end(o);
}

// The shortest text that reads back as the same double, in plain notation: what
// shortest_decimal gives, without a string of its own for each number.
void append_number(Output& out, double value) {
  out.end(put_shortest_decimal(out.room(kShortestDecimalRoom), value));
}

void append_value(Output& out, const JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::null:
      out.put("null");
      break;
    case JsonValue::Kind::boolean:
      out.put(value.boolean() ? "true" : "false");
      break;
    case JsonValue::Kind::number:
      if (std::isfinite(value.number())) {
        append_number(out, value.number());
      } else {
        out.put("null");
      }
      break;
    case JsonValue::Kind::string:
      append_string(out, value.string());
      break;
    case JsonValue::Kind::array: {
      out.put('[');
      bool first = true;
      for (const JsonValue& item : value.array()) {
        if (!first) out.put(",\r\n");
        first = false;
        append_value(out, item);
      }
      out.put(']');
      break;
    }
    case JsonValue::Kind::object: {
      out.put('{');
      bool first = true;
      for (const JsonValue::Member& member : value.object()) {
        if (!first) out.put(", ");
        first = false;
        append_string(out, member.key);
        out.put(": ");
        append_value(out, member.value);
      }
      out.put('}');
      break;
    }
  }
}

}  // namespace

void append_json(std::string& out, const JsonValue& value) {
  Output output(out);
  append_value(output, value);
}

void append_json_string(std::string& out, std::string_view text) {
  Output output(out);
  append_string(output, text);
}

std::string to_json(const JsonValue& value) {
  std::string out;
  append_json(out, value);
  return out;
}

}  // namespace kestrin
