// Pattern effects: the pitch, volume and depth writes of each effect, tick by tick.
#include "music/notes.h"
#include "music_fixture.h"

namespace musictest {
namespace {

// Plays channel 0's track from row 0; returns the writes of the five ticks after each of
// the first `rows` row ticks, and leaves the row ticks' writes in rowWrites.
class EffectTest : public PlayerTest {
 protected:
  void PlayTrack(const Track& track) {
    Play(SongOf({{{0, track}}}));
    ToFirstRow();
  }
  // The five effect ticks of the current row, each tick's writes.
  std::vector<Writes> RowTicks() {
    std::vector<Writes> ticks;
    for (int i = 0; i < 5; ++i) ticks.push_back(Tick());
    return ticks;
  }
  static std::vector<Writes> Pitches(std::initializer_list<int> pitches) {
    std::vector<Writes> out;
    for (int p : pitches) out.push_back(PitchWrites(0, p));
    return out;
  }
};

TEST_F(EffectTest, ArpeggioCyclesBaseTensAndUnits) {
  const struct {
    uint8_t note, octave, parameter;
    std::initializer_list<int> pitches;  // the five ticks: base, +T, +U, base, +T
  } cases[] = {
      {C, 4, 37, {NotePitch(C, 4), NotePitch(Ds, 4), NotePitch(G, 4), NotePitch(C, 4), NotePitch(Ds, 4)}},
      // B with T = 1 is C of the next octave; in octave 7 it is held at B.
      {B, 3, 10, {NotePitch(B, 3), NotePitch(C, 4), NotePitch(B, 3), NotePitch(B, 3), NotePitch(C, 4)}},
      {B, 7, 10, {2713, 2713, 2713, 2713, 2713}},
      {A, 7, 12, {NotePitch(A, 7), NotePitch(As, 7), 2713, NotePitch(A, 7), NotePitch(As, 7)}},
      {C, 2, 127, {NotePitch(C, 2), NotePitch(C, 3), NotePitch(G, 2), NotePitch(C, 2), NotePitch(C, 3)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.parameter));
    TearDown();
    SetUp();
    PlayTrack(Track().Event(c.note, c.octave, 1, 0, c.parameter).Skip(63));
    Tick();
    EXPECT_EQ(RowTicks(), Pitches(c.pitches));
    EXPECT_EQ(Channel(0).arpeggioPhase, 2);
  }
}

TEST_F(EffectTest, ArpeggioWithParameterZeroWritesNothing) {
  PlayTrack(Track().Event(C, 4, 1, 0, 0).Skip(63));
  Tick();
  for (const Writes& w : RowTicks()) EXPECT_TRUE(w.empty());
  EXPECT_EQ(Channel(0).arpeggioPhase, 0);
}

TEST_F(EffectTest, ASlideOnANewNoteStepsBeforeTheNoteStarts) {
  PlayTrack(Track().Event(C, 4, 1, 1, 9).Skip(63));
  const Writes row = Tick();
  ASSERT_EQ(row.size(), 18u);
  EXPECT_EQ(Writes(row.begin(), row.begin() + 2), PitchWrites(0, NotePitch(C, 4) + 9));
  EXPECT_EQ(row.back(), Write(0xB0, 0x31)) << "the note itself starts at the plain table frequency";
  EXPECT_EQ(Tick(), PitchWrites(0, NotePitch(C, 4) + 18));
}

TEST_F(EffectTest, SlidesStopAtTheEndsOfTheRange) {
  // Down from C0 (pitch 1) to the floor, then up with 0: the pitch stays at 0.
  PlayTrack(Track().Event(C, 0, 1, 2, 5).Effect(1, 0).Event(As, 7, 1, 1, 100).Skip(61));
  const Writes row = Tick();
  EXPECT_EQ(Writes(row.begin(), row.begin() + 2), PitchWrites(0, 0));
  EXPECT_EQ(RowTicks(), Pitches({0, 0, 0, 0, 0}));
  EXPECT_EQ(Channel(0).slide, -1);
  EXPECT_EQ(Only(Tick(), {0xA0, 0xB0}), PitchWrites(0, 0));
  EXPECT_EQ(RowTicks(), Pitches({0, 0, 0, 0, 0}));
  // Up from A#7 (2667) by 100: held at 2713, B of octave 7.
  const Writes top = Tick();
  EXPECT_EQ(Writes(top.begin(), top.begin() + 2), PitchWrites(0, 2713));
  EXPECT_EQ(RowTicks(), Pitches({2713, 2713, 2713, 2713, 2713}));
  EXPECT_EQ(Channel(0).slide, 2713 - NotePitch(As, 7));
}

TEST_F(EffectTest, TonePortamentoLandsExactlyOnItsTarget) {
  const struct {
    uint8_t from, to, speed;
    std::initializer_list<int> pitches;  // row action, then the five ticks
  } cases[] = {
      {Cs, C, 100, {1, 1, 1, 1, 1, 1}},          // down from 21 to 1: the step passes below 0
      {C, D, 30, {31, 43, 43, 43, 43, 43}},      // up from 1 to 43
      {D, C, 15, {28, 13, 1, 1, 1, 1}},          // down in steps of 15
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.speed));
    TearDown();
    SetUp();
    PlayTrack(Track().Event(c.from, 0, 1, 10, 0).Event(c.to, 0, 0, 8, c.speed).Skip(62));
    Tick();
    Ticks(5);
    std::vector<Writes> got = {Only(Tick(), {0xA0, 0xB0})};
    for (const Writes& w : RowTicks()) got.push_back(w);
    EXPECT_EQ(got, Pitches(c.pitches));
    EXPECT_EQ(Channel(0).slide, NotePitch(c.to, 0) - NotePitch(c.from, 0));
  }
}

