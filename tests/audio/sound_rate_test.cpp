// The --rate value every tool that writes sound takes: Hz in range, or native.
#include "audio/sound_rate.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(SoundRate, NamesHzInRangeOrTheChipsOwnRate) {
  const struct {
    const char* text;
    // No value means the text is refused. 999 and 384001 lie one step outside the bounds, and a
    // sign, a trailing space or a unit spoils the number; leading zeros do not.
    std::optional<uint32_t> rate;
  } cases[] = {
      {"48000", 48000},   {"1000", 1000},     {"384000", 384000}, {"44100", 44100}, {"native", 49716},
      {"NATIVE", 49716},  {"49716", 49716},   {"999", {}},        {"384001", {}},   {"", {}},
      {"-48000", {}},     {"48000 ", {}},     {"48k", {}},        {"4294967344", {}},
      {"0048000", 48000},
  };
  for (const auto& c : cases) {
    // The second argument is what native stands for, in either case.
    EXPECT_EQ(audio::ParseSoundRate(c.text, 49716), c.rate) << "'" << c.text << "'";
  }
  EXPECT_EQ(audio::SoundRateMistake("48k"), "--rate wants a rate in Hz from 1000 to 384000 or native, not '48k'");
}

}  // namespace
