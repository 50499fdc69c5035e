// The reader: recursive descent over the UTF-8 text, decoding as it goes (invalid bytes
// read as U+FFFD), with one forward-only cursor.
//
// Everything that decides the result is a single byte (brackets, commas, quotation marks,
// digits), so the cursor only decodes a whole character where one can matter: inside
// strings and in white space outside ASCII. Plain runs of a string are found eight bytes
// at a time and copied in one piece, and the values of a container are built where they
// stay until the container is complete: the reader's time goes mostly into the heap blocks
// of the tree.

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "base/unicode.h"
#include "json/json.h"
#include "json/number.h"

namespace kestrin {
namespace {

constexpr int kDeepestLevel = 100;  // 101 nested containers are the most that read

// Each byte of a 64-bit word set to b.
constexpr std::uint64_t repeated(unsigned char b) { return 0x0101010101010101ull * b; }

// Reads eight bytes as one little-endian word (only used where that is the native order).
std::uint64_t load8(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

// The high bit of each byte of `word` that is zero; bits above the lowest one may be wrong,
// which is all the callers look at.
constexpr std::uint64_t zero_bytes(std::uint64_t word) {
  return (word - repeated(0x01)) & ~word & repeated(0x80);
}

// The high bit of each byte of `word` that is not zero, exactly.
constexpr std::uint64_t nonzero_bytes(std::uint64_t word) {
  return (((word & repeated(0x7F)) + repeated(0x7F)) | word) & repeated(0x80);
}

// The first byte from p on that ends a plain string run: a quotation mark, a backslash or
// a byte outside ASCII; `end` when there is none.
const char* plain_run_end(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      const std::uint64_t word = load8(p);
      const std::uint64_t stops = zero_bytes(word ^ repeated('"')) |
                                  zero_bytes(word ^ repeated('\\')) | (word & repeated(0x80));
      if (stops) return p + std::countr_zero(stops) / 8;
      p += 8;
    }
  }
  while (p < end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) < 0x80) ++p;
  return p;
}

