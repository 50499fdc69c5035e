// No freed heap block holds a token or a Wi-Fi password: every block the program's code
// gives back through operator delete on this thread is searched for a marker token (which
// the simulator hands out) and a marker Wi-Fi key (in the box's Wi-Fi document) after a
// check, a read of the box settings, a save and a restart. Linux only (malloc_usable_size).

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include <gtest/gtest.h>

#include "base/secret_text.h"
#include "box_actions/box_action.h"
#include "box_simulator.h"
#include "gateway/box_gate.h"
#include "gateway/secret_json.h"
#include "gateway/wifi.h"
#include "watch/check_cycle.h"

namespace {

constexpr char kMarkerToken[] = "MarkerToken-Kestrin-7f3a9c2e5b1d";
constexpr char kMarkerWifiKey[] = "MarkerWifiKey-Kestrin-4e8b2a6c";

thread_local bool scanning = false;
std::atomic<int> token_blocks{0};
std::atomic<int> key_blocks{0};

void scan_and_free(void* block) noexcept {
  if (block != nullptr && scanning) {
    const std::size_t size = malloc_usable_size(block);
    if (memmem(block, size, kMarkerToken, sizeof kMarkerToken - 1)) ++token_blocks;
    if (memmem(block, size, kMarkerWifiKey, sizeof kMarkerWifiKey - 1)) ++key_blocks;
  }
  std::free(block);
}

}  // namespace

// Blocks come from malloc and go back there, so that a sanitizer's allocator sees the two
// halves match.
void* operator new(std::size_t size) {
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void operator delete(void* block, const std::nothrow_t&) noexcept { scan_and_free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { scan_and_free(block); }
void operator delete(void* block) noexcept { scan_and_free(block); }
void operator delete(void* block, std::size_t) noexcept { scan_and_free(block); }
void operator delete[](void* block) noexcept { scan_and_free(block); }
void operator delete[](void* block, std::size_t) noexcept { scan_and_free(block); }

namespace kestrin {
namespace {

constexpr char kPassword[] = "kestrin-test-password";

class FreedSecrets : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(box_.start(), std::nullopt);
    box_.set_fixed_token(kMarkerToken);
    JsonValue wifi = box_.wifi_document();
    for (JsonValue& network : *networks_of(wifi))
      network.set("wpaKey", std::string(kMarkerWifiKey));
    box_.set_wifi_document(std::move(wifi));
  }
  // Runs `step` on this thread with every freed block searched; gives the blocks found.
  template <class Step>
  std::pair<int, int> freed_during(Step step) {
    token_blocks = 0;
    key_blocks = 0;
    scanning = true;
    step();
    scanning = false;
    return {token_blocks.load(), key_blocks.load()};
  }
  BoxAction action(BoxActionKind kind) {
    BoxAction a;
    a.kind = kind;
    a.access = BoxAccess{box_.address(), kPassword, keeper_};
    return a;
  }

  BoxSimulator box_{BoxModel::sercomm_g4se};
  std::shared_ptr<TokenKeeper> keeper_ = std::make_shared<TokenKeeper>();
};

TEST_F(FreedSecrets, NoneAfterACheckAReadASaveAndARestart) {
  const std::pair<int, int> none{0, 0};
  EXPECT_EQ(
      freed_during([&] {
        const CheckResult result = run_check({box_.address(), kPassword, true, false, keeper_});
        EXPECT_TRUE(result.devices) << result.devices.message();
      }),
      none)
      << "a check";
  // Without a kept token the read signs in too.
  keeper_->drop();
  JsonValue edited;
  EXPECT_EQ(freed_during([&] {
              BoxActionResult read = run_box_action(action(BoxActionKind::read));
              ASSERT_TRUE(read.document) << read.document.message();
              edited = *read.document;
              wipe_json(*read.document);  // what the dialog does with a copy it drops
            }),
            none)
      << "a read";
  EXPECT_EQ(freed_during([&] {
              BoxAction save = action(BoxActionKind::save);
              save.document = edited;
              EXPECT_EQ(run_box_action(save).failure, std::nullopt);
            }),
            none)
      << "a save";
  EXPECT_EQ(freed_during([&] {
              EXPECT_EQ(run_box_action(action(BoxActionKind::restart)).failure, std::nullopt);
            }),
            none)
      << "a restart";
  wipe_json(edited);
  // The scan itself finds what it looks for.
  EXPECT_EQ(freed_during([] { delete new std::string(kMarkerToken); }), (std::pair{1, 0}));
}

// The text of a document that holds a Wi-Fi key is made in one buffer that never grows, also
// when numbers follow the key (each asks for a number's full room as it is written).
TEST_F(FreedSecrets, NoneFromTheTextOfADocument) {
  const std::string key = kMarkerWifiKey;
  const std::string documents[] = {
      R"({"ssids": [{"ssidName": "home", "wpaKey": ")" + key + R"(", "maxClients": 32}]})",
      R"({"wpaKey": ")" + key + R"(", "channel": 6, "width": 80, "power": 100})",
      R"([")" + key + R"(", 1e300, -2.5e-300, 0.1])",
  };
  for (const std::string& document : documents) {
    JsonValue value = parse_json(document).value();
    std::string text;
    EXPECT_EQ(freed_during([&] {
                text = secret_to_json(value);
                wipe_string(text);
              }),
              (std::pair{0, 0}))
        << document;
    wipe_json(value);
  }
}

// A reading that fails (an answer cut short) or gives a lone string leaves no copy of the
// key either: what the reader kept of it goes with the reading.
TEST_F(FreedSecrets, NoneFromAReadingThatFails) {
  const std::string key = kMarkerWifiKey;
  const std::string texts[] = {
      R"({"ssids": [{"ssidName": "home", "wpaKey": ")" + key + R"(", "maxClients": )",
      R"({"ssids": [{"wpaKey": ")" + key + R"("}]} and more)",
      R"(")" + key + R"(")",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(freed_during([&] {
                Result<JsonValue> read = parse_json(text);
                if (read) wipe_json(*read);
              }),
              (std::pair{0, 0}))
        << text;
  }
}

}  // namespace
}  // namespace kestrin
