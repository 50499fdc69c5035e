#include "base/secret_text.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace kestrin {
namespace {

// Every byte of the text's buffer, not only of the text, is zero.
bool buffer_is_zero(const char* data, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) {
    if (data[i] != 0) return false;
  }
  return true;
}

TEST(SecretText, MovedFromAndWipedTextsLeaveNoCopy) {
  // Short (inside the object) and long (on the heap).
  for (const std::string& password : {std::string("hunter2"), std::string(200, 'p')}) {
    SecretText source(password);
    const char* const old_bytes = source.data();
    SecretText moved(std::move(source));
    EXPECT_EQ(moved.view(), password);
    EXPECT_TRUE(source.empty());
    EXPECT_EQ(source.data(), old_bytes) << "the source keeps its own buffer, now wiped";
    EXPECT_TRUE(buffer_is_zero(source.data(), password.size()));

    SecretText assigned;
    assigned = std::move(moved);
    EXPECT_EQ(assigned.view(), password);
    EXPECT_TRUE(buffer_is_zero(moved.data(), password.size()));

    const SecretText copy = assigned;
    EXPECT_EQ(copy, assigned);
    assigned.wipe();
    EXPECT_TRUE(assigned.empty());
    EXPECT_TRUE(buffer_is_zero(assigned.data(), password.size()));
    EXPECT_EQ(copy.view(), password);
  }
}

TEST(SecretText, WipeStringClearsTheWholeBuffer) {
  std::string text(100, 'x');
  text.resize(10);  // the buffer still holds the 90 bytes past the text
  const char* const bytes = text.data();
  wipe_string(text);
  EXPECT_TRUE(text.empty());
  EXPECT_TRUE(buffer_is_zero(bytes, 100));
}

}  // namespace
}  // namespace kestrin
