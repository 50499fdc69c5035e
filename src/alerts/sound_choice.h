#pragma once
// The portable half of playing a sound setting: which path it names, whether it is played
// as a WAV file, through MCI or as the Windows sound, and what the user is told when their
// own sound could not be played.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrin {

// The Windows sounds played for bad and good news when no file is chosen, or in place of
// a file that could not be played.
inline constexpr std::string_view kBadNewsSound = "SystemExclamation";
inline constexpr std::string_view kGoodNewsSound = "SystemAsterisk";

// Why a chosen file was not played.
inline constexpr std::string_view kSoundFileMissing = "the file isn't there";
inline constexpr std::string_view kSoundFileUnreadable = "Windows couldn't read it";

enum class SoundPlayer {
  windows_sound,  // nothing chosen: the Windows sound
  wave,           // PlaySoundW with the file
  media,          // MCI, for MP3 and anything else that is not a WAV file
};

struct SoundChoice {
  SoundPlayer player;
  std::string path;  // trimmed and without surrounding quotes, in its own case; "" for none
  friend bool operator==(const SoundChoice&, const SoundChoice&) = default;
};

// The path a sound setting or a sound box names: trimmed of white space, then of double
// quotes at both ends, so a path pasted with quotes and spaces around it works as well.
std::string sound_path(std::string_view typed);

SoundChoice choose_sound(std::string_view setting);

// Whether a file's first bytes are those of a WAV file ("RIFF", the size, "WAVE"). PlaySoundW
// plays asynchronously and says yes to any file it has not read yet, so a file that is no
// WAV at all is told apart by its first 12 bytes beforehand.
inline constexpr std::size_t kWaveHeaderBytes = 12;
bool starts_like_wave(std::string_view first_bytes);

// The MCI commands of a non-WAV sound, all under the alias "kestrin": a new sound closes
// whatever the previous one left open.
inline constexpr std::string_view kMciClose = "close kestrin";
inline constexpr std::string_view kMciPlay = "play kestrin";
std::string mci_open_command(std::string_view path);

// "Your sound "..." couldn't be played (...), so the Windows sound played instead."
std::string sound_failure_message(std::string_view path, std::string_view reason);

}  // namespace kestrin
