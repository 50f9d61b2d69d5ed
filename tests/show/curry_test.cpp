// The walker: its walk, its pictures and flame per time window, and the fire it lights.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "image/sprite_bank.h"
#include "pc/host.h"
#include "render/blend.h"
#include "render/glow.h"
#include "render/render_support.h"
#include "show/actors.h"
#include "show/scene.h"

namespace {

// Runs the walker and fire routines one call at a time and checks the actor, glow cells or frame
// pixels they leave. The fixture feeds them through globals: solid pictures in SpriteBank, two
// glow buffers and a blend table holding a single value. A test then sets CurryActor or the random
// state, calls a step or draw function with a time, and compares. The fixture owns the memory
// behind the sprite and glow globals, so TearDown has to unhook it.
constexpr uint8_t kFlame = 250;  // every blend-table entry: marks pixels the glow drew
constexpr int32_t kPictureWidth = 40;
constexpr int32_t kPictureHeight = 30;
// Slots 2 to 8 give 12 to 18, so a pixel tells which picture drew it and cannot be mistaken for
// the empty frame's 0 or the flame's 250.
uint8_t PictureColour(int32_t slot) { return uint8_t(10 + slot); }

// Walker pictures in slots 2..8, each one solid colour, and the flame and fire buffers.
class WalkerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetMachine();
    for (int32_t slot = 2; slot <= 8; ++slot) {
      pictures_[size_t(slot)].assign(size_t(kPictureWidth * kPictureHeight), PictureColour(slot));
      SpriteBank[slot] = SpriteSlot{kPictureWidth, kPictureHeight, pictures_[size_t(slot)].data()};
    }
    // Row 19 is the bottom row of this 7 by 20 buffer. On a glow buffer at() takes row, then
    // column; on a frame it takes x, then y.
    std::fill_n(&small_.at(19, 0), 7, 255);
    GlowSmall = small_.glow;
    GlowMedium = medium_.glow;
    for (auto& row : BlendTable) std::fill(std::begin(row), std::end(row), kFlame);
  }
  void TearDown() override {
    for (int32_t slot = 2; slot <= 8; ++slot) SpriteBank[slot] = SpriteSlot{};
    GlowSmall = GlowBuffer{};
    GlowMedium = GlowBuffer{};
  }

  // Indexed by slot, so entries 0 and 1 stay empty. SpriteBank holds raw pointers into these
  // vectors, which must not be resized after SetUp.
  std::vector<uint8_t> pictures_[9];
  TestGlow small_{7, 20};
  TestGlow medium_{26, 60};
};

TEST_F(WalkerTest, WalksClimbsHoldsAndDescendsByWindow) {
  struct Case {
    int32_t time, dx, dy;
  };
  // The rows pin both edges of each window. Positions are in 1/64 pixel, so -32 is half a pixel
  // left. Climb (866 to 989) and descent (1432 to 1555) both last 124 ticks at 23 per tick, which
  // brings the walker back to its start height.
  const Case cases[] = {
      {759, 0, 0},     {760, -32, 0},   {865, -32, 0},   {866, -32, -23}, {989, -32, -23},
      {990, -32, 0},   {1049, -32, 0},  {1050, 0, 0},    {1269, 0, 0},    {1270, -32, 0},
      {1431, -32, 0},  {1432, -32, 23}, {1555, -32, 23}, {1556, -32, 0},  {1719, -32, 0},
      {1720, 0, 0},    {2100, 0, 0},
  };
  for (const Case& c : cases) {
    CurryActor = Actor{1000, 2000, 0, 0, 0};
    StepCurryWalk(c.time);
    EXPECT_EQ(CurryActor.x, 1000 + c.dx) << "time " << c.time;
    EXPECT_EQ(CurryActor.y, 2000 + c.dy) << "time " << c.time;
  }
}

TEST_F(WalkerTest, AWholeWalkStopsByTheFireAndEndsOffScreenAtItsStartHeight) {
  SetupCurry();
  EXPECT_EQ(CurryActor.x, 320 * 64);
  EXPECT_EQ(CurryActor.y, 125 * 64);
  for (int32_t time = -20; time <= 2100; ++time) {
    StepCurryWalk(time);
    // The 290 steps from 760 to 1049 take x from 20480 to 20480 - 290 * 32 = 11200, pixel 175. The
    // climb takes y from 8000 to 8000 - 124 * 23 = 5148, pixel 80.
    if (time == 1100) {
      EXPECT_EQ(CurryActor.x / 64, 175);
      EXPECT_EQ(CurryActor.y / 64, 80);
    }
  }
  EXPECT_EQ(CurryActor.x / 64, -50);
  EXPECT_EQ(CurryActor.y, 125 * 64);
}

