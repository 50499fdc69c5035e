// The box settings dialog's actions as their worker runs them, against the box simulator,
// and the wiping of what they held.

#include "box_actions/box_action.h"

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

#include "box_simulator.h"
#include "gateway/sign_in.h"

namespace kestrin {
namespace {

constexpr char kPassword[] = "kestrin-test-password";
constexpr char kLogin[] = "POST /TMI/v1/auth/login";

class BoxActionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(box_.start(), std::nullopt); }

  BoxAction action(BoxActionKind kind, std::string password = kPassword) {
    BoxAction a;
    a.kind = kind;
    a.access = BoxAccess{box_.address(), password, keeper_};
    return a;
  }
  std::vector<std::string> asked() {
    std::vector<std::string> order;
    for (const RecordedRequest& r : box_.requests()) order.push_back(r.method + " " + r.target);
    return order;
  }

  BoxSimulator box_{BoxModel::sercomm_g4se};
  // Shared by the actions, as the checks and the dialog share one.
  std::shared_ptr<TokenKeeper> keeper_ = std::make_shared<TokenKeeper>();
};

TEST_F(BoxActionTest, EachActionSignsInThenDoesItsExchanges) {
  JsonValue edited = box_.wifi_document();
  store_network(networks_of(edited)->front(), "Renamed", "a new password", false, true, true,
                false);
  struct Case {
    BoxActionKind kind;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      // The first action reads the gateway status before the password goes.
      {BoxActionKind::read,
       {"GET /TMI/v1/gateway?get=all", kLogin, "GET /TMI/v1/network/telemetry?get=sim",
        "GET /TMI/v1/gateway?get=all", "GET /TMI/v1/network/configuration/v2?get=ap"}},
      {BoxActionKind::save, {kLogin, "POST /TMI/v1/network/configuration/v2?set=ap"}},
      {BoxActionKind::restart, {kLogin, "POST /TMI/v1/gateway/reset?set=reboot"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    box_.clear_requests();
    keeper_->drop();
    const JsonValue served = box_.wifi_document();
    BoxAction a = action(c.kind);
    if (c.kind == BoxActionKind::save) a.document = edited;
    const BoxActionResult result = run_box_action(a);
    EXPECT_EQ(result.kind, c.kind);
    EXPECT_EQ(result.failure, std::nullopt);
    EXPECT_EQ(asked(), c.asked);
    if (c.kind == BoxActionKind::read) {
      EXPECT_EQ(result.info.size(), 9u);
      ASSERT_TRUE(result.document) << result.document.message();
      EXPECT_EQ(result.document.value(), served);
    } else {
      EXPECT_TRUE(result.info.empty());
      EXPECT_FALSE(result.document);
    }
  }
  EXPECT_EQ(box_.wifi_document(), edited);
  EXPECT_EQ(box_.restarts(), 1);
}

TEST_F(BoxActionTest, AKeptTokenIsUsedWithoutSigningIn) {
  ASSERT_EQ(run_box_action(action(BoxActionKind::read)).failure, std::nullopt);
  const std::optional<std::string> token = keeper_->token_for(box_.address());
  ASSERT_TRUE(token);
  box_.clear_requests();
  const BoxActionResult result = run_box_action(action(BoxActionKind::restart, "wrong"));
  EXPECT_EQ(result.failure, std::nullopt);
  EXPECT_EQ(asked(), std::vector<std::string>{"POST /TMI/v1/gateway/reset?set=reboot"});
  EXPECT_EQ(box_.requests().front().header("Authorization"), "Bearer " + *token);
  EXPECT_EQ(keeper_->token_for(box_.address()), std::nullopt) << "a restarted box forgets it";
}

TEST_F(BoxActionTest, FailuresComeBackAsTheirMessages) {
  // A refused sign-in asks nothing more.
  BoxActionResult refused = run_box_action(action(BoxActionKind::read, "wrong"));
  EXPECT_EQ(refused.failure, std::string(kPasswordRefused));
  EXPECT_TRUE(refused.info.empty());
  EXPECT_EQ(asked(), (std::vector<std::string>{"GET /TMI/v1/gateway?get=all", kLogin}));

  // A read whose Wi-Fi half fails still has the box information.
  box_.add_fault(Fault::answer(500), "/TMI/v1/network/configuration/v2?get=ap");
  const BoxActionResult half = run_box_action(action(BoxActionKind::read));
  EXPECT_EQ(half.failure, std::nullopt);
  EXPECT_EQ(half.info.size(), 9u);
  EXPECT_FALSE(half.document);
  EXPECT_FALSE(half.document.message().empty());

  box_.add_fault(Fault::answer(500), "/TMI/v1/gateway/reset?set=reboot");
  EXPECT_EQ(run_box_action(action(BoxActionKind::restart)).failure,
            "Your box didn't restart (answer 500).");
  BoxAction save = action(BoxActionKind::save);
  save.document = box_.wifi_document();
  box_.add_fault(Fault::answer(400, "no"), "/TMI/v1/network/configuration/v2?set=ap");
  EXPECT_EQ(run_box_action(save).failure,
            "Your box didn't take the Wi-Fi changes (answer 400: no).");
}

// The user's restart counts against the automatic restarts' guards whenever the request got
// to the box, whatever the box answered; not when the sign-in failed or the box was gone.
TEST_F(BoxActionTest, ARestartSaysWhetherItReachedTheBox) {
  struct Case {
    const char* name;
    std::optional<Fault> fault;
    std::string password;
    bool reached;
  };
  const Case cases[] = {
      {"taken", {}, kPassword, true},
      {"answered 500", Fault::answer(500), kPassword, true},
      {"connection dropped", Fault::close_at_once(), kPassword, true},
      {"sign-in refused", {}, "wrong", false},
  };
  for (const Case& c : cases) {
    keeper_->drop();
    if (c.fault) box_.add_fault(*c.fault, "/TMI/v1/gateway/reset?set=reboot");
    EXPECT_EQ(run_box_action(action(BoxActionKind::restart, c.password)).restart_reached, c.reached)
        << c.name;
  }
  // Signed in, and the box gone before the request.
  ASSERT_TRUE(token_for(action(BoxActionKind::restart).access));
  box_.stop();
  const BoxActionResult gone = run_box_action(action(BoxActionKind::restart));
  EXPECT_FALSE(gone.restart_reached);
  EXPECT_NE(gone.failure.value_or("").find("couldn't be reached"), std::string::npos);
}

TEST_F(BoxActionTest, TheWorkerFillsTheSlotBeforeItSaysItIsDone) {
  auto slot = std::make_shared<BoxActionSlot>();
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  std::optional<BoxActionResult> seen;
  ASSERT_TRUE(start_box_action_worker(action(BoxActionKind::read), slot, [&] {
    std::lock_guard lock(mutex);
    seen = slot->take();  // must already be there when we are told
    finished = true;
    done.notify_one();
  }));
  std::unique_lock lock(mutex);
  ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return finished; }));
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->kind, BoxActionKind::read);
  EXPECT_TRUE(seen->document) << seen->document.message();
}

// Bytes of a buffer as they are after its owner has been wiped.
bool all_zero(const char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (bytes[i] != 0) return false;
  }
  return true;
}

TEST(BoxActionWiping, TextsAndTheDocumentsTextsAreOverwritten) {
  // Short texts live inside the string and are copied by a move; long ones on the heap.
  for (const std::string secret : {"short", "a much longer secret than fits into a string"}) {
    SCOPED_TRACE(secret);
    std::string text = secret;
    const char* buffer = text.data();
    const std::size_t capacity = text.capacity();
    wipe_string(text);
    EXPECT_TRUE(text.empty());
    EXPECT_TRUE(all_zero(buffer, capacity));

  }

  Result<JsonValue> document =
      parse_json(R"({"ssids":[{"ssidName":"Home","wpaKey":"a Wi-Fi password"}],"n":[1,"x"]})");
  ASSERT_TRUE(document);
  wipe_texts(*document);
  EXPECT_EQ(to_json(*document), to_json(parse_json(R"({"":[{"":"","":""}],"":[1,""]})").value()));
}

}  // namespace
}  // namespace kestrin
