// The reader: recursive descent over the UTF-8 text, decoding as it goes (invalid bytes
// read as U+FFFD), with one forward-only cursor.
//
// Everything that decides the result is a single byte (brackets, commas, quotation marks,
// digits), so the cursor only decodes a whole character where one can matter: inside
// strings and in white space outside ASCII. Plain runs of a string are found eight bytes
// at a time and copied in one piece into the document's arena. The values of an open
// container wait on a stack shared by all levels, as plain bytes, and move into the arena
// in one piece when it closes: nothing is built twice and nothing goes to the heap.

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "base/secret_text.h"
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

}  // namespace

class JsonReader {
 public:
  explicit JsonReader(std::string_view text)
      : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}
  JsonReader(const JsonReader&) = delete;
  JsonReader& operator=(const JsonReader&) = delete;
  ~JsonReader() {
    // An escaped string may have been a secret, and so may the texts kept in an arena
    // nothing was handed over (a failure, or a lone string given bytes of its own).
    wipe_bytes(scratch_.data(), scratch_.capacity());
    if (arena_) {
      arena_->wipe_when_freed();
      arena_->drop();
    }
  }

  Result<JsonValue> read_document() {
    // Any number of byte-order marks may lead.
    while (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    const Image root = read_value(0);
    if (failed_) return Message{std::move(error_)};
    skip_white_space();
    if (p_ != end_) return Message{"there was more after the end"};
    // Nothing holds an arena for a lone string: it gets bytes of its own.
    if (root.kind == Kind::string) return JsonValue(JsonValue(root).text());
    if (containers_ != 0) {
      // Each container holds the arena twice: through its value and its items' allocator.
      std::exchange(arena_, nullptr)->adopt_tree(2 * containers_);
    }
    return JsonValue(root);
  }

 private:
  using Image = JsonValue::Fields;
  using Kind = JsonValue::Kind;
  using Member = JsonValue::Member;
  using Array = JsonValue::Array;
  using Object = JsonValue::Object;

  static Image scalar(double number) {
    Image image{};
    image.payload.number = number;
    image.kind = Kind::number;
    return image;
  }
  static Image scalar(bool boolean) {
    Image image{};
    image.payload.boolean = boolean;
    image.kind = Kind::boolean;
    return image;
  }

  // Records the first failure; the reading then unwinds without looking at anything else.
  Image fail(std::string message) {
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

  JsonArena& arena() {
    // About the text's size to begin with, which a box's answer in its usual layout fills
    // about once.
    if (!arena_) arena_ = JsonArena::make(static_cast<std::size_t>(end_ - begin_));
    return *arena_;
  }

  Image read_value(int depth) {
    if (depth > kDeepestLevel) return fail("it is nested too deeply");
    skip_white_space();
    if (p_ == end_) return fail("a value was expected");
    switch (*p_) {
      case '"': {
        ++p_;
        const std::string_view string = read_string();
        if (string.size() <= JsonValue::kLocalRoom) {
          return JsonValue::local_or_view(string.data(), string.size());
        }
        return JsonValue::local_or_view(keep(string), string.size());
      }
      case '[':
        ++p_;
        return read_array(depth);
      case '{':
        ++p_;
        return read_object(depth);
      case 't':
        return read_literal("true", scalar(true));
      case 'f':
        return read_literal("false", scalar(false));
      case 'n':
        return read_literal("null", Image{});
      case '-':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return read_number();
      default:
        return fail("a value was expected");
    }
  }

  Image read_literal(std::string_view word, Image value) {
    for (char expected : word) {
      if (!take(expected)) return fail("\"" + std::string(word) + "\" was expected");
    }
    return value;
  }

  Image read_number() {
    const char* start = p_;
    while (p_ != end_ && is_number_character(*p_)) ++p_;
    const std::string_view run(start, static_cast<std::size_t>(p_ - start));
    if (const std::optional<double> quick = quick_decimal(run)) return scalar(*quick);
    const std::optional<double> value = read_decimal(run, DecimalForm::strict);
    if (!value) return fail("\"" + std::string(run) + "\" is not a number");
    return scalar(*value);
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

  // Long texts are kept in the arena.
  const char* keep(std::string_view text) {
    char* const place = arena().take_text(text.size());
    std::memcpy(place, text.data(), text.size());
    return place;
  }

  // The opening quotation mark is already consumed. Most strings are one plain run up to
  // the closing quotation mark, given as it is in the text; the others are decoded by
  // read_escaped_string into the scratch buffer (valid until the next string).
  std::string_view read_string() {
    const char* const start = p_;
    p_ = plain_run_end(p_, end_);
    if (p_ != end_ && *p_ == '"') return {start, static_cast<std::size_t>(p_++ - start)};
    scratch_.clear();
    read_escaped_string(start, scratch_);
    return scratch_;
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
        case '"':
          out.push_back('"');
          break;
        case '\\':
          out.push_back('\\');
          break;
        case '/':
          out.push_back('/');
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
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

  // A container in the arena holding the last `count` entries of the stack, which are
  // taken off it.
  template <class Items, class Entry>
  Image close(std::vector<Entry>& stack, std::size_t base, Kind kind) {
    Image image{{}, 0, 0, 0, kind};
    const std::size_t count = stack.size() - base;
    if (count == 0) return image;  // an empty container has no items to keep
    JsonArena& arena = this->arena();
    using Allocator = typename Items::allocator_type;
    Items* const items =
        ::new (arena.take(sizeof(Items))) Items(Allocator(&arena, typename Allocator::Counted{}));
    ++containers_;
    items->reserve(count);
    for (std::size_t i = base; i < stack.size(); ++i) items->emplace_back(stack[i]);
    stack.resize(base);
    if constexpr (std::is_same_v<Items, Array>) {
      image.payload.array = items;
    } else {
      image.payload.object = items;
    }
    JsonValue::set_arena(image, &arena);
    return image;
  }

  // The "[" is already consumed.
  Image read_array(int depth) {
    skip_white_space();
    const std::size_t base = items_.size();
    if (!take(']')) {
      for (;;) {
        const Image item = read_value(depth + 1);
        if (failed_) return {};
        items_.push_back(item);
        skip_white_space();
        if (take(']')) break;
        if (!take(',')) return fail("a comma or ] was expected");
      }
    }
    return close<Array>(items_, base, Kind::array);
  }

  // The "{" is already consumed.
  Image read_object(int depth) {
    skip_white_space();
    const std::size_t base = members_.size();
    if (!take('}')) {
      for (;;) {
        skip_white_space();
        if (!take('"')) return fail("a name in quotation marks was expected");
        const std::string_view key = read_string();
        if (failed_) return {};
        Member::Image member{};
        member.key = JsonText::local_or_view(
            key.size() <= JsonText::kLocalRoom ? key.data() : keep(key), key.size());
        skip_white_space();
        if (!take(':')) return fail("a colon was expected");
        member.value = read_value(depth + 1);
        if (failed_) return {};
        members_.push_back(member);
        skip_white_space();
        if (take('}')) break;
        if (!take(',')) return fail("a comma or } was expected");
      }
    }
    return close<Object>(members_, base, Kind::object);
  }

  const char* const begin_;
  const char* p_;
  const char* const end_;
  bool failed_ = false;
  std::string error_;
  // The document's arena until it is handed over, and how many containers were made in it.
  JsonArena* arena_ = nullptr;
  std::size_t containers_ = 0;
  // The values and members of the open containers, innermost last.
  std::vector<Image> items_;
  std::vector<Member::Image> members_;
  std::string scratch_;  // an escaped string while it is decoded
};

Result<JsonValue> parse_json(std::string_view text) { return JsonReader(text).read_document(); }

}  // namespace kestrin
