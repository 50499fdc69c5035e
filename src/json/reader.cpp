// The reader: recursive descent over the UTF-8 text, decoding as it goes (invalid bytes
// read as U+FFFD), with one forward-only cursor.

#include "base/unicode.h"
#include "json/json.h"
#include "json/number.h"

namespace kestrin {
namespace {

constexpr int kDeepestLevel = 100;  // 101 nested containers are the most that read
constexpr char32_t kEnd = 0xFFFFFFFF;

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  Result<JsonValue> read_document() {
    // Any number of byte-order marks may lead.
    while (text_.substr(pos_, 3) == "\xEF\xBB\xBF") pos_ += 3;
    JsonValue value;
    if (!read_value(0, value)) return Message{error_};
    skip_white_space();
    if (pos_ < text_.size()) return Message{"there was more after the end"};
    return value;
  }

 private:
  // The character under the cursor, without moving; kEnd at the end of the text.
  char32_t peek(std::size_t* next = nullptr) const {
    if (pos_ >= text_.size()) return kEnd;
    std::size_t after = pos_;
    const char32_t c = next_code_point(text_, after);
    if (next) *next = after;
    return c;
  }
  char32_t take() {
    std::size_t next = pos_;
    const char32_t c = peek(&next);
    pos_ = next;
    return c;
  }

  void skip_white_space() {
    while (pos_ < text_.size()) {
      const unsigned char b = static_cast<unsigned char>(text_[pos_]);
      if (b == ' ' || (b >= 0x09 && b <= 0x0D)) {
        ++pos_;
      } else if (b < 0x80) {
        return;
      } else {
        std::size_t next = pos_;
        if (!is_white_space(next_code_point(text_, next))) return;
        pos_ = next;
      }
    }
  }

  bool fail(std::string message) {
    error_ = std::move(message);
    return false;
  }

  bool read_value(int depth, JsonValue& out) {
    if (depth > kDeepestLevel) return fail("it is nested too deeply");
    skip_white_space();
    switch (peek()) {
      case '"': {
        ++pos_;
        std::string text;
        if (!read_string(text)) return false;
        out = JsonValue(std::move(text));
        return true;
      }
      case '[':
        ++pos_;
        return read_array(depth, out);
      case '{':
        ++pos_;
        return read_object(depth, out);
      case 't':
        return read_literal("true", JsonValue(true), out);
      case 'f':
        return read_literal("false", JsonValue(false), out);
      case 'n':
        return read_literal("null", JsonValue(), out);
      default:
        if (pos_ < text_.size() && (text_[pos_] == '-' || (text_[pos_] >= '0' && text_[pos_] <= '9'))) {
          return read_number(out);
        }
        return fail("a value was expected");
    }
  }

  bool read_literal(std::string_view word, JsonValue value, JsonValue& out) {
    for (char expected : word) {
      if (pos_ >= text_.size() || text_[pos_] != expected) {
        return fail("\"" + std::string(word) + "\" was expected");
      }
      ++pos_;
    }
    out = std::move(value);
    return true;
  }

  bool read_number(JsonValue& out) {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) break;
      ++pos_;
    }
    const std::string_view run = text_.substr(start, pos_ - start);
    const std::optional<double> value = read_decimal(run, DecimalForm::strict);
    if (!value) return fail("\"" + std::string(run) + "\" is not a number");
    out = JsonValue(*value);
    return true;
  }

  static int hex_digit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
  }

  // Four hex digits after "\u".
  bool read_hex4(char32_t& code) {
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = pos_ < text_.size() ? hex_digit(static_cast<unsigned char>(text_[pos_])) : -1;
      if (digit < 0) return fail("a \\u code is not four hex digits");
      code = code * 16 + static_cast<char32_t>(digit);
      ++pos_;
    }
    return true;
  }

  // The opening quotation mark is already consumed.
  bool read_string(std::string& out) {
    for (;;) {
      // Copy the plain run up to the next quotation mark, backslash or non-ASCII byte.
      const std::size_t run_start = pos_;
      while (pos_ < text_.size()) {
        const unsigned char b = static_cast<unsigned char>(text_[pos_]);
        if (b == '"' || b == '\\' || b >= 0x80) break;
        ++pos_;
      }
      out.append(text_, run_start, pos_ - run_start);
      if (pos_ >= text_.size()) return fail("a string has no closing quotation mark");
      const char32_t c = take();
      if (c == '"') return true;
      if (c != '\\') {
        append_utf8(out, c);  // non-ASCII, U+FFFD for invalid bytes
        continue;
      }
      if (pos_ >= text_.size()) return fail("an unknown \\ code was found");
      switch (take()) {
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
          if (!read_hex4(code)) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            // The second half must follow as another \u code; only its low ten bits count.
            if (text_.substr(pos_, 2) != "\\u") return fail("half of a character is missing");
            pos_ += 2;
            char32_t second = 0;
            if (!read_hex4(second)) return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (second & 0x3FF);
          } else if (code >= 0xDC00 && code <= 0xDFFF) {
            code = kReplacementCharacter;
          }
          append_utf8(out, code);
          break;
        }
        default:
          return fail("an unknown \\ code was found");
      }
    }
  }

  // The "[" is already consumed. Items collect on a shared scratch stack and move into an
  // array of exactly their number, so no array keeps spare capacity.
  bool read_array(int depth, JsonValue& out) {
    skip_white_space();
    if (peek() == ']') {
      ++pos_;
      out = JsonValue(JsonValue::Array{});
      return true;
    }
    const std::size_t base = items_.size();
    for (;;) {
      JsonValue item;
      if (!read_value(depth + 1, item)) return false;
      items_.push_back(std::move(item));
      skip_white_space();
      const char32_t c = take();
      if (c == ']') break;
      if (c != ',') return fail("a comma or ] was expected");
    }
    JsonValue::Array array(std::make_move_iterator(items_.begin() + static_cast<std::ptrdiff_t>(base)),
                           std::make_move_iterator(items_.end()));
    items_.resize(base);
    out = JsonValue(std::move(array));
    return true;
  }

  // The "{" is already consumed.
  bool read_object(int depth, JsonValue& out) {
    skip_white_space();
    if (peek() == '}') {
      ++pos_;
      out = JsonValue(JsonValue::Object{});
      return true;
    }
    const std::size_t base = members_.size();
    for (;;) {
      skip_white_space();
      if (take() != '"') return fail("a name in quotation marks was expected");
      JsonValue::Member member;
      if (!read_string(member.key)) return false;
      skip_white_space();
      if (take() != ':') return fail("a colon was expected");
      if (!read_value(depth + 1, member.value)) return false;
      members_.push_back(std::move(member));
      skip_white_space();
      const char32_t c = take();
      if (c == '}') break;
      if (c != ',') return fail("a comma or } was expected");
    }
    JsonValue::Object object(
        std::make_move_iterator(members_.begin() + static_cast<std::ptrdiff_t>(base)),
        std::make_move_iterator(members_.end()));
    members_.resize(base);
    out = JsonValue(std::move(object));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string error_;
  std::vector<JsonValue> items_;
  std::vector<JsonValue::Member> members_;
};

}  // namespace

Result<JsonValue> parse_json(std::string_view text) { return Reader(text).read_document(); }

}  // namespace kestrin
