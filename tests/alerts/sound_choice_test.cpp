// What a sound setting plays and what the user is told, without playing anything.

#include "alerts/sound_choice.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrin {
namespace {

TEST(SoundChoice, PathIsTrimmedUnquotedAndPickedByItsExtension) {
  using enum SoundPlayer;
  struct Case {
    std::string setting;
    SoundChoice choice;
  };
  // White space goes first, then the quotes at either end, with no second trim: " quoted inside
  // ".mp3 loses its first quote but keeps the space behind it. Only the last extension counts, in
  // any letter case, and it needs its dot: alarm.wav.mp3 and wav both go to media.
  const Case cases[] = {
      {"", {windows_sound, ""}},
      {" \t\xE3\x80\x80 ", {windows_sound, ""}},  // Unicode white space counts
      {"\"\"", {windows_sound, ""}},
      {"  \"\"\"  ", {windows_sound, ""}},
      {"C:\\Sounds\\Ding.WAV", {wave, "C:\\Sounds\\Ding.WAV"}},
      {"  \"C:\\My Sounds\\ding.wav\"  ", {wave, "C:\\My Sounds\\ding.wav"}},
      {"\"\"ding.wav\"", {wave, "ding.wav"}},
      {"d:\\x.Wav", {wave, "d:\\x.Wav"}},
      {".wav", {wave, ".wav"}},
      {"alarm.mp3", {media, "alarm.mp3"}},
      {"alarm.wav.mp3", {media, "alarm.wav.mp3"}},
      {"C:\\Sounds\\alarm", {media, "C:\\Sounds\\alarm"}},
      {"wav", {media, "wav"}},
      {"C:\\a.wave", {media, "C:\\a.wave"}},
      {"\xC3\x84rger.WAV", {wave, "\xC3\x84rger.WAV"}},  // the path keeps its own case
      {"\" quoted inside \".mp3", {media, " quoted inside \".mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    EXPECT_EQ(choose_sound(c.setting), c.choice);
  }
}

TEST(SoundChoice, WaveHeader) {
  using namespace std::string_literals;
  struct Case {
    std::string bytes;
    bool wave;
  };
  // The s suffix keeps the zero bytes: without it a string would end at its first zero, leaving
  // just RIFF. Twelve bytes decide: RIFF, four size bytes of any value, then WAVE, both in
  // capitals. The cut case has 11.
  const Case cases[] = {
      {"RIFF\x24\x08\x00\x00WAVEfmt "s, true},
      {"RIFF\0\0\0\0WAVE"s, true},
      {"RIFF\0\0\0\0WAV"s, false},  // cut short
      {"", false},
      {"ID3\x04\0\0\0\0\0\0\0\0"s, false},  // an MP3 named .wav
      {"RIFF\0\0\0\0AVI "s, false},
      {"riff\0\0\0\0wave"s, false},
      {"not a sound at all", false},
  };
  for (const Case& c : cases) {
    // Escapes the zero and control bytes, which would otherwise garble the trace.
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(starts_like_wave(c.bytes), c.wave);
  }
}

TEST(SoundChoice, MciCommandsAndTheFailureMessage) {
  // The quotes keep a path with spaces in one piece for MCI. The alias given at open is the name
  // that play and close use, so the three strings must change together.
  EXPECT_EQ(mci_open_command("C:\\My Sounds\\alarm.mp3"),
            "open \"C:\\My Sounds\\alarm.mp3\" type mpegvideo alias kestrin");
  EXPECT_EQ(kMciClose, "close kestrin");
  EXPECT_EQ(kMciPlay, "play kestrin");
  EXPECT_EQ(sound_failure_message("C:\\Sounds\\Ding.WAV", kSoundFileMissing),
            "Your sound \"C:\\Sounds\\Ding.WAV\" couldn't be played (the file isn't there), so the "
            "Windows sound played instead.");
  EXPECT_EQ(sound_failure_message("alarm.mp3", kSoundFileUnreadable),
            "Your sound \"alarm.mp3\" couldn't be played (Windows couldn't read it), so the "
            "Windows sound played instead.");
}

}  // namespace
}  // namespace kestrin
