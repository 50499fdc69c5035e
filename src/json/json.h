#pragma once
// The JSON values the box answers with and the program sends, its reader and its writer.

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "json/arena.h"

namespace kestrin {

class JsonReader;

static_assert(std::endian::native == std::endian::little && sizeof(void*) == 8,
              "a JsonValue keeps a text's size and its flags in the same eight bytes");

// The text of a key: up to 15 bytes sit in the text itself; a longer one read from a
// document is a view into the document's arena, and one the program makes is a copy of its
// own on the heap. A copy, and a text moved out of a document, always has its own bytes.
class JsonText {
 public:
  JsonText() noexcept = default;
  JsonText(const char* text) : JsonText(std::string_view(text)) {}
  JsonText(const std::string& text) : JsonText(std::string_view(text)) {}
  explicit JsonText(std::string_view text);
  JsonText(const JsonText& other) : JsonText(other.view()) {}
  JsonText(JsonText&& other) noexcept;
  JsonText& operator=(const JsonText& other) { return *this = JsonText(other); }
  JsonText& operator=(JsonText&& other) noexcept;
  ~JsonText() { free(); }

  std::string_view view() const noexcept {
    const std::uint8_t tag = this->tag();
    if (tag & kLocal) return {reinterpret_cast<const char*>(&raw_), std::size_t{tag} & kLocalSize};
    return {reinterpret_cast<const char*>(raw_.word0), raw_.word1 & kSizeMask};
  }
  operator std::string_view() const noexcept { return view(); }
  const char* data() const noexcept { return view().data(); }
  std::size_t size() const noexcept { return view().size(); }
  bool empty() const noexcept { return size() == 0; }
  friend bool operator==(const JsonText& a, std::string_view b) noexcept {
    const std::string_view text = a.view();
    return text.size() == b.size() &&
           (b.empty() || std::memcmp(text.data(), b.data(), b.size()) == 0);
  }
  // One for each kind of text, so that none needs a conversion the others could also make.
  friend bool operator==(const JsonText& a, const JsonText& b) noexcept { return a == b.view(); }
  friend bool operator==(const JsonText& a, const char* b) noexcept {
    return a == std::string_view(b);
  }
  friend bool operator==(const JsonText& a, const std::string& b) noexcept {
    return a == std::string_view(b);
  }

  // Zeroes the bytes (for a secret) and leaves the text empty.
  void wipe() noexcept;

  // A heap copy of the bytes (none for no bytes), as an owning text keeps them.
  static const char* copy(std::string_view text);

  // The two words of a text, as the reader builds them.
  struct Raw {
    std::uint64_t word0;  // the first eight bytes kept here, or where the bytes are
    std::uint64_t word1;  // the rest kept here, or the size; the tag in the top byte
  };
  static constexpr std::size_t kLocalRoom = 15;
  static constexpr std::uint8_t kLocal = 0x80;  // the bytes are here; their count below
  static constexpr std::uint8_t kOwned = 0x40;  // the bytes are this text's own, on the heap
  static constexpr std::uint8_t kLocalSize = 0x0F;
  static constexpr std::uint64_t kSizeMask = (std::uint64_t{1} << 56) - 1;
  // The text in place when it fits, or the bytes where they are (not owned).
  static Raw local_or_view(const char* bytes, std::size_t size) noexcept {
    Raw raw{0, 0};
    if (size <= kLocalRoom) {
      if (size != 0) std::memcpy(&raw, bytes, size);
      raw.word1 |= std::uint64_t{kLocal | size} << 56;
    } else {
      raw.word0 = reinterpret_cast<std::uint64_t>(bytes);
      raw.word1 = size;
    }
    return raw;
  }

 private:
  friend class JsonValue;
  explicit JsonText(const Raw& raw) noexcept : raw_(raw) {}
  std::uint8_t tag() const noexcept { return static_cast<std::uint8_t>(raw_.word1 >> 56); }
  void free() noexcept {
    if (tag() & kOwned) delete[] reinterpret_cast<const char*>(raw_.word0);
  }

  Raw raw_{0, std::uint64_t{kLocal} << 56};
};

// One JSON value of six kinds, in 16 bytes. Objects keep their members in document order,
// duplicate keys included; numbers are doubles. A value owns its whole subtree; copies are
// deep (and on the heap). A read document's containers and long texts live in its arena
// (json/arena.h); strings up to 14 bytes sit in the value itself.
class JsonValue {
 public:
  enum class Kind : std::uint8_t { null, boolean, number, string, array, object };
  struct Member;
  using Array = std::vector<JsonValue, JsonAllocator<JsonValue>>;
  using Object = std::vector<Member, JsonAllocator<Member>>;

