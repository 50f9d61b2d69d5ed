// The clockwork of the player: row ticks, effect ticks, positions, jumps, skips and the timer.
#include "music_fixture.h"

namespace musictest {
namespace {

// Builds small songs, runs them tick by tick and compares the register writes and the player's
// state with exact values. At the starting speed of 6 a row is played when tickCountdown runs out,
// and the five ticks after it carry only running effects. ToFirstRow stops one tick short of row
// 0, so the Tick that follows plays it and later tick counts are reckoned from there. Tests that
// play several songs call TearDown and SetUp between them for a fresh player.
constexpr int kC4 = 1377;  // pitch value of C in octave 4

TEST_F(PlayerTest, TheFirstRowIsPlayedOnTheSixthTick) {
  Play(SongOf({{{0, Track().Event(C, 4, 1, 0, 0).Skip(63)}}}));
  EXPECT_TRUE(Ticks(5).empty());
  EXPECT_EQ(State().tickCountdown, 1);
  EXPECT_EQ(Tick().size(), 16u);
  EXPECT_EQ(State().row, 1);
  EXPECT_EQ(State().tickCountdown, 6);
}

TEST_F(PlayerTest, AnEventFollowedByBFhActsOnlyDuringItsRow) {
  Play(SongOf({{{0, Track().Event(C, 4, 1, 1, 2).Skip(63)}}, {{0, Track().Skip(64)}}}));
  ToFirstRow();
  Tick();
  // The row tick has already slid by 2, so the five ticks after it go from kC4 + 4 to kC4 + 12:
  // six steps for the row.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Tick(), PitchWrites(0, kC4 + 2 + 2 * i));
  EXPECT_TRUE(Ticks(6 * 63).empty());
  EXPECT_EQ(State().orderPosition, 1);
  EXPECT_EQ(State().row, 0);
  Ticks(6 * 64);
  EXPECT_EQ(State().orderPosition, 0) << "past the last position the song starts again";
  EXPECT_EQ(Tick().size(), 18u) << "position 0, row 0 again: slide step and note start";
}

TEST_F(PlayerTest, SpeedOnePlaysARowEveryTickAndNoTickActions) {
  Play(SongOf({{{0, Track().Effect(7, 1).Skip(63)},
                {1, Track().Event(C, 4, 1, 1, 5).Effect(1, 5).Effect(1, 5).Skip(61)}}}));
  ToFirstRow();
  Tick();
  EXPECT_EQ(State().speed, 1);
  for (int row = 1; row <= 2; ++row) {
    // At speed 1 no ticks lie between rows, so the slide gets one step per row: kC4 + 5 on row 0,
    // then + 10 and + 15.
    EXPECT_EQ(Only(Tick(), {0xA1, 0xB1}), PitchWrites(1, kC4 + 5 + 5 * row));
    EXPECT_EQ(State().row, row + 1);
  }
  EXPECT_TRUE(Ticks(10).empty());
  EXPECT_EQ(State().row, 13);
}

TEST_F(PlayerTest, SpeedCommandsForTheTimerDoNothingInExternalMode) {
  Play(SongOf({{{0, Track().Effect(7, 0).Effect(7, 40).Effect(7, 127).Effect(7, 31).Skip(60)}}}));
  const uint32_t divisor = pc::TimerDivisor();
  ToFirstRow();
  // Three rows of six ticks cover the parameters 0, 40 and 127. The next tick plays the fourth
  // row, whose 31 is taken as a speed and reloads the countdown at once.
  Ticks(18);
  EXPECT_EQ(pc::TimerDivisor(), divisor);
  EXPECT_EQ(State().speed, 6);
  Tick();
  EXPECT_EQ(State().speed, 31);
  EXPECT_EQ(State().tickCountdown, 31);
}

TEST_F(PlayerTest, InternalTimerModeHooksInterruptEightItself) {
  Load(SongOf({{{0, Track().Event(C, 4, 1, 0, 0).Effect(7, 0).Effect(7, 50).Effect(7, 127).Skip(60)}}}));
  const pc::InterruptHandler bios = pc::GetInterruptVector(8);
  Start(0);
  EXPECT_EQ(pc::GetInterruptVector(8), &PlayerTimerInterrupt);
  EXPECT_EQ(pc::TimerDivisor(), 0x5D37u);
  // The count running when the divisor was written finishes first (no command byte).
  pc::RunMachine(nullptr, (65536 + 5 * 23863 + 23) / 24);
  // Six counts have run out: 65536 clocks, then five times 23863, 184851 in all. At 24 clocks per
  // sample the run above covers them with 7703 samples.
  EXPECT_EQ(pc::TimerInterruptCount(), 6u);
  EXPECT_EQ(pc::EndOfInterruptCount(), 6u);
  EXPECT_EQ(pc::BiosTickCount(), 0u);
  EXPECT_EQ(State().row, 1) << "the sixth tick played row 0";
  const struct {
    uint32_t divisor;
  } tempo[] = {{65535}, {1193180 / 50}, {1193180 / 127}};
  for (const auto& t : tempo) {
    Ticks(6);
    EXPECT_EQ(pc::TimerDivisor(), t.divisor);
  }
  log_.clear();
  StopPlayer();
  started_ = false;
  EXPECT_EQ(pc::GetInterruptVector(8), bios);
  EXPECT_EQ(pc::TimerDivisor(), 65535u);
  EXPECT_EQ(log_.size(), 257u) << "the chip is silenced after the unhook";
}

TEST_F(PlayerTest, APatternBreakToALaterRowStopsTheTickEffectsOfItsRow) {
  for (uint8_t breakRow : {0, 5}) {
    SCOPED_TRACE(int(breakRow));
    TearDown();
    SetUp();
    // The break parameter keeps only its low six bits (69 = 40h + 5).
    Play(SongOf({{{0, Track().Event(C, 4, 1, 1, 4).Skip(63)}, {1, Track().Effect(6, breakRow == 0 ? 64 : 69).Skip(63)}},
                 {{0, Track().Skip(3).Skip(1).Event(E, 4, 1, 0, 0).Event(G, 4, 1, 0, 0).Skip(58)},
                  {2, Track().Skip(2).Event(C, 3, 2, 0, 0).Skip(61)}}}));
    ToFirstRow();
    Tick();
    EXPECT_EQ(State().orderPosition, 1);
    EXPECT_EQ(State().row, breakRow);
    const Writes rest = Ticks(5);
    if (breakRow == 0) {
      EXPECT_EQ(rest.size(), 10u) << "a jump to row 0 leaves the slide running";
      EXPECT_EQ(Only(Tick(), {0xB0}).size(), 0u);
      continue;
    }
    EXPECT_TRUE(rest.empty());
    for (int c = 0; c < 9; ++c) EXPECT_EQ(State().skipCount[c] & 0x80, 0x80) << c;
    // Row 5 holds G on channel 0 and nothing on channel 2 (its event was on row 2).
    const Writes row5 = Tick();
    // 02h belongs to the G, so the way to row 5 has passed both skips and the E on row 4.
    EXPECT_EQ(Only(row5, {0xA0}), Writes({{0xA0, 0x02}}));
    EXPECT_TRUE(Only(row5, {0xA2, 0xB2}).empty());
  }
}

TEST_F(PlayerTest, ABreakOnTheLastPositionRestartsTheSongWithoutReadingBeyondIt) {
  Play(SongOf({{{0, Track().Event(C, 4, 1, 0, 0).Skip(1).Effect(6, 10).Skip(61)},
                {1, Track().Event(E, 4, 1, 1, 3).Skip(63)}}}));
  ToFirstRow();
  Tick();
  Ticks(5);
  Tick();
  Ticks(5);
  Tick();  // row 2: the break
  // The break asks for row 10 of a position past the end, so its row is dropped as well and play
  // resumes at row 0.
  EXPECT_EQ(State().orderPosition, 0);
  EXPECT_EQ(State().row, 0);
  for (int c = 0; c < 9; ++c) EXPECT_EQ(State().skipCount[c] & 0x80, 0x80) << c;
  EXPECT_TRUE(Ticks(5).empty());
  EXPECT_EQ(Only(Tick(), {0xA0, 0xA1}).size(), 3u) << "row 0 again: both notes start, one slides";
}

TEST_F(PlayerTest, APositionJumpAtOrPastTheLengthRestartsTheSong) {
  for (uint8_t target : {2, 9, 127}) {
    SCOPED_TRACE(int(target));
    TearDown();
    SetUp();
    Play(SongOf({{{0, Track().Skip(64)}}, {{3, Track().Effect(5, target).Skip(63)}}}));
    ToFirstRow();
    Ticks(6 * 64);
    EXPECT_EQ(State().orderPosition, 1);
    Tick();
    EXPECT_EQ(State().orderPosition, 0);
    EXPECT_EQ(State().row, 0);
  }
}

TEST_F(PlayerTest, OfTwoJumpsInOneRowTheHigherChannelWinsEntirely) {
  // Channel 5 decides both values: its jump to position 2 starts at row 0, not at channel 2's row
  // 7, and its break to row 7 goes to the next position, 1, not to 2.
  const struct {
    Track low, high;
    uint8_t order, row;
  } cases[] = {
      {Track().Effect(6, 7).Skip(63), Track().Effect(5, 2).Skip(63), 2, 0},
      {Track().Effect(5, 2).Skip(63), Track().Effect(6, 7).Skip(63), 1, 7},
  };
  for (const auto& c : cases) {
    TearDown();
    SetUp();
    TestModule m = SongOf({{{2, c.low}, {5, c.high}}, {{0, Track().Skip(64)}}, {{0, Track().Skip(64)}}});
    Play(m);
    ToFirstRow();
    Tick();
    EXPECT_EQ(State().orderPosition, c.order);
    EXPECT_EQ(State().row, c.row);
  }
}

TEST_F(PlayerTest, SkipItem80hStopsReadingButKeepsTheEffectRunning) {
  Play(SongOf({{{0, Track().Event(C, 4, 1, 1, 2).Raw(0x80).Event(E, 4, 1, 0, 0).Skip(62)}},
               {{0, Track().Event(G, 4, 1, 0, 0).Skip(63)}}}));
  ToFirstRow();
  Tick();
  Ticks(5);
  EXPECT_TRUE(Tick().empty()) << "row 1: the 80h item";
  // This is 80h less one, so bit 7 is clear; after a break to a later row it is set and the slide
  // stops.
  EXPECT_EQ(State().skipCount[0], 0x7F);
  EXPECT_EQ(Tick(), PitchWrites(0, kC4 + 2 * 7));
  Ticks(4);
  EXPECT_TRUE(Tick().empty()) << "row 2: its event is never read";
  EXPECT_EQ(Channel(0).note, C);
  // Five ticks finish row 2 and 61 rows of six follow, so the next tick plays row 0 of the second
  // position.
  Ticks(6 * 61 + 5);
  EXPECT_EQ(Only(Tick(), {0xA0}), Writes({{0xA0, 0x02}})) << "the next pattern reads again: G";
}

TEST_F(PlayerTest, ANoteWithEffectEightGlidesWithoutRestarting) {
  Play(SongOf({{{0, Track().Event(C, 4, 1, 1, 10).Event(G, 5, 1, 8, 20).Skip(62)}}}));
  ToFirstRow();
  Tick();
  Ticks(5);
  EXPECT_EQ(Channel(0).slide, 60);
  const Writes glide = Tick();
  EXPECT_EQ(Channel(0).note, C);
  EXPECT_EQ(Channel(0).octave, 4);
  // Row 0 left 60 (six steps of 10) and the glide adds 20 on its row tick. The G is only the
  // target, so note and octave stay those of the C.
  EXPECT_EQ(Channel(0).slide, 80);
  for (const Write& w : Only(glide, {0xB0})) EXPECT_NE(w.second & 0x20, 0) << "never keyed off";
  EXPECT_EQ(Only(glide, {0xA0, 0xB0}), PitchWrites(0, kC4 + 80));
}

}  // namespace
}  // namespace musictest
