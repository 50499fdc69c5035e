#include "alerts/quiet_delivery.h"

namespace kestrin {

bool accepts_notifications(NotificationState state) { return state == NotificationState::accepts; }

DeliveryPlan plan_delivery(bool sound_on, bool balloon_on, bool popup_on, NotificationState state,
                           bool ours_in_front) {
  const bool accepts = accepts_notifications(state);
  DeliveryPlan plan;
  plan.sound = sound_on && accepts;
  plan.balloon = balloon_on;
  // One warning, one sound: ours when it plays, and none at all while the user is busy.
  plan.balloon_silent = plan.sound || !accepts;
  plan.balloon_waits = !accepts;
  plan.popup = popup_on;
  plan.popup_manner = accepts && ours_in_front ? PopupManner::in_front : PopupManner::unnoticed;
  return plan;
}

}  // namespace kestrin
