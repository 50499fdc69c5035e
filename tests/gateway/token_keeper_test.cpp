/*
 * Checks how long a kept token is handed out and what makes the keeper forget it. The fixture's
 * tests move a clock by hand between keep and token_for, so limits of several minutes are tested
 * to the second without waiting, while the last test shares one keeper between four threads. A
 * lookup that fails also drops the token, so the order of the lookups in a test matters.
 */
#include "gateway/token_keeper.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace kestrin {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::steady_clock::time_point;

// A keeper on a steady clock the test sets; the clock starts at 1,700,000,000 s.
class KeeperTest : public ::testing::Test {
 protected:
  static constexpr std::int64_t kStart = 1'700'000'000;
  Time now_{std::chrono::seconds(kStart)};
  // The lambda reads now_ at each call, so moving now_ moves the keeper's time. now_ is declared
  // first so that it is set before the keeper can ask for it.
  TokenKeeper keeper_{[this] { return now_; }};
};

TEST_F(KeeperTest, KeptUntilSixtySecondsBeforeExpiryAndFourteenMinutesAtMost) {
  struct Case {
    const char* what;
    std::optional<std::int64_t> lifetime;  // seconds, on the box's clock
    std::chrono::seconds good_for;         // 0: not kept at all
  };
  // The limit is the lifetime less 60 s, but 840 s at most: 900 - 60 gives 840, 300 - 60 gives
  // 240, 7200 is capped at 840, and 45 leaves nothing. A negative lifetime counts like a missing
  // one.
  const Case cases[] = {
      {"the boxes' 900 s", 900, 840s},           {"no lifetime", std::nullopt, 840s},
      {"a long lifetime", 7200, 840s},           {"a short lifetime", 300, 240s},
      {"expiring within the margin", 45, 0s},    {"a lifetime below zero", -10, 840s},
      {"a lifetime of years", 10'000'000, 840s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    now_ = Time{std::chrono::seconds(kStart)};
    keeper_.keep("192.168.12.1", "token",
                 c.lifetime ? std::optional(std::chrono::seconds(*c.lifetime)) : std::nullopt);
    if (c.good_for == 0s) {
      EXPECT_EQ(keeper_.token_for("192.168.12.1"), std::nullopt);
      continue;
    }
    // One second short of the limit the token is still given, at the limit itself no longer: for a
    // lifetime of 300 s that is 239 s and 240 s.
    now_ += c.good_for - 1s;
    EXPECT_EQ(keeper_.token_for("192.168.12.1"), "token");
    now_ += 1s;
    EXPECT_EQ(keeper_.token_for("192.168.12.1"), std::nullopt);
    now_ -= 1s;  // once dropped it stays dropped
    EXPECT_EQ(keeper_.token_for("192.168.12.1"), std::nullopt);
  }
}

TEST_F(KeeperTest, DroppedForAnotherAddressAClockSetBackOrOnRequest) {
  keeper_.keep("192.168.12.1", "a", std::nullopt);
  // Addresses are compared with their port, and the mismatch itself drops the token, so the first
  // address gets nothing afterwards either.
  EXPECT_EQ(keeper_.token_for("192.168.12.1:8080"), std::nullopt);
  EXPECT_EQ(keeper_.token_for("192.168.12.1"), std::nullopt);  // the router setting changed

  keeper_.keep("192.168.12.1", "b", std::nullopt);
  // A time before the moment of keeping leaves the token's age unknown, so it is dropped rather
  // than given out too long.
  now_ -= 1s;
  EXPECT_EQ(keeper_.token_for("192.168.12.1"), std::nullopt);

  keeper_.keep("192.168.12.1", "c", std::nullopt);
  keeper_.drop("b");  // a token refused on another thread, already replaced
  EXPECT_EQ(keeper_.token_for("192.168.12.1"), "c");
  keeper_.drop("c");
  EXPECT_EQ(keeper_.token_for("192.168.12.1"), std::nullopt);

  keeper_.keep("192.168.12.1", "d", std::nullopt);
  keeper_.drop();
  EXPECT_EQ(keeper_.token_for("192.168.12.1"), std::nullopt);
  keeper_.keep("192.168.12.1", "", std::nullopt);  // no token is nothing to keep
  EXPECT_EQ(keeper_.token_for("192.168.12.1"), std::nullopt);
}

TEST(TokenKeeper, SharedByThreads) {
  TokenKeeper keeper;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&keeper, t] {
      const std::string mine = "token-" + std::to_string(t);
      for (int i = 0; i < 2000; ++i) {
        keeper.keep("box", mine, std::nullopt);
        // May be empty: another thread can replace the token and drop its own between these two
        // calls.
        const std::optional<std::string> seen = keeper.token_for("box");
        // Whatever another thread kept meanwhile, it is always one whole token.
        if (seen) {
          // "token-" is six characters and t is a single digit, hence 7.
          EXPECT_TRUE(seen->starts_with("token-") && seen->size() == 7) << *seen;
        }
        keeper.drop(mine);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
}

}  // namespace
}  // namespace kestrin
