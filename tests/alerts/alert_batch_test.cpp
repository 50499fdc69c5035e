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
  EXPECT_EQ(kBadNewsSound, "SystemExclamation");
  EXPECT_EQ(kGoodNewsSound, "SystemAsterisk");
}

TEST(AlertBatch, OpenPopUpCollectsAHiddenOneStartsAfresh) {
  EXPECT_EQ(popup_text(false, "read before", "New one."), "New one.");
  EXPECT_EQ(popup_text(true, "First batch.", "Second batch."), "First batch. Second batch.");
}

}  // namespace
}  // namespace kestrin
