#include "alerts/sound.h"

#include <windows.h>
// After windows.h, which they need.
#include <mmsystem.h>

#include "alerts/sound_choice.h"
#include "platform/file.h"
#include "platform/system_library_win.h"
#include "platform/wide_win.h"

namespace kestrin {
namespace {

// winmm.dll is no known DLL: imported, Windows would look for it in the program's folder
// first, where a downloaded file can lie, and run its code as soon as the program starts.
// It is loaded from System32 at the first sound instead, and kept for the program's life
// (an asynchronous sound or an open MCI device plays on inside it).
struct Winmm {
  decltype(&PlaySoundW) play_sound = nullptr;
  decltype(&mciSendStringW) mci_send_string = nullptr;
};

// Both empty when the library cannot be loaded: every sound then fails as one that
// Windows couldn't play.
const Winmm& winmm() {
  static const Winmm loaded = [] {
    Winmm functions;
    if (HMODULE module = load_system_library(L"winmm.dll")) {
      functions.play_sound = function_of<decltype(&PlaySoundW)>(module, "PlaySoundW");
      functions.mci_send_string = function_of<decltype(&mciSendStringW)>(module, "mciSendStringW");
    }
    return functions;
  }();
  return loaded;
}

bool call_play_sound(const std::wstring& name, DWORD flags) {
  const auto play = winmm().play_sound;
  return play && play(name.c_str(), /*module*/ nullptr, flags) != FALSE;
}

// A folder is no sound file either.
bool is_existing_file(std::string_view path) {
  const DWORD attributes = GetFileAttributesW(to_wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool play_wave_file(std::string_view path) {
  if (!starts_like_wave(read_file_start(FilePath(to_wide(path)), kWaveHeaderBytes))) return false;
  // SND_NODEFAULT: a file that cannot be played must not beep; the caller plays the
  // Windows sound itself and says why.
  return call_play_sound(to_wide(path), SND_FILENAME | SND_NODEFAULT | SND_ASYNC);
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
  call_play_sound(to_wide(alias), SND_ALIAS | SND_NODEFAULT | SND_ASYNC);
}

void stop_sounds() {
  if (const auto play = winmm().play_sound) play(/*sound*/ nullptr, /*module*/ nullptr, 0);
  mci_command(kMciClose);  // fails harmlessly when no sound is open
}

std::uint32_t mci_command(std::string_view command) {
  const auto send = winmm().mci_send_string;
  if (!send) return MCIERR_CANNOT_LOAD_DRIVER;
  return send(to_wide(command).c_str(), /*return buffer*/ nullptr, 0, /*callback window*/ nullptr);
}

}  // namespace kestrin