TEST_F(WalkerTest, PictureAndFlameOrderPerWindow) {
  struct Case {
    int32_t time;
    int32_t slot;  // 0: nothing drawn
    bool flameFirst;
  };
  // While walking, the rows agree with time / 10 % 4 choosing slots 2, 3, 4, 3: 1049 gives 104 % 4
  // = 0, slot 2. The stop runs through 5, 6, 7, 8 and back.
  const Case cases[] = {
      {759, 0, false},   {760, 2, false},   {770, 3, false},   {780, 4, false},  {790, 3, false},
      {1049, 2, false},  {1050, 5, false},  {1059, 5, false},  {1060, 6, false}, {1079, 6, false},
      {1080, 7, false},  {1099, 7, false},  {1100, 8, false},  {1119, 8, false}, {1120, 8, true},
      {1199, 8, true},   {1200, 8, false},  {1219, 8, false},  {1220, 7, false}, {1240, 6, false},
      {1260, 5, false},  {1269, 5, false},  {1270, 3, false},  {1280, 2, false}, {1719, 3, false},
      {1720, 0, false},  {2000, 0, false},
  };
  // Flame offsets of slots 2..8 from the picture's top-left corner.
  const int32_t offsets[9][2] = {{0, 0}, {0, 0}, {31, -14}, {31, -16}, {31, -19}, {31, -10}, {21, -2}, {9, -2}, {1, -9}};
  constexpr int32_t X = 100;
  constexpr int32_t Y = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "time " << c.time);
    // The extra 63 and 10 are fractions of a pixel that must be cut off: 6463 / 64 is 100, where
    // rounding would give 101.
    CurryActor = Actor{X * 64 + 63, Y * 64 + 10, 0, 0, 0};
    TestFrame frame(0);
    DrawCurry(c.time);
    if (c.slot == 0) {
      EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint8_t v) { return v == 0; }));
      continue;
    }
    const uint8_t picture = PictureColour(c.slot);
    const int32_t fx = X + offsets[c.slot][0];
    const int32_t fy = Y + offsets[c.slot][1];
    EXPECT_EQ(frame.at(X, Y + kPictureHeight - 1), picture);
    EXPECT_EQ(frame.at(fx, fy), kFlame) << "the flame's top-left corner";
    EXPECT_EQ(frame.at(fx + 6, fy), kFlame);
    // The flame's top row lies above the picture for all seven slots, so its neighbours there must
    // still be background.
    EXPECT_EQ(frame.at(fx - 1, fy), 0);
    EXPECT_EQ(frame.at(fx, fy - 1), 0);
    EXPECT_EQ(frame.at(fx + 7, fy), 0);
    // Where picture and flame overlap, the later one shows. The flame draws 19 rows, so on
    // CURRY3 (dy -19) it ends just above the picture.
    const bool overlaps = fy + 18 >= Y;
    EXPECT_EQ(frame.at(fx, Y), overlaps && !c.flameFirst ? kFlame : picture);
  }
}

TEST_F(WalkerTest, FiltersRunSmallFlameFirstThenTheFire) {
  std::fill_n(&small_.at(18, 0), 7, 1);
  std::fill_n(&medium_.at(58, 0), 26, 1);
  pc::SetRandomState(3);
  std::vector<uint8_t> draws;
  // Replaying the same random state gives the expected values in call order: the first 7 belong to
  // the small flame's bottom row, the next 26 to the fire's. Swapping the two filters would shift
  // them.
  for (int i = 0; i < 7 + 26; ++i) draws.push_back(uint8_t(pc::Random(256)));
  pc::SetRandomState(3);
  StepFireFilters();
  for (int c = 0; c < 7; ++c) EXPECT_EQ(small_.at(19, c), draws[size_t(c)]);
  for (int c = 0; c < 26; ++c) EXPECT_EQ(medium_.at(59, c), draws[size_t(7 + c)]);
}

TEST_F(WalkerTest, TheFireIsSeededFrom1120AtItsBottomRightCell) {
  pc::SetRandomState(11);
  StepFireSeed(1119);
  EXPECT_EQ(pc::RandomState(), 11u);
  EXPECT_TRUE(std::all_of(medium_.pixels.begin(), medium_.pixels.end(), [](uint8_t v) { return v == 0; }));
  const uint8_t seed = uint8_t(pc::Random(256));
  pc::SetRandomState(11);
  StepFireSeed(1120);
  EXPECT_EQ(medium_.pixels[1559], seed);
  // The buffer has 26 * 60 = 1560 cells and one is written, but the drawn seed may itself be 0.
  EXPECT_EQ(std::count(medium_.pixels.begin(), medium_.pixels.end(), 0), seed == 0 ? 1560 : 1559);
}

TEST_F(WalkerTest, TheFireIsDrawnEvenWhileDark) {
  TestFrame frame(0);
  DrawFire();
  // The fire fills x 147 to 172 and y 30 to 88: 26 columns and 59 of its 60 rows. Its cells are
  // all 0 here, yet they still go through the blend table.
  EXPECT_EQ(frame.at(147, 30), kFlame);
  EXPECT_EQ(frame.at(172, 88), kFlame);
  EXPECT_EQ(frame.at(146, 30), 0);
  EXPECT_EQ(frame.at(173, 30), 0);
  EXPECT_EQ(frame.at(147, 29), 0);
  EXPECT_EQ(frame.at(147, 89), 0) << "the fuel row is never drawn";
}

}  // namespace
