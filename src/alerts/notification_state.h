#pragma once
// Asking Windows whether the user accepts notifications now, through one call that tests
// replace to set each state (Wine always answers that the user does).

#include <functional>

#include "alerts/quiet_delivery.h"

namespace kestrin {

NotificationState user_notification_state();

// Gives back the query it replaces; an empty one restores the question to Windows.
using NotificationStateQuery = std::function<NotificationState()>;
NotificationStateQuery replace_notification_state(NotificationStateQuery query);

}  // namespace kestrin
