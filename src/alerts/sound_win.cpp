#include "alerts/sound.h"

#include <windows.h>
// After windows.h, which they need.
#include <mmsystem.h>

#include <filesystem>
#include <fstream>

#include "alerts/sound_choice.h"
#include "platform/wide_win.h"

namespace kestrin {
namespace {

// A folder is no sound file either.
bool is_existing_file(std::string_view path) {
  const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool play_wave_file(std::string_view path) {
  std::ifstream file(std::filesystem::path(to_wide(path)), std::ios::binary);
  char first[kWaveHeaderBytes] = {};
  file.read(first, sizeof first);
  if (!starts_like_wave(std::string_view(first, static_cast<std::size_t>(file.gcount())))) {
    return false;
  }
  // SND_NODEFAULT: a file that cannot be played must not beep; the caller plays the
  // Windows sound itself and says why.
  return PlaySoundW(to_wide(path).c_str(), /*module*/ nullptr,
                    SND_FILENAME | SND_NODEFAULT | SND_ASYNC) != FALSE;
}

bool play_media_file(std::string_view path) {
  // Closes what the previous sound left open (and fails harmlessly when nothing is), so
  // only one MCI sound plays at a time.
  mci_command(kMciClose);
  if (mci_command(mci_open_command(path)) != 0) return false;
  // A device that opened but does not play stays open until the next close.
  return mci_command(kMciPlay) == 0;
}

}  // namespace

MaybeMessage play_sound(std::string_view setting, std::string_view windows_sound) {
  const SoundChoice choice = choose_sound(setting);
  if (choice.player == SoundPlayer::windows_sound) {
    play_windows_sound(windows_sound);
    return std::nullopt;
  }
  std::string_view reason;
  if (!is_existing_file(choice.path)) {
    reason = kSoundFileMissing;
  } else if (choice.player == SoundPlayer::wave ? play_wave_file(choice.path)
                                                : play_media_file(choice.path)) {
    return std::nullopt;
  } else {
    reason = kSoundFileUnreadable;
  }
  play_windows_sound(windows_sound);
  return sound_failure_message(choice.path, reason);
}

void play_windows_sound(std::string_view alias) {
  // Not reported: without a sound scheme or a sound device there is nothing to tell.
  PlaySoundW(to_wide(alias).c_str(), /*module*/ nullptr, SND_ALIAS | SND_NODEFAULT | SND_ASYNC);
}

void stop_sounds() {
  PlaySoundW(/*sound*/ nullptr, /*module*/ nullptr, 0);
  mci_command(kMciClose);  // fails harmlessly when no sound is open
}

std::uint32_t mci_command(std::string_view command) {
  return mciSendStringW(to_wide(command).c_str(), /*return buffer*/ nullptr, 0,
                        /*callback window*/ nullptr);
}

}  // namespace kestrin