TEST_F(EffectTest, TonePortamentoWithoutSpeedUsesTheLastParameterOfAnyEffect) {
  // The volume 40 of effect 4 becomes the glide's step.
  PlayTrack(Track().Event(C, 4, 1, 4, 40).Event(C, 5, 0, 8, 0).Skip(62));
  Tick();
  Ticks(5);
  EXPECT_EQ(Only(Tick(), {0xA0, 0xB0}), PitchWrites(0, NotePitch(C, 4) + 40));
  EXPECT_EQ(RowTicks(), Pitches({1377 + 80, 1377 + 120, 1377 + 160, 1377 + 200, 1377 + 240}));
  EXPECT_EQ(Channel(0).portamentoSpeed, 40);
  EXPECT_EQ(Channel(0).portamentoTarget, NotePitch(C, 5));
}

TEST_F(EffectTest, ExtendedVolumeSlides) {
  const struct {
    uint8_t start, parameter;
    std::initializer_list<int> volumes;  // after the row tick and each of the five ticks
  } cases[] = {
      {10, 25, {15, 20, 25, 30, 35, 40}},  // T = 2: every tick, 6 x U a row at speed 6
      {40, 29, {49, 58, 63, 63, 63, 63}},
      {10, 33, {7, 4, 1, 0, 0, 0}},        // T = 3: down to 0
      {10, 45, {15, 15, 15, 15, 15, 15}},  // T = 4: once per row
      {10, 59, {1, 1, 1, 1, 1, 1}},        // T = 5
      {10, 65, {10, 10, 10, 10, 10, 10}},  // T = 6..9 and 10..12: nothing
      {10, 125, {10, 10, 10, 10, 10, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.parameter));
    TearDown();
    SetUp();
    PlayTrack(Track().Event(C, 4, 1, 4, c.start).Effect(9, c.parameter).Skip(62));
    Tick();
    Ticks(5);
    std::vector<int> got;
    Tick();
    got.push_back(Channel(0).volume);
    for (int i = 0; i < 5; ++i) {
      const Writes w = Tick();
      got.push_back(Channel(0).volume);
      EXPECT_EQ(w.empty(), c.parameter / 10 != 2 && c.parameter / 10 != 3) << i;
    }
    EXPECT_EQ(got, std::vector<int>(c.volumes));
  }
}

TEST_F(EffectTest, DepthBitsAreSharedByAllChannels) {
  Play(SongOf({{{0, Track().Effect(9, 1).Effect(9, 0).Skip(62)}, {4, Track().Effect(9, 17).Effect(9, 10).Skip(62)}}}));
  ToFirstRow();
  EXPECT_EQ(Only(Tick(), {0xBD}), Writes({{0xBD, 0x80}, {0xBD, 0xC0}}));
  EXPECT_TRUE(Ticks(5).empty());
  EXPECT_EQ(Only(Tick(), {0xBD}), Writes({{0xBD, 0x40}, {0xBD, 0x00}}));
  EXPECT_EQ(DepthBits, 0);
}

}  // namespace
}  // namespace musictest
