// One check's warnings as one batch: its text, its one sound, the pop-up's text.

#include "alerts/alert_batch.h"

#include <gtest/gtest.h>

#include "alerts/sound_choice.h"

namespace kestrin {
namespace {

const AlertEvent kLost{"Your T-Mobile box lost its 5G signal.", false};
const AlertEvent kBack{"Your T-Mobile box has its 4G signal back (3 bars).", true};
const AlertEvent kGoodAgain{"Laptop's Wi-Fi signal is good again (-67).", true};

TEST(AlertBatch, TextJoinsTheEventsInOrderWithOneSpace) {
  EXPECT_EQ(batch_text({kLost}), kLost.text);
  EXPECT_EQ(batch_text({kBack, kLost, kGoodAgain}),
            "Your T-Mobile box has its 4G signal back (3 bars). Your T-Mobile box lost its 5G "
            "signal. Laptop's Wi-Fi signal is good again (-67).");
}

TEST(AlertBatch, AnyBadNewsPlaysTheBadSoundOnly) {
  Settings settings;
  settings.sound_bad = "bad.wav";
  settings.sound_good = "good.mp3";
  struct Case {
    std::vector<AlertEvent> events;
    BatchSound sound;
  };
  // The bad event comes alone, last after two good ones, and first, so a choice made from only the
  // first or only the last event would fail one of these cases.
  const Case cases[] = {
      {{kLost}, {"bad.wav", kBadNewsSound}},
      {{kBack, kGoodAgain}, {"good.mp3", kGoodNewsSound}},
      {{kBack, kGoodAgain, kLost}, {"bad.wav", kBadNewsSound}},
      {{kLost, kBack}, {"bad.wav", kBadNewsSound}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(batch_text(c.events));
    EXPECT_EQ(batch_sound(settings, c.events), c.sound);
  }
  // Windows looks a system sound up by exactly these alias names, so they are fixed strings and
  // not wording that can be changed freely.
  EXPECT_EQ(kBadNewsSound, "SystemExclamation");
  EXPECT_EQ(kGoodNewsSound, "SystemAsterisk");
}

TEST(AlertBatch, OpenPopUpCollectsNewestFirstAHiddenOneStartsAfresh) {
  EXPECT_EQ(popup_text(false, "read before", "New one."), "New one.");
  EXPECT_EQ(popup_text(true, "First batch.", "Second batch."), "Second batch.\r\nFirst batch.");
  // Open but still empty: no line break may trail the new text.
  EXPECT_EQ(popup_text(true, "", "Only one."), "Only one.");
  // A batch of two shows one warning a line, in the batch's order, above the older ones.
  const std::string lines = batch_lines({kLost, kBack});
  EXPECT_EQ(lines, kLost.text + "\r\n" + kBack.text);
  EXPECT_EQ(popup_text(true, "Older.", lines), lines + "\r\nOlder.");
}

TEST(AlertBatch, APopUpLeftOpenKeepsOnlyTheNewestLines) {
  std::string shown;
  for (int i = 0; i < 250; ++i) shown = popup_text(true, shown, "Warning " + std::to_string(i));
  // Lines are joined by breaks with none at the end, so the count is one more than the line feeds.
  std::size_t lines = 1;
  for (char c : shown) lines += c == '\n';
  EXPECT_EQ(lines, kPopupLines);
  EXPECT_TRUE(shown.starts_with("Warning 249\r\nWarning 248\r\n"));
  // Warnings 249 down to 50 are 200 lines, so the 50 here depends on kPopupLines and must change
  // with it. The leading break shows that the cut falls between whole lines.
  EXPECT_TRUE(shown.ends_with("\r\nWarning 50")) << shown.substr(shown.size() - 30);
}

}  // namespace
}  // namespace kestrin
