#include "box_actions/box_action.h"

#include <system_error>
#include <thread>

#include "base/secret_text.h"
#include "gateway/sign_in.h"
#include "platform/thread.h"

namespace kestrin {
BoxAction::~BoxAction() { wipe_texts(document); }

BoxActionResult run_box_action(const BoxAction& action) {
  BoxActionResult result;
  result.kind = action.kind;
  // A sign-in the box refuses ends the action: nothing more is asked of it.
  if (Result<std::string> token = token_for(action.access); !token) {
    result.failure = token.message();
    return result;
  } else {
    wipe_string(*token);  // the keeper holds its own copy
  }
  switch (action.kind) {
    case BoxActionKind::read:
      result.info = read_box_info(action.access);
      result.document = read_wifi_settings(action.access);
      break;
    case BoxActionKind::save: {
      const Result<WifiSave> saved = write_wifi_settings(action.access, action.document);
      if (!saved) {
        result.failure = saved.message();
      } else {
        result.maybe_saved = *saved == WifiSave::maybe_saved;
      }
      break;
    }
    case BoxActionKind::restart: {
      const Exchange exchange = restart_box_exchange(action.access);
      result.failure = restart_from_answer(exchange.reply);
      result.restart_reached = exchange.request_sent;
      break;
    }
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
      release_unused_stack();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    // The system could not start a thread (out of resources). The lambda, and the action
    // with it, has been destroyed by now: the secrets are wiped.
    return false;
  }
}

void wipe_texts(JsonValue& value) { value.wipe_texts(true); }

}  // namespace kestrin
