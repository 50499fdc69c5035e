#pragma once
// How one check's warnings reach the user without disturbing them: what Windows says the
// user is doing decides whether a sound plays and whether the pop-up may take the focus.

namespace kestrin {

// What Windows answers when asked whether the user accepts notifications now.
enum class NotificationState {
  accepts,         // the user is at the desktop: warnings come as usual
  not_present,     // the screen is locked or the screen saver runs
  busy,            // a full-screen program runs
  full_screen_3d,  // a full-screen game (Direct3D)
  presentation,    // presentation settings are on
  quiet_time,      // the first hour after a new Windows installation
  app,             // a full-screen Store app
};

bool accepts_notifications(NotificationState state);

// How the pop-up appears.
enum class PopupManner {
  in_front,   // shown, brought forward, the focus in its text
  unnoticed,  // shown without activation behind the window in front; its taskbar button flashes
};

struct DeliveryPlan {
  bool sound = false;           // Kestrin plays its own sound
  bool balloon = false;         // the balloon is sent
  bool balloon_silent = false;  // the balloon plays no sound of its own
  bool balloon_waits = false;   // the balloon waits for the shell's quiet time to end
  bool popup = false;           // the pop-up shows the warning
  PopupManner popup_manner = PopupManner::unnoticed;
  friend bool operator==(const DeliveryPlan&, const DeliveryPlan&) = default;
};

// The settings switch each way on or off; a busy user hears nothing and keeps the focus.
// `ours_in_front` is whether the window in front is one of Kestrin's (or none is): only
// then may the pop-up take the focus, never from another program.
DeliveryPlan plan_delivery(bool sound_on, bool balloon_on, bool popup_on, NotificationState state,
                           bool ours_in_front);

}  // namespace kestrin
