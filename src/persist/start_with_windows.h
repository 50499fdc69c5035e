#pragma once
// Starting the program, hidden in the notification area, when the user signs in to
// Windows: one string value of the current user's Run key,
//   HKCU\Software\Microsoft\Windows\CurrentVersion\Run  "T-Mobile Kestrin" = "<program>" --tray

#include "base/result.h"

namespace kestrin {

// On: writes the value with the path of the program running now, replacing what was there
// (so a moved program starts from its new place). Off: removes the value; a value that is
// not there is no failure, so turning off always succeeds. On failure, the message for the
// user.
MaybeMessage set_start_with_windows(bool on);

}  // namespace kestrin