  JsonValue() noexcept {}  // null
  JsonValue(std::nullptr_t) noexcept {}
  JsonValue(bool value) noexcept {
    f_.kind = Kind::boolean;
    f_.payload.boolean = value;
  }
  JsonValue(double value) noexcept {
    f_.kind = Kind::number;
    f_.payload.number = value;
  }
  JsonValue(int value) noexcept : JsonValue(static_cast<double>(value)) {}
  JsonValue(std::string_view value);
  JsonValue(const std::string& value) : JsonValue(std::string_view(value)) {}
  JsonValue(const char* value) : JsonValue(std::string_view(value)) {}
  JsonValue(Array items);
  JsonValue(Object members);
  JsonValue(const JsonValue& other);
  JsonValue(JsonValue&& other) noexcept { take_over(other); }
  JsonValue& operator=(const JsonValue& other);
  JsonValue& operator=(JsonValue&& other) noexcept;
  ~JsonValue() { destroy(); }

  Kind kind() const { return f_.kind; }
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_number() const { return kind() == Kind::number; }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }

  // Direct payload access; only for a value of that kind (std::bad_variant_access
  // otherwise). The text of a string lives as long as the value and is not changed by
  // anything but an edit of the value.
  bool boolean() const { return expect(Kind::boolean).f_.payload.boolean; }
  double number() const { return expect(Kind::number).f_.payload.number; }
  std::string_view string() const { return expect(Kind::string).text(); }
  const Array& array() const { return items_of<Array>(expect(Kind::array).f_.payload.array); }
  Array& array() { return edit<Array>(Kind::array, f_.payload.array); }
  const Object& object() const { return items_of<Object>(expect(Kind::object).f_.payload.object); }
  Object& object() { return edit<Object>(Kind::object, f_.payload.object); }

  // True only for the boolean true (the box's flags count as on only then).
  bool is_true() const { return is_bool() && boolean(); }

  // The value of the first member whose key has exactly these bytes; nothing when there is
  // none or this is not an object.
  const JsonValue* get(std::string_view key) const;
  JsonValue* get(std::string_view key);

  // A string trimmed of white space at both ends, when something is left.
  std::optional<std::string> as_text() const;
  // A number, or a string that holds one (trimmed; a leading "+", inf, infinity and nan
  // in any case are accepted there).
  std::optional<double> as_number() const;

  // On an object: replaces the value of the first member with this key in place, or
  // appends a new member at the end. On any other kind nothing changes.
  void set(std::string_view key, JsonValue value);

  // Zeroes the bytes of every string at any depth, and of every key too with `keys`, and
  // leaves them empty; a read document's arena is zeroed whole when it goes, with what
  // edits left there. For documents that hold secrets.
  void wipe_texts(bool keys) noexcept;

  friend bool operator==(const JsonValue& a, const JsonValue& b);

 private:
  friend class JsonReader;
  template <class>
  friend class JsonAllocator;

  union Payload {
    std::uint64_t bits;  // first, so that {} zeroes all eight bytes
    bool boolean;
    double number;
    const char* chars;
    Array* array;    // none for an empty array
    Object* object;  // none for an empty object
  };
  // The value's 16 bytes. A string of up to 14 bytes keeps them from the start on; a
  // longer one a pointer and its size in `extra`, a container the arena it is in (which the
  // value holds for it), none for one on the heap.
  struct Fields {
    Payload payload;
    std::uint32_t extra_low;
    std::uint16_t extra_high;
    std::uint8_t flags;  // JsonText's tag: kLocal and the count, or kOwned
    Kind kind;
  };
  static constexpr std::size_t kLocalRoom = 14;
  explicit JsonValue(const Fields& fields) noexcept : f_(fields) {}

  std::uint64_t extra() const noexcept { return f_.extra_low | std::uint64_t{f_.extra_high} << 32; }
  static void set_extra(Fields& fields, std::uint64_t extra) noexcept {
    fields.extra_low = static_cast<std::uint32_t>(extra);
    fields.extra_high = static_cast<std::uint16_t>(extra >> 32);
  }
  // Arenas are aligned to 8 bytes: 48 bits hold addresses of up to 51.
  JsonArena* arena() const noexcept { return reinterpret_cast<JsonArena*>(extra() << 3); }
  static void set_arena(Fields& fields, JsonArena* arena) noexcept {
    set_extra(fields, reinterpret_cast<std::uint64_t>(arena) >> 3);
  }
  std::string_view text() const noexcept {
    if (f_.flags & JsonText::kLocal)
      return {reinterpret_cast<const char*>(&f_), std::size_t{f_.flags} & JsonText::kLocalSize};
    return {f_.payload.chars, static_cast<std::size_t>(extra())};
  }
  // A string value of these bytes: in place when they fit, else where they are (not owned).
  static Fields local_or_view(const char* bytes, std::size_t size) noexcept;

