// Starting notes, pitch values and the level registers.
#include "music/notes.h"
#include "music_fixture.h"

namespace musictest {
namespace {

// One pattern: channel c plays track c; tracks not given are empty.
TestModule OneChannelSong(int channel, const Track& track) {
  TestModule m;
  m.Pattern({0, 1, 2, 3, 4, 5, 6, 7, 8});
  for (uint16_t t = 0; t < 9; ++t) m.AddTrack(t, t == channel ? track : Track().Skip(64));
  return m;
}

TEST_F(PlayerTest, ANoteStartWritesTheInstrumentLevelsAndARetrigger) {
  Play(OneChannelSong(4, Track().Event(A, 4, 1, 0, 0).Skip(63)));
  ToFirstRow();
  // Channel 4: modulator 29h, carrier 2Ch. A = F-number 241h.
  const Writes expected = {{0x29, 0x01}, {0x2C, 0x02}, {0x49, 0x8A}, {0x4C, 0x45}, {0x69, 0xF2}, {0x6C, 0xE3},
                           {0x89, 0x53}, {0x8C, 0x64}, {0xE9, 0x00}, {0xEC, 0x01}, {0x4C, 0x45}, {0x49, 0x8A},
                           {0xC4, 0x0E}, {0xA4, 0x41}, {0xB4, 0x02}, {0xB4, 0x32}};
  EXPECT_EQ(Tick(), expected);
  EXPECT_EQ(Channel(4).note, A);
  EXPECT_EQ(Channel(4).octave, 4);
  EXPECT_EQ(Channel(4).volume, 63);
  EXPECT_EQ(State().carrierLevel[4], 0x05);
  EXPECT_EQ(State().modulatorLevel[4], 0x0A);
}

TEST(NotePitch, OneScaleOf344StepsAnOctave) {
  EXPECT_EQ(NotePitch(C, 0), 1);
  EXPECT_EQ(NotePitch(A, 4), 1611);
  EXPECT_EQ(NotePitch(B, 7), 2713);
  EXPECT_EQ(NotePitch(0, 3), NotePitch(C, 3)) << "a channel without a note counts as C";
}

class PitchTest : public PlayerTest {};

TEST_F(PitchTest, WritePitchOfEveryNoteMatchesTheNoteStart) {
  for (uint8_t octave = 0; octave < 8; ++octave) {
    for (uint8_t note = 1; note <= 12; ++note) {
      log_.clear();
      WritePitch(3, int16_t(NotePitch(note, octave)));
      const uint16_t f = FNumberTable[note - 1];
      EXPECT_EQ(log_, Writes({{0xA3, uint8_t(f & 0xFF)}, {0xB3, uint8_t(f >> 8 | octave << 2 | 0x20)}}))
          << int(note) << " " << int(octave);
    }
  }
}

TEST_F(PitchTest, WritePitchHoldsTheRange) {
  const struct {
    int16_t pitch;
    Writes writes;
  } cases[] = {
      {-1, {{0xA0, 0x56}, {0xB0, 0x21}}},      // block 0, F-number 342
      {-32768, {{0xA0, 0x56}, {0xB0, 0x21}}},
      {0, {{0xA0, 0x56}, {0xB0, 0x21}}},
      {2713, {{0xA0, 0x87}, {0xB0, 0x3E}}},    // block 7, F-number 647
      {2714, {{0xA0, 0x87}, {0xB0, 0x3E}}},
      {32767, {{0xA0, 0x87}, {0xB0, 0x3E}}},
      {343, {{0xA0, 0xAD}, {0xB0, 0x22}}},     // block 0, F-number 685
      {344, {{0xA0, 0x56}, {0xB0, 0x25}}},     // block 1, F-number 342
  };
  for (const auto& c : cases) {
    log_.clear();
    WritePitch(0, c.pitch);
    EXPECT_EQ(log_, c.writes) << c.pitch;
  }
}

TEST_F(PlayerTest, VolumeScalesTheCarrierAndTheModulatorOnlyWhenAdditive) {
  TestModule m = OneChannelSong(0, Track().Event(C, 4, 1, 4, 20).Event(C, 4, 2, 4, 20).Effect(4, 0).Effect(4, 100).Skip(60));
  m.instruments[1][6] = 0x80;  // additive instrument with carrier base level 0
  Play(m);
  ToFirstRow();
  // Volume 20: loudness 35, attenuation 28. The row action comes before the note start, so
  // it still sees the base levels of the channel's previous note (none yet).
  EXPECT_EQ(LevelWrites(Tick(), 0x20),
            Writes({{0x43, 0x40 | 28}, {0x40, 0x80}, {0x40, 0x8A}, {0x43, 0x45}, {0x43, 0x40 | (28 + 5)}, {0x40, 0x8A}}));
  Ticks(5);
  // Additive: the modulator (base 0Ch) is scaled as well.
  const Writes additive = LevelWrites(Tick(), 0x20);
  ASSERT_GE(additive.size(), 2u);
  EXPECT_EQ(Writes(additive.end() - 2, additive.end()), Writes({{0x43, 0x80 | 28}, {0x40, 0x40 | (0x0C + 28)}}));
  Ticks(5);
  // Volume 0: full attenuation on both operators, also for a carrier of base level 0.
  EXPECT_EQ(LevelWrites(Tick(), 0x20),
            Writes({{0x43, 0x80 | 28}, {0x40, 0x40 | (0x0C + 28)}, {0x43, 0x80 | 63}, {0x40, 0x40 | 63}}));
  Ticks(5);
  // A volume above 63 counts as 63: the base levels as they are.
  const Writes loudest = LevelWrites(Tick(), 0x20);
  ASSERT_GE(loudest.size(), 2u);
  EXPECT_EQ(Writes(loudest.end() - 2, loudest.end()), Writes({{0x43, 0x80}, {0x40, 0x4C}}));
  EXPECT_EQ(Channel(0).volume, 63);
}

TEST_F(PlayerTest, EffectThreeSetsTheOperatorLevelsFromTheDigits) {
  const struct {
    uint8_t parameter;
    uint8_t carrier, modulator;  // base levels after the note start
  } cases[] = {{47, 63 - 28, 63 - 49}, {40, 63 - 28, 0x0C}, {7, 0x03, 63 - 49}, {0, 0x03, 0x0C}, {120, 0x6B, 0x0C}, {99, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.parameter));
    TearDown();
    SetUp();
    Play(OneChannelSong(0, Track().Event(C, 4, 2, 3, c.parameter).Skip(63)));
    ToFirstRow();
    const Writes levels = LevelWrites(Tick(), 0x20);
    EXPECT_EQ(State().carrierLevel[0], c.carrier);
    EXPECT_EQ(State().modulatorLevel[0], c.modulator);
    // The registers first get the instrument's bytes, then the levels with volume 63.
    ASSERT_EQ(levels.size(), 4u);
    EXPECT_EQ(levels[2], Write(0x43, uint8_t(0xC0 | (c.carrier & 0x3F))));
    EXPECT_EQ(levels[3], Write(0x40, uint8_t(0x40 | c.modulator)));
  }
}

TEST_F(PlayerTest, ANoteWithoutInstrumentIsStoredButNotHeard) {
  Play(OneChannelSong(0, Track().Event(C, 4, 1, 0, 0).Event(E, 5, 0, 0, 0).Skip(62)));
  ToFirstRow();
  Tick();
  Ticks(5);
  EXPECT_TRUE(Tick().empty());
  EXPECT_EQ(Channel(0).note, E);
  EXPECT_EQ(Channel(0).octave, 5);
}

TEST_F(PlayerTest, AnInstrumentWithoutNoteRewritesOnlyTheLevels) {
  // C4 with the FM instrument at volume 20, then the additive instrument alone, and again
  // with a tone portamento note.
  Play(OneChannelSong(0, Track().Event(C, 4, 1, 4, 20).Event(0, 0, 2, 10, 0).Effect(4, 20).Event(E, 4, 1, 8, 0).Skip(60)));
  ToFirstRow();
  Tick();
  Ticks(5);
  // New key-scale bits and connection, the base levels of the sounding note, volume 63.
  EXPECT_EQ(Tick(), Writes({{0x43, 0xC0 | 0x05}, {0x40, 0x40 | 0x0A}}));
  EXPECT_EQ(Channel(0).volume, 63);
  EXPECT_EQ(Channel(0).instrument, 2);
  Ticks(5);
  Tick();
  Ticks(5);
  const Writes glide = Tick();
  ASSERT_GE(glide.size(), 2u);
  EXPECT_EQ(Writes(glide.begin(), glide.begin() + 2), Writes({{0x43, 0x45}, {0x40, 0x8A}}));
  EXPECT_EQ(Channel(0).note, C) << "effect 8 keeps the sounding note";
}

}  // namespace
}  // namespace musictest
