#pragma once
// The worker side of the box settings dialog: reading the box, saving the Wi-Fi document
// and restarting the box on a thread of their own, so that the windows never wait for the
// network. The worker gets copies of everything it needs and hands back one result.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/hand_over.h"
#include "base/result.h"
#include "gateway/box_info.h"
#include "gateway/sign_in.h"
#include "gateway/wifi.h"

namespace kestrin {

enum class BoxActionKind { read, save, restart };

// One action of the dialog, with copies of what it needs; all of it is wiped when it goes.
struct BoxAction {
  BoxActionKind kind = BoxActionKind::read;
  BoxAccess access;        // the address, the password and the kept token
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
  // Save: the request went out whole but no answer came; the box may have taken it.
  bool maybe_saved = false;
  // Restart: the request got to the box (whatever it answered), so it counts against the
  // automatic restarts' guards.
  bool restart_reached = false;
  // Read, once signed in: the box information, then the Wi-Fi document or why not.
  BoxInfo info;
  Result<WifiSettings> document = Message{};
};

// The exchanges of one action, one after the other: the sign-in (unless a token was kept),
// then the box information and the Wi-Fi document, the document sent, or the restart.
BoxActionResult run_box_action(const BoxAction& action);

// Holds nothing or one finished result; shared by the window and the worker, so a result
// may arrive after the window is gone.
using BoxActionSlot = HandOver<BoxActionResult>;

// Runs run_box_action on a new detached thread, wipes the action's secrets, puts the result
// into the slot and then calls `finished` (on the worker thread; it must not block). False
// when no thread could be started; the action is wiped then too and nothing is put in.
bool start_box_action_worker(BoxAction action, std::shared_ptr<BoxActionSlot> slot,
                             std::function<void()> finished);

// Overwrites every text in a JSON value (keys included, each whole buffer) before the
// memory goes back to the heap.
void wipe_texts(JsonValue& value);

}  // namespace kestrin