  template <class Items>
  static const Items& items_of(const Items* items) {
    static const Items kNone;
    return items ? *items : kNone;
  }
  const JsonValue& expect(Kind kind) const {
    if (this->kind() != kind) throw std::bad_variant_access();
    return *this;
  }
  // For a changing access: an empty container gets its items, and the arena's tree must be
  // visited when it goes.
  template <class Items>
  Items& edit(Kind kind, Items*& items) {
    if (this->kind() != kind) throw std::bad_variant_access();
    if (!items) {
      items = new Items();
      set_extra(f_, 0);
    } else if (JsonArena* const arena = this->arena()) {
      arena->mark_edited();
    }
    return *items;
  }
  void take_over(JsonValue& other) noexcept;  // move-constructs from other, keeping its kind
  void destroy() noexcept;
  template <class Items>
  void destroy_items(Items* items) noexcept;

  Fields f_{{}, 0, 0, 0, Kind::null};
};

struct JsonValue::Member {
  Member(JsonText name, JsonValue item) noexcept : key(std::move(name)), value(std::move(item)) {}

  JsonText key;
  JsonValue value;
  friend bool operator==(const Member& a, const Member& b) = default;

 private:
  friend class JsonReader;
  template <class>
  friend class JsonAllocator;
  struct Image {
    JsonText::Raw key;
    JsonValue::Fields value;
  };
  explicit Member(const Image& image) noexcept : key(image.key), value(image.value) {}
};

inline JsonText::JsonText(JsonText&& other) noexcept : raw_(other.raw_) {
  const std::uint8_t tag = this->tag();
  if (tag & kOwned) {
    other.raw_ = Raw{0, std::uint64_t{kLocal} << 56};
  } else if (!(tag & kLocal)) {
    // Out of its document: a copy of its own (its arena may go before it).
    raw_.word0 = reinterpret_cast<std::uint64_t>(copy(other.view()));
    raw_.word1 |= std::uint64_t{kOwned} << 56;
  }
}

inline JsonText& JsonText::operator=(JsonText&& other) noexcept {
  if (this != &other) {
    JsonText moved(std::move(other));
    free();
    raw_ = moved.raw_;
    moved.raw_ = Raw{0, std::uint64_t{kLocal} << 56};
  }
  return *this;
}

inline JsonValue::Fields JsonValue::local_or_view(const char* bytes, std::size_t size) noexcept {
  Fields fields{{}, 0, 0, 0, Kind::string};
  if (size <= kLocalRoom) {
    if (size != 0) std::memcpy(&fields, bytes, size);
    fields.flags = static_cast<std::uint8_t>(JsonText::kLocal | size);
  } else {
    fields.payload.chars = bytes;
    set_extra(fields, size);
  }
  return fields;
}

inline void JsonValue::take_over(JsonValue& other) noexcept {
  f_ = other.f_;
  switch (kind()) {
    case Kind::string:
      if (f_.flags & JsonText::kOwned) {
        other.f_.kind = Kind::null;
        other.f_.flags = 0;
      } else if (!(f_.flags & JsonText::kLocal)) {
        // Out of its document: a copy of its own (its arena may go before it).
        f_.payload.chars = JsonText::copy(other.text());
        f_.flags = JsonText::kOwned;
      }
      break;
    case Kind::array:
    case Kind::object:
      other.f_.kind = Kind::null;
      break;
    default:
      break;
  }
}

template <class Items>
void JsonValue::destroy_items(Items* items) noexcept {
  if (!items) return;
  JsonArena* const arena = this->arena();
  if (!arena) {
    delete items;
  } else if (!arena->drop_if_untouched()) {
    std::destroy_at(items);
    arena->release();  // the container's own hold, after its items', which may live in it
  }
}

inline void JsonValue::destroy() noexcept {
  switch (kind()) {
    case Kind::string:
      if (f_.flags & JsonText::kOwned) delete[] f_.payload.chars;
      break;
    case Kind::array:
      destroy_items(f_.payload.array);
      break;
    case Kind::object:
      destroy_items(f_.payload.object);
      break;
    default:
      break;
  }
}

inline JsonValue& JsonValue::operator=(JsonValue&& other) noexcept {
  // Through a temporary: `other` may live inside this value (a member taking its parent's
  // place).
  if (this != &other) {
    JsonValue moved(std::move(other));
    destroy();
    take_over(moved);
  }
  return *this;
}

// Reads UTF-8 text (invalid bytes read as U+FFFD) into a value, or gives the reader's own
// short message ("a value was expected", ...). Callers show their own sentence instead.
Result<JsonValue> parse_json(std::string_view text);

// Writes a value as JSON text: ", " between members, ": " after keys, ",\r\n" between
// array items; numbers in their shortest plain form; NaN and infinities as null.
std::string to_json(const JsonValue& value);
void append_json(std::string& out, const JsonValue& value);
// The text as a JSON string, quotes and escapes included, without a JsonValue of its own.
void append_json_string(std::string& out, std::string_view text);

}  // namespace kestrin
