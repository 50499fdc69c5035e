// A read document's containers live in its arena: parts taken out, copies, edits and the
// last holder going on another thread must all keep working (run under ASan as well).

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "json/json.h"

namespace kestrin {
namespace {

constexpr std::string_view kAnswer =
    R"({"clients": {"2.4ghz": [{"mac": "02:00:00:00:00:01", "ipv6": ["fe80::1ff:fe00:1", " "]},
                              {"mac": "02:00:00:00:00:02", "ipv6": []}],
                    "ethernet": [{"mac": "02:00:00:00:00:03", "name": "a name longer than sixteen"}]}})";

JsonValue read(std::string_view text) { return parse_json(text).value(); }

TEST(JsonArena, PartsTakenOutOutliveTheirDocument) {
  JsonValue group, record, list;
  {
    JsonValue document = read(kAnswer);
    group = std::move(*document.get("clients")->get("2.4ghz"));     // a container moved out
    record = document.get("clients")->get("ethernet")->array()[0];  // a copy
    JsonValue::Array items = std::move(document.get("clients")->get("ethernet")->array());
    list = JsonValue(std::move(items));
  }
  ASSERT_TRUE(group.is_array());
  ASSERT_EQ(group.array().size(), 2u);
  EXPECT_EQ(group.array()[0].get("mac")->string(), "02:00:00:00:00:01");
  EXPECT_EQ(group.array()[0].get("ipv6")->array()[0].string(), "fe80::1ff:fe00:1");
  EXPECT_EQ(record.get("name")->string(), "a name longer than sixteen");
  EXPECT_EQ(to_json(list),
            R"([{"mac": "02:00:00:00:00:03", "name": "a name longer than sixteen"}])");
}

TEST(JsonArena, TextsTakenOutOutliveTheirDocument) {
  // Keys and strings longer than a value keeps in itself are views into the arena until
  // they leave the document.
  constexpr std::string_view kText =
      R"({"a key longer than fifteen": "a string longer than fourteen",
                                          "short": "tiny", "list": ["another long string here", ""]})";
  std::vector<JsonValue> strings;
  std::vector<JsonValue::Member> members;
  JsonText key;
  {
    JsonValue document = read(kText);
    strings.push_back(std::move(*document.get("a key longer than fifteen")));
    strings.push_back(*document.get("short"));
    strings.push_back(std::move(document.get("list")->array()[0]));
    strings.push_back(std::move(document.get("list")->array()[1]));
    members.push_back(std::move(document.object()[0]));
    members.push_back(document.object()[2]);
    key = document.object()[0].key;
  }
  EXPECT_EQ(strings[0].string(), "a string longer than fourteen");
  EXPECT_EQ(strings[1].string(), "tiny");
  EXPECT_EQ(strings[2].string(), "another long string here");
  EXPECT_EQ(strings[3].string(), "");
  EXPECT_EQ(members[0].key, "a key longer than fifteen");
  EXPECT_EQ(members[1].key, "list");
  EXPECT_EQ(to_json(members[1].value), "[\"another long string here\",\r\n\"\"]");
  EXPECT_EQ(key, "a key longer than fifteen");

  // Around the lengths kept in place (up to 15 bytes of a key, 14 of a string), escaped or
  // not: read, moved out, copied and compared after their document is gone.
  for (std::size_t size = 0; size <= 20; ++size) {
    for (const bool escaped : {false, true}) {
      const std::string text(size, 'k');
      const std::string written = escaped && size ? "\\u006b" + text.substr(1) : text;
      JsonValue::Member member{"", JsonValue()};
      JsonValue copy;
      {
        JsonValue document = read("{\"" + written + "\": \"" + written + "\"}");
        copy = document;
        member = std::move(document.object()[0]);
      }
      EXPECT_EQ(member.key, text) << size;
      EXPECT_EQ(member.value.string(), text) << size;
      EXPECT_EQ(copy.get(text)->string(), text) << size;
      EXPECT_EQ(copy.object()[0], member) << size;
    }
  }
}

