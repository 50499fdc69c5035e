/*
 * Answers through one stored function, which asks the Windows shell until a caller swaps in
 * another; the swap hands back the displaced one, so that it can be restored later.
 */
#include "alerts/notification_state.h"

#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

namespace kestrin {
namespace {

NotificationState ask_windows() {
  QUERY_USER_NOTIFICATION_STATE state{};
  // A failed question warns as usual: a lost warning is worse than a disturbed user.
  if (FAILED(SHQueryUserNotificationState(&state))) return NotificationState::accepts;
  switch (state) {
    case QUNS_NOT_PRESENT:
      return NotificationState::not_present;
    case QUNS_BUSY:
      return NotificationState::busy;
    case QUNS_RUNNING_D3D_FULL_SCREEN:
      return NotificationState::full_screen_3d;
    case QUNS_PRESENTATION_MODE:
      return NotificationState::presentation;
    case QUNS_QUIET_TIME:
      return NotificationState::quiet_time;
    case QUNS_APP:
      return NotificationState::app;
    // QUNS_ACCEPTS_NOTIFICATIONS lands here, as does any value not listed above.
    default:
      return NotificationState::accepts;
  }
}

NotificationStateQuery& query() {
  static NotificationStateQuery call = ask_windows;
  return call;
}

}  // namespace

NotificationState user_notification_state() { return query()(); }

NotificationStateQuery replace_notification_state(NotificationStateQuery replacement) {
  NotificationStateQuery old = std::move(query());
  // An empty replacement becomes ask_windows, so the stored function is never left empty: calling
  // an empty std::function throws.
  query() = replacement ? std::move(replacement) : NotificationStateQuery(ask_windows);
  return old;
}

}  // namespace kestrin
