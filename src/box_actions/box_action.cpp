#include "box_actions/box_action.h"

#include <system_error>
#include <thread>

#include "gateway/sign_in.h"

namespace kestrin {
namespace {

// The kept token, or a fresh one for the password.
Result<std::string> token_for(const BoxAccess& access) {
  if (!access.token.empty()) return std::string(access.token);
  return sign_in(access.address, access.password);
}

// Wipes the token it guards when the action ends, however it ends.
struct WipedToken {
  Result<std::string> token;
  ~WipedToken() {
    if (token) wipe_text(*token);
  }
};

}  // namespace

BoxAccess::BoxAccess(BoxAccess&& other) noexcept
    : address(std::move(other.address)),
      password(std::move(other.password)),
      token(std::move(other.token)) {
  // A short text is copied rather than handed over; its bytes stay in the old buffer.
  wipe_text(other.password);
  wipe_text(other.token);
}

BoxAccess& BoxAccess::operator=(BoxAccess&& other) noexcept {
  if (this != &other) {
    wipe_text(password);
    wipe_text(token);
    address = std::move(other.address);
    password = std::move(other.password);
    token = std::move(other.token);
    wipe_text(other.password);
    wipe_text(other.token);
  }
  return *this;
}

BoxAccess::~BoxAccess() {
  wipe_text(password);
  wipe_text(token);
}

BoxAction::~BoxAction() { wipe_texts(document); }

BoxActionResult run_box_action(const BoxAction& action) {
  BoxActionResult result;
  result.kind = action.kind;
  const WipedToken signed_in{token_for(action.access)};
  if (!signed_in.token) {
    result.failure = signed_in.token.message();
    return result;
  }
  const std::string& address = action.access.address;
  const std::string& token = *signed_in.token;
  switch (action.kind) {
    case BoxActionKind::read:
      result.info = read_box_info(address, token);
      result.document = read_wifi_settings(address, token);
      break;
    case BoxActionKind::save:
      result.failure = write_wifi_settings(address, token, action.document);
      break;
    case BoxActionKind::restart:
      result.failure = restart_box(address, token);
      break;
  }
  return result;
}

bool start_box_action_worker(BoxAction action, std::shared_ptr<BoxActionSlot> slot,
                             std::function<void()> finished) {
  // On the heap, so that starting the thread moves a pointer and no copy of a secret.
  auto owned = std::make_unique<BoxAction>(std::move(action));
  try {
    std::thread([owned = std::move(owned), slot = std::move(slot),
                 finished = std::move(finished)]() mutable {
      BoxActionResult result = run_box_action(*owned);
      owned.reset();  // wipes the password, the token and the document's texts
      slot->put(std::move(result));
      finished();  // after the slot's lock is released, so the other side never waits on us
    }).detach();
    return true;
  } catch (const std::system_error&) {
    // The system could not start a thread (out of resources). The lambda, and the action
    // with it, has been destroyed by now: the secrets are wiped.
    return false;
  }
}

void wipe_text(std::string& text) {
  // Through a volatile pointer, so that the compiler cannot leave the writes out.
  volatile char* bytes = text.data();
  for (std::size_t i = 0; i < text.capacity(); ++i) bytes[i] = 0;
  text.clear();
}

void wipe_texts(JsonValue& value) {
  switch (value.kind()) {
    case JsonValue::Kind::string:
      // The value itself is no constant; only its accessor is.
      wipe_text(const_cast<std::string&>(value.string()));
      break;
    case JsonValue::Kind::array:
      for (JsonValue& item : value.array()) wipe_texts(item);
      break;
    case JsonValue::Kind::object:
      for (JsonValue::Member& member : value.object()) {
        wipe_text(member.key);
        wipe_texts(member.value);
      }
      break;
    default:
      break;
  }
}

}  // namespace kestrin
