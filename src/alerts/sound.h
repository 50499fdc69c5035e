#pragma once
// Playing the user's sound for a warning, or the Windows sound in its place. Every call
// returns at once: the sound plays on by itself.

#include <cstdint>
#include <string_view>

#include "base/result.h"

namespace kestrin {

// Plays the file a sound setting names (a WAV with PlaySoundW, anything else through MCI);
// an empty setting plays the Windows sound `windows_sound` (a system sound alias). When
// the file cannot be played the Windows sound plays instead and the message says why.
MaybeMessage play_sound(std::string_view setting, std::string_view windows_sound);

// Plays a system sound by its alias ("SystemExclamation"); a failure is not reported.
void play_windows_sound(std::string_view alias);

// Stops what plays and closes the sound device; at exit, since Wine ends a program that
// leaves it open with a crash.
void stop_sounds();

// Sends one MCI command string; 0 when it worked, else the MCI error code.
std::uint32_t mci_command(std::string_view command);

}  // namespace kestrin
