#pragma once
// The worker side of the box settings dialog: reading the box, saving the Wi-Fi document
// and restarting the box on a thread of their own, so that the windows never wait for the
// network. The worker gets copies of everything it needs and hands back one result.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/result.h"
#include "gateway/box_info.h"
#include "gateway/wifi.h"

namespace kestrin {

enum class BoxActionKind { read, save, restart };

// Where the box is and how to sign in there: with a token kept from an earlier sign-in
// when there is one, otherwise with the router password. Both are wiped when it goes.
struct BoxAccess {
  std::string address;
  std::string password;
  std::string token;

  BoxAccess() = default;
  BoxAccess(const BoxAccess&) = delete;
  BoxAccess& operator=(const BoxAccess&) = delete;
  BoxAccess(BoxAccess&& other) noexcept;
  BoxAccess& operator=(BoxAccess&& other) noexcept;
  ~BoxAccess();
};

// One action of the dialog, with copies of what it needs; all of it is wiped when it goes.
struct BoxAction {
  BoxActionKind kind = BoxActionKind::read;
  BoxAccess access;
  WifiSettings document;  // the copy to send (save only): it holds the networks' passwords

  BoxAction() = default;
  BoxAction(BoxAction&&) = default;
  BoxAction& operator=(BoxAction&&) = default;
  ~BoxAction();
};

struct BoxActionResult {
  BoxActionKind kind = BoxActionKind::read;
  // Why the action failed: the sign-in's message (nothing more was asked of the box then),
  // or for a save or a restart the box's refusal or the exchange's failure. Nothing when it
  // went through.
  MaybeMessage failure;
  // Read, once signed in: the box information, then the Wi-Fi document or why not.
  BoxInfo info;
  Result<WifiSettings> document = Message{};
};

// The exchanges of one action, one after the other: the sign-in (unless a token was kept),
// then the box information and the Wi-Fi document, the document sent, or the restart.
BoxActionResult run_box_action(const BoxAction& action);

// Holds nothing or one finished result, behind one lock; shared by the window and the
// worker, so a result may arrive after the window is gone.
class BoxActionSlot {
 public:
  void put(BoxActionResult result) {
    std::lock_guard lock(mutex_);
    result_ = std::move(result);
  }
  std::optional<BoxActionResult> take() {
    std::lock_guard lock(mutex_);
    std::optional<BoxActionResult> out = std::move(result_);
    result_.reset();
    return out;
  }

 private:
  std::mutex mutex_;
  std::optional<BoxActionResult> result_;
};

// Runs run_box_action on a new detached thread, wipes the action's secrets, puts the result
// into the slot and then calls `finished` (on the worker thread; it must not block). False
// when no thread could be started; the action is wiped then too and nothing is put in.
bool start_box_action_worker(BoxAction action, std::shared_ptr<BoxActionSlot> slot,
                             std::function<void()> finished);

// Overwrites a text's bytes (its whole buffer) before the memory goes back to the heap.
void wipe_text(std::string& text);
// The same for every text in a JSON value, keys included.
void wipe_texts(JsonValue& value);

}  // namespace kestrin