// The length of the well-formed UTF-8 character at p (2 to 4 bytes, the lead byte being
// outside ASCII), or 0 when the bytes there are not one; the same rules as next_code_point.
std::size_t utf8_length(const char* p, const char* end) {
  const auto byte = [&](std::ptrdiff_t i) { return static_cast<unsigned char>(p[i]); };
  const auto continues = [&](std::ptrdiff_t i, unsigned char lo, unsigned char hi) {
    return i < end - p && byte(i) >= lo && byte(i) <= hi;
  };
  const unsigned char lead = byte(0);
  if (lead >= 0xC2 && lead <= 0xDF) return continues(1, 0x80, 0xBF) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char lo = lead == 0xE0 ? 0xA0 : 0x80, hi = lead == 0xED ? 0x9F : 0xBF;
    return continues(1, lo, hi) && continues(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char lo = lead == 0xF0 ? 0x90 : 0x80, hi = lead == 0xF4 ? 0x8F : 0xBF;
    return continues(1, lo, hi) && continues(2, 0x80, 0xBF) && continues(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_number_character(char c) {
  return is_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

// Up to 19 digits and a power of ten within 22 give the correctly rounded double with one
// multiplication or division of two exact doubles; anything else goes to read_decimal.
// That needs arithmetic in plain double precision (no x87 extended precision).
static_assert(FLT_EVAL_METHOD == 0);
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::uint64_t kExactIntegers = std::uint64_t{1} << 53;

// The value of a number run of the usual short form, or nothing to leave it to the full
// conversion (which also refuses what is not a number).
std::optional<double> quick_decimal(std::string_view run) {
  const char* p = run.data();
  const char* const end = p + run.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  std::uint64_t digits = 0;
  int count = 0, scale = 0;
  for (; p < end && is_digit(*p); ++p, ++count) {
    digits = digits * 10 + static_cast<unsigned>(*p - '0');
  }
  if (p < end && *p == '.') {
    for (++p; p < end && is_digit(*p); ++p, ++count, --scale) {
      digits = digits * 10 + static_cast<unsigned>(*p - '0');
    }
  }
  if (count == 0 || count > 19) return std::nullopt;
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    const bool exponent_negative = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+')) ++p;
    int exponent = 0, exponent_digits = 0;
    for (; p < end && is_digit(*p) && exponent_digits < 4; ++p, ++exponent_digits) {
      exponent = exponent * 10 + (*p - '0');
    }
    if (exponent_digits == 0) return std::nullopt;
    scale += exponent_negative ? -exponent : exponent;
  }
  if (p != end || digits > kExactIntegers || scale < -22 || scale > 22) return std::nullopt;
  double value = static_cast<double>(digits);
  value = scale < 0 ? value / kExactPowersOfTen[-scale] : value * kExactPowersOfTen[scale];
  return negative ? -value : value;
}

// The items or members of one container while it is read. The first few are built in place
// on the C++ stack (about 1.4 KB a level, some 140 KB at the deepest nesting), the rest on
// the reader's shared scratch stack; at the end all move into a vector of exactly their
// number, cut from the document's arena, so no container keeps spare capacity.
template <class T, std::size_t kLocal>
class Collector {
 public:
  explicit Collector(std::vector<T>& spill) : spill_(spill), base_(spill.size()) {}
  Collector(const Collector&) = delete;
  Collector& operator=(const Collector&) = delete;
  ~Collector() {
    std::destroy(local(), local() + count_);
    spill_.erase(spill_.begin() + static_cast<std::ptrdiff_t>(base_), spill_.end());
  }

  // Where to build the next element in place, or nothing when the room on the C++ stack is
  // full and it goes to spill() instead. (Spelled out at the call, not hidden behind a
  // callback, so that the compiler inlines all of it.)
  T* next_place() { return count_ < kLocal ? local() + count_ : nullptr; }
  void placed() { ++count_; }
  void spill(T&& element) {
    if (spill_.capacity() == 0) spill_.reserve(64);  // a long list: grow it once for many
    spill_.push_back(std::move(element));
  }

  std::vector<T, JsonAllocator<T>> take_all(const JsonAllocator<T>& allocator) {
    std::vector<T, JsonAllocator<T>> all(allocator);
    const auto spilled = spill_.begin() + static_cast<std::ptrdiff_t>(base_);
    all.reserve(count_ + static_cast<std::size_t>(spill_.end() - spilled));
    all.insert(all.end(), std::make_move_iterator(local()),
               std::make_move_iterator(local() + count_));
    all.insert(all.end(), std::make_move_iterator(spilled), std::make_move_iterator(spill_.end()));
    return all;
  }

 private:
  T* local() { return std::launder(reinterpret_cast<T*>(storage_)); }

  std::vector<T>& spill_;
  const std::size_t base_;
  std::size_t count_ = 0;
  alignas(T) unsigned char storage_[kLocal * sizeof(T)];
};

class Reader {
 public:
  explicit Reader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

  Result<JsonValue> read_document() {
    // Any number of byte-order marks may lead.
    while (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    JsonValue value = read_value(0);
    if (failed_) return Message{std::move(error_)};
    skip_white_space();
    if (p_ != end_) return Message{"there was more after the end"};
    return value;
  }

 private:
  // Records the first failure; the reading then unwinds without looking at anything else.
  JsonValue fail(std::string message) {
    error_ = std::move(message);
    failed_ = true;
    return {};
  }

  // True and past it when the byte under the cursor is c.
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  void skip_white_space() {
    while (p_ != end_) {
      const unsigned char b = static_cast<unsigned char>(*p_);
      if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
        ++p_;
        skip_blanks();
      } else if (b < 0x80) {
        return;
      } else {
        std::size_t next = static_cast<std::size_t>(p_ - begin_);
        if (!is_white_space(next_code_point(text(), next))) return;
        p_ = begin_ + next;
      }
    }
  }

  // Indentation: a line break, then blanks eight at a time.
  void skip_blanks() {
    if constexpr (std::endian::native == std::endian::little) {
      while (end_ - p_ >= 8) {
        if (const std::uint64_t others = nonzero_bytes(load8(p_) ^ repeated(' '))) {
          p_ += std::countr_zero(others) / 8;
          return;
        }
        p_ += 8;
      }
    }
  }

  std::string_view text() const { return {begin_, static_cast<std::size_t>(end_ - begin_)}; }

  JsonValue read_value(int depth) {
    if (depth > kDeepestLevel) return fail("it is nested too deeply");
    skip_white_space();
    if (p_ == end_) return fail("a value was expected");
    switch (*p_) {
      case '"': {
        ++p_;
        JsonValue string(read_string());
        if (failed_) return {};
        return string;
      }
      case '[':
        ++p_;
        return read_array(depth);
      case '{':
        ++p_;
        return read_object(depth);
      case 't':
        return read_literal("true", true);
      case 'f':
        return read_literal("false", false);
      case 'n':
        return read_literal("null", nullptr);
      case '-':
      case '0': case '1': case '2': case '3': case '4':
      case '5': case '6': case '7': case '8': case '9':
        return read_number();
      default:
        return fail("a value was expected");
    }
  }

  JsonValue read_literal(std::string_view word, JsonValue value) {
    for (char expected : word) {
      if (!take(expected)) return fail("\"" + std::string(word) + "\" was expected");
    }
    return value;
  }

  JsonValue read_number() {
    const char* start = p_;
    while (p_ != end_ && is_number_character(*p_)) ++p_;
    const std::string_view run(start, static_cast<std::size_t>(p_ - start));
    if (const std::optional<double> quick = quick_decimal(run)) return JsonValue(*quick);
    const std::optional<double> value = read_decimal(run, DecimalForm::strict);
    if (!value) return fail("\"" + std::string(run) + "\" is not a number");
    return JsonValue(*value);
  }

  static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // Four hex digits after "\u".
  bool read_hex4(char32_t& code) {
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = p_ != end_ ? hex_digit(*p_) : -1;
      if (digit < 0) {
        fail("a \\u code is not four hex digits");
        return false;
      }
      code = code * 16 + static_cast<char32_t>(digit);
      ++p_;
    }
    return true;
  }

  // The opening quotation mark is already consumed. Most strings are one plain run up to
  // the closing quotation mark; the others go through read_escaped_string.
  std::string read_string() {
    const char* const start = p_;
    p_ = plain_run_end(p_, end_);
    if (p_ != end_ && *p_ == '"') {
      const char* const stop = p_++;
      return std::string(start, stop);
    }
    std::string out;
    read_escaped_string(start, out);
    return out;
  }

  // Runs of plain characters, well-formed UTF-8 included, are copied whole; escapes and
  // invalid bytes end a run. The cursor is somewhere in the run that began at `run`.
  void read_escaped_string(const char* run, std::string& out) {
    for (;;) {
      p_ = plain_run_end(p_, end_);
      if (p_ == end_) {
        fail("a string has no closing quotation mark");
        return;
      }
      if (*p_ == '"') {
        out.append(run, p_);
        ++p_;
        return;
      }
      if (*p_ != '\\') {
        if (const std::size_t length = utf8_length(p_, end_)) {
          p_ += length;
          continue;
        }
        out.append(run, p_);
        std::size_t next = static_cast<std::size_t>(p_ - begin_);
        next_code_point(text(), next);  // steps over the maximal invalid subpart
        p_ = begin_ + next;
        append_utf8(out, kReplacementCharacter);
        run = p_;
        continue;
      }
      out.append(run, p_);
      ++p_;
      if (p_ == end_) {
        fail("an unknown \\ code was found");
        return;
      }
      switch (*p_++) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t code = 0;
          if (!read_hex4(code)) return;
          if (code >= 0xD800 && code <= 0xDBFF) {
            // The second half must follow as another \u code; only its low ten bits count.
            if (!take('\\') || !take('u')) {
              fail("half of a character is missing");
              return;
            }
            char32_t second = 0;
            if (!read_hex4(second)) return;
            code = 0x10000 + ((code - 0xD800) << 10) + (second & 0x3FF);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = kReplacementCharacter;
          }
          append_utf8(out, code);
          break;
        }
        default:
          fail("an unknown \\ code was found");
          return;
      }
      run = p_;
    }
  }

  // The "[" is already consumed.
  JsonValue read_array(int depth) {
    skip_white_space();
    if (take(']')) return JsonValue(JsonValue::Array{});
    Collector<JsonValue, 8> items(items_);
    for (;;) {
      if (JsonValue* place = items.next_place()) {
        ::new (static_cast<void*>(place)) JsonValue(read_value(depth + 1));
        items.placed();
      } else {
        items.spill(read_value(depth + 1));
      }
      if (failed_) return {};
      skip_white_space();
      if (take(']')) break;
      if (!take(',')) return fail("a comma or ] was expected");
    }
    return JsonValue(items.take_all(arena_for<JsonValue>()));
  }

  // The "{" is already consumed.
  JsonValue read_object(int depth) {
    skip_white_space();
    if (take('}')) return JsonValue(JsonValue::Object{});
    Collector<JsonValue::Member, 16> members(members_);
    for (;;) {
      skip_white_space();
      if (!take('"')) return fail("a name in quotation marks was expected");
      std::string key = read_string();
      if (failed_) return {};
      skip_white_space();
      if (!take(':')) return fail("a colon was expected");
      if (JsonValue::Member* place = members.next_place()) {
        ::new (static_cast<void*>(place)) JsonValue::Member{std::move(key), read_value(depth + 1)};
        members.placed();
      } else {
        members.spill({std::move(key), read_value(depth + 1)});
      }
      if (failed_) return {};
      skip_white_space();
      if (take('}')) break;
      if (!take(',')) return fail("a comma or } was expected");
    }
    return JsonValue(members.take_all(arena_for<JsonValue::Member>()));
  }

  // The document's arena, made at its first container: about the text's size to begin
  // with, which a box's answer in its usual layout fills about once.
  template <class T>
  const JsonAllocator<T>& arena_for() {
    if (!items_arena_.arena()) {
      JsonArena* const arena = JsonArena::make(static_cast<std::size_t>(end_ - begin_));
      items_arena_ = JsonAllocator<JsonValue>(arena);
      members_arena_ = JsonAllocator<JsonValue::Member>(arena);
    }
    if constexpr (std::is_same_v<T, JsonValue>) {
      return items_arena_;
    } else {
      return members_arena_;
    }
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  bool failed_ = false;
  // The reader's own holds on the arena, given up when it is done.
  JsonAllocator<JsonValue> items_arena_;
  JsonAllocator<JsonValue::Member> members_arena_;
  std::string error_;
  // Where containers longer than their room on the C++ stack keep the rest while read.
  std::vector<JsonValue> items_;
  std::vector<JsonValue::Member> members_;
};

}  // namespace

Result<JsonValue> parse_json(std::string_view text) { return Reader(text).read_document(); }

}  // namespace kestrin
