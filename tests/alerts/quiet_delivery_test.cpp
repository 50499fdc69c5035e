// How a check's warnings reach a user who is busy: every state Windows may report.

#include "alerts/quiet_delivery.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

constexpr NotificationState kEveryState[] = {
    NotificationState::accepts,      NotificationState::not_present,
    NotificationState::busy,         NotificationState::full_screen_3d,
    NotificationState::presentation, NotificationState::quiet_time,
    NotificationState::app,
};

TEST(QuietDelivery, ABusyUserHearsNothingAndKeepsTheFocus) {
  for (const NotificationState state : kEveryState) {
    SCOPED_TRACE(static_cast<int>(state));
    const bool accepts = state == NotificationState::accepts;
    EXPECT_EQ(accepts_notifications(state), accepts);
    const DeliveryPlan plan = plan_delivery(true, true, true, state, /*ours_in_front*/ true);
    EXPECT_EQ(plan.sound, accepts);
    // The warning is never lost: the balloon and the pop-up still carry it.
    EXPECT_TRUE(plan.balloon);
    EXPECT_TRUE(plan.popup);
    // The balloon is silent too, and waits for the shell's quiet time.
    EXPECT_TRUE(plan.balloon_silent);
    EXPECT_EQ(plan.balloon_waits, !accepts);
    EXPECT_EQ(plan.popup_manner, accepts ? PopupManner::in_front : PopupManner::unnoticed);
  }
}

TEST(QuietDelivery, OneWarningOneSoundAndNoFocusTakenFromAnotherProgram) {
  struct Case {
    bool sound, balloon, popup, ours_in_front;
    DeliveryPlan plan;
  };
  const Case cases[] = {
      // Kestrin plays its sound: the balloon keeps quiet.
      {true, true, false, true, {true, true, true, false, false, PopupManner::in_front}},
      // No sound of ours: the balloon may sound as Windows likes.
      {false, true, false, true, {false, true, false, false, false, PopupManner::in_front}},
      // Another program in front: the pop-up comes unnoticed, whatever the state.
      {false, false, true, false, {false, false, false, false, true, PopupManner::unnoticed}},
      {true, false, true, true, {true, false, true, false, true, PopupManner::in_front}},
      {false, false, false, false, {false, false, false, false, false, PopupManner::unnoticed}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        plan_delivery(c.sound, c.balloon, c.popup, NotificationState::accepts, c.ours_in_front),
        c.plan);
  }
}

}  // namespace
}  // namespace kestrin
