/*
 * Sorts a sound setting by its cleaned path alone, without touching the disk, and builds the MCI
 * command and the failure message for it.
 */
#include "alerts/sound_choice.h"

#include "base/text.h"
#include "base/unicode.h"

namespace kestrin {

std::string sound_path(std::string_view typed) {
  std::string_view path = trim(typed);
  while (path.starts_with('"')) path.remove_prefix(1);
  while (path.ends_with('"')) path.remove_suffix(1);
  return std::string(path);
}

SoundChoice choose_sound(std::string_view setting) {
  std::string path = sound_path(setting);
  if (path.empty()) return {SoundPlayer::windows_sound, ""};
  // Lower case serves this comparison only: "Ding.WAV" counts as a wave and keeps its case in the
  // result.
  const bool wave = to_lower(path).ends_with(".wav");
  return {wave ? SoundPlayer::wave : SoundPlayer::media, std::move(path)};
}

bool starts_like_wave(std::string_view first_bytes) {
  // The length test must come first: substr(8, 4) throws on fewer than 8 bytes.
  return first_bytes.size() >= kWaveHeaderBytes && first_bytes.starts_with("RIFF") &&
         first_bytes.substr(8, 4) == "WAVE";
}

std::string mci_open_command(std::string_view path) {
  return fill("open \"{}\" type mpegvideo alias kestrin", {path});
}

std::string sound_failure_message(std::string_view path, std::string_view reason) {
  return fill("Your sound \"{}\" couldn't be played ({}), so the Windows sound played instead.",
              {path, reason});
}

}  // namespace kestrin
