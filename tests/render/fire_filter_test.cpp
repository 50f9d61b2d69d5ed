// The fire filter: sparks from the fuel row, heat rising one row per call and cooling.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/host.h"
#include "render/glow.h"
#include "render/render_support.h"

namespace {

// The next `count` values random(256) would give, without disturbing the generator.
std::vector<uint8_t> NextRandomBytes(int count) {
  const uint32_t saved = pc::RandomState();
  std::vector<uint8_t> values;
  for (int i = 0; i < count; ++i) values.push_back(uint8_t(pc::Random(256)));
  pc::SetRandomState(saved);
  return values;
}

TEST(FireFilter, AllZeroStaysZeroWithoutARandomDraw) {
  const int32_t sizes[][2] = {{7, 20}, {26, 60}, {320, 200}, {1, 2}, {2, 5}, {5, 2}};
  pc::SetRandomState(12345);
  for (const auto& size : sizes) {
    TestGlow glow(size[0], size[1]);
    for (int call = 0; call < 3; ++call) FireFilter(glow.glow);
    EXPECT_TRUE(std::all_of(glow.pixels.begin(), glow.pixels.end(), [](uint8_t v) { return v == 0; }))
        << size[0] << " x " << size[1];
  }
  EXPECT_EQ(pc::RandomState(), 12345u);
}

// The walker's flame as start-up leaves it: fuel row all 255, the rest 0.
TEST(FireFilter, SmallFlameFromStartUp) {
  pc::SetRandomState(0);
  TestGlow glow(7, 20);
  std::fill_n(&glow.at(19, 0), 7, 255);

  FireFilter(glow.glow);
  EXPECT_EQ(pc::RandomState(), 0u) << "row 18 was dark: nothing may spark";
  const uint8_t row18[7] = {0, 190, 190, 190, 190, 190, 0};  // (3 * 255) / 4 - 1
  for (int c = 0; c < 7; ++c) EXPECT_EQ(glow.at(18, c), row18[c]) << "column " << c;
  for (int r = 0; r < 18; ++r) {
    for (int c = 0; c < 7; ++c) ASSERT_EQ(glow.at(r, c), 0) << r << "," << c;
  }
  for (int c = 0; c < 7; ++c) EXPECT_EQ(glow.at(19, c), 255);

  // Now cells 1..5 of the fuel row spark, left to right, one draw each.
  const std::vector<uint8_t> sparks = NextRandomBytes(5);
  FireFilter(glow.glow);
  for (int c = 1; c <= 5; ++c) EXPECT_EQ(glow.at(19, c), sparks[size_t(c - 1)]) << "column " << c;

  // The corner cells of the fuel row lie below cells that are never written.
  for (int call = 0; call < 200; ++call) {
    FireFilter(glow.glow);
    ASSERT_EQ(glow.at(19, 0), 255);
    ASSERT_EQ(glow.at(19, 6), 255);
    ASSERT_EQ(glow.at(0, 3), 0) << "row 0 is never written";
  }
}

TEST(FireFilter, RiseAndCoolReadTheRowBelowAsItWas) {
  pc::SetRandomState(5);
  TestGlow glow(4, 5);
  const uint8_t start[5][4] = {
      {9, 9, 9, 9},
      {40, 0, 3, 40},
      {40, 100, 200, 60},
      {0, 0, 0, 0},  // dark: the fuel row below does not spark
      {8, 8, 8, 8},
  };
  for (int r = 0; r < 5; ++r) std::copy_n(start[r], 4, &glow.at(r, 0));
  FireFilter(glow.glow);
  const uint8_t expected[5][4] = {
      {9, 9, 9, 9},                                                       // row 0 stays
      {40, (0 + 40 + 100 + 200) / 4 - 1, (3 + 100 + 200 + 60) / 4 - 1, 40},  // old row 2
      {40, 100 / 4 - 1, 200 / 4 - 1, 60},                                 // old row 3
      {0, 24 / 4 - 1, 24 / 4 - 1, 0},
      {8, 8, 8, 8},
  };
  for (int r = 0; r < 5; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(glow.at(r, c), expected[r][c]) << r << "," << c;
  }
  EXPECT_EQ(pc::RandomState(), 5u);
}

// The row above the fuel row already sees the sparks of the same call.
TEST(FireFilter, SparksFeedTheRowAboveInTheSameCall) {
  pc::SetRandomState(77);
  TestGlow glow(3, 3);
  std::fill_n(&glow.at(1, 0), 3, 5);
  const std::vector<uint8_t> sparks = NextRandomBytes(3);
  FireFilter(glow.glow);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(glow.at(2, c), sparks[size_t(c)]);
  const int sum = 5 + sparks[0] + sparks[1] + sparks[2];
  EXPECT_EQ(glow.at(1, 1), std::max(sum / 4 - 1, 0));
}

TEST(FireFilter, CoolingLosesOneLevelButStopsAtZero) {
  struct Case {
    uint8_t self, belowLeft, below, belowRight, expected;
  };
  const Case cases[] = {
      {2, 1, 0, 0, 0},  // 3 / 4 = 0 is not lowered further
      {0, 0, 0, 4, 0},
      {4, 1, 0, 3, 1},
      {0, 0, 7, 0, 0},
      {255, 255, 255, 255, 254},
  };
  for (const Case& c : cases) {
    TestGlow glow(3, 4);
    glow.at(1, 1) = c.self;
    glow.at(2, 0) = c.belowLeft;
    glow.at(2, 1) = c.below;
    glow.at(2, 2) = c.belowRight;
    FireFilter(glow.glow);
    EXPECT_EQ(glow.at(1, 1), c.expected) << int(c.self) << " " << int(c.belowLeft) << " " << int(c.below) << " "
                                         << int(c.belowRight);
  }
}

// A fuel row dark but for its right end: a fuel cell sparks only once the cell above it has
// warmed, so the fire creeps leftwards by at most one column per call.
TEST(FireFilter, SparksSpreadLeftwardsOneColumnPerCall) {
  constexpr int32_t kWidth = 26;
  constexpr int32_t kHeight = 6;
  pc::SetRandomState(0);
  TestGlow glow(kWidth, kHeight);
  glow.at(kHeight - 1, kWidth - 1) = 255;
  int reachedColumnOneAt = 0;
  for (int call = 1; call <= 300; ++call) {
    FireFilter(glow.glow);
    for (int32_t c = 0; c < kWidth - call && c < kWidth - 1; ++c) {
      ASSERT_EQ(glow.at(kHeight - 1, c), 0) << "fuel column " << c << " after call " << call;
    }
    if (reachedColumnOneAt == 0 && glow.at(kHeight - 1, 1) != 0) reachedColumnOneAt = call;
  }
  // Column 0 never sparks (the cell above it is never written); column 1 does in the end.
  EXPECT_EQ(glow.at(kHeight - 1, 0), 0);
  EXPECT_GE(reachedColumnOneAt, kWidth - 1);
}

// Narrow buffers have no inner cells: only the sparks happen.
TEST(FireFilter, NarrowAndFlatBuffersOnlySpark) {
  const int32_t sizes[][2] = {{1, 4}, {2, 4}, {5, 2}};
  for (const auto& size : sizes) {
    const int32_t width = size[0];
    const int32_t height = size[1];
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    pc::SetRandomState(99);
    TestGlow glow(width, height);
    for (int32_t r = 0; r < height - 1; ++r) {
      for (int32_t c = 0; c < width; ++c) glow.at(r, c) = uint8_t(10 + r * width + c);
    }
    glow.at(height - 2, 0) = 0;  // this column does not spark
    glow.at(height - 1, 0) = 42;
    const std::vector<uint8_t> before = glow.pixels;
    const std::vector<uint8_t> sparks = NextRandomBytes(width - 1);
    FireFilter(glow.glow);
    for (size_t i = 0; i < size_t((height - 1) * width); ++i) ASSERT_EQ(glow.pixels[i], before[i]);
    EXPECT_EQ(glow.at(height - 1, 0), 42) << "an unsparked fuel cell keeps its value";
    for (int32_t c = 1; c < width; ++c) EXPECT_EQ(glow.at(height - 1, c), sparks[size_t(c - 1)]);
  }
}

}  // namespace