TEST(JsonArena, EmptyContainersAndWipedTexts) {
  JsonValue document = read(R"({"empty": [], "none": {}, "secret": "a password of some length",
                                "s": "pw", "long key of a secret": ["nested secret text here"]})");
  EXPECT_TRUE(document.get("empty")->array().empty());
  document.get("empty")->array().push_back("added");
  EXPECT_EQ(document.get("none")->get("x"), nullptr);
  document.get("none")->set("x", JsonValue(1));
  EXPECT_EQ(to_json(*document.get("empty")), "[\"added\"]");
  EXPECT_EQ(to_json(*document.get("none")), R"({"x": 1})");
  EXPECT_EQ(JsonValue(JsonValue::Array{}), read("[]"));
  EXPECT_NE(JsonValue(JsonValue::Object{}), read("[]"));

  document.wipe_texts(true);
  EXPECT_EQ(to_json(document), R"({"": [""], "": {"": 1}, "": "", "": "", "": [""]})");
}

TEST(JsonArena, CopiesAreOnTheHeapAndEqual) {
  JsonValue copy;
  {
    const JsonValue document = read(kAnswer);
    copy = document;
    EXPECT_EQ(copy, document);
    EXPECT_NE(document.object().get_allocator().arena(), nullptr);
  }
  EXPECT_EQ(copy.object().get_allocator().arena(), nullptr);
  EXPECT_EQ(copy.get("clients")->get("ethernet")->array().get_allocator().arena(), nullptr);
  EXPECT_EQ(copy, read(kAnswer));
}

TEST(JsonArena, EditsOfAReadDocument) {
  JsonValue document = read(kAnswer);
  JsonValue::Array& group = document.get("clients")->get("2.4ghz")->array();
  // Growing a container of the arena many times over, past a block of its own.
  for (int i = 0; i < 20000; ++i) group.emplace_back(i);
  EXPECT_EQ(group.size(), 20002u);
  EXPECT_EQ(group.back().number(), 19999);
  group.erase(group.begin() + 2, group.end());
  document.get("clients")->set("5.0ghz", JsonValue(JsonValue::Array{"a", "b"}));
  document.get("clients")->set("ethernet", JsonValue());
  // A container built by the program swapped with one of the arena, both ways.
  JsonValue::Array built{JsonValue(1), JsonValue(2)};
  std::swap(built, document.get("clients")->get("2.4ghz")->array());
  EXPECT_EQ(built.size(), 2u);
  EXPECT_EQ(to_json(document), R"({"clients": {"2.4ghz": [1,)"
                               "\r\n"
                               R"(2], "ethernet": null, "5.0ghz": ["a",)"
                               "\r\n"
                               R"("b"]}})");
  document = read(R"([[[]], {}])");  // the first arena goes, a second comes
  EXPECT_EQ(to_json(document), "[[[]],\r\n{}]");
}

TEST(JsonArena, TheLastHolderMayGoOnAnotherThread) {
  for (int round = 0; round < 50; ++round) {
    JsonValue document = read(kAnswer);
    JsonValue first = std::move(*document.get("clients")->get("2.4ghz"));
    JsonValue second = std::move(*document.get("clients")->get("ethernet"));
    document = JsonValue();
    std::thread one([part = std::move(first)]() mutable { part = JsonValue(); });
    std::thread two([part = std::move(second)]() mutable { part = JsonValue(); });
    one.join();
    two.join();
  }
}

TEST(JsonArena, LargeDocumentsAndFailures) {
  std::string text = "[";
  for (int i = 0; i < 100000; ++i) text += R"({"n": 1, "s": "a string longer than fifteen"},)";
  text += "{}]";
  const JsonValue document = read(text);
  ASSERT_EQ(document.array().size(), 100001u);
  EXPECT_EQ(document.array()[99999].get("s")->string(), "a string longer than fifteen");
  // A failure deep inside gives its arena back (ASan's leak check sees it otherwise).
  text.back() = ',';
  EXPECT_EQ(parse_json(text).message(), "a value was expected");
}

}  // namespace
}  // namespace kestrin
