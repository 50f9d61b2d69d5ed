// The blend table against a palette with known duplicates and the fire ramp.
#include <gtest/gtest.h>

#include <cstring>

#include "render/blend.h"
#include "render/palette.h"
#include "render/render_support.h"

namespace {

class BlendTableTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetTestPalette();
    BuildBlendTable();
  }
  static bool SameColour(int a, int b) { return std::memcmp(&MasterPalette[3 * a], &MasterPalette[3 * b], 3) == 0; }
};

TEST_F(BlendTableTest, LevelZeroMapsEachColourToItsLowestEqualEntry) {
  for (int j = 1; j <= 254; ++j) {
    int lowest = j;
    for (int k = 1; k < j; ++k) {
      if (SameColour(k, j)) {
        lowest = k;
        break;
      }
    }
    EXPECT_EQ(BlendTable[0][j], lowest) << "colour " << j;
  }
  // Entries 0 and 255 are never results: they map to their nearest entry in 1..254.
  EXPECT_EQ(BlendTable[0][0], 1);
  EXPECT_EQ(BlendTable[0][255], 120);
  EXPECT_EQ(BlendTable[0][100], 70);
}

TEST_F(BlendTableTest, TopLevelIsTheFirstWhiteForEveryColour) {
  for (int j = 0; j < 256; ++j) EXPECT_EQ(BlendTable[127][j], 120) << "colour " << j;
}

TEST_F(BlendTableTest, NoEntryIsZeroOr255) {
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < 256; ++j) {
      ASSERT_NE(BlendTable[i][j], 0) << i << "," << j;
      ASSERT_NE(BlendTable[i][j], 255) << i << "," << j;
    }
  }
}

TEST_F(BlendTableTest, EqualColoursGiveEqualEntriesInEveryRow) {
  const int pairs[][2] = {{0, 1}, {70, 100}, {120, 255}, {120, 224}};
  for (const auto& pair : pairs) {
    for (int i = 0; i < 128; ++i) EXPECT_EQ(BlendTable[i][pair[0]], BlendTable[i][pair[1]]) << "level " << i;
  }
}

// Blends that stay red land on an exact red entry, so these show the weights' rounding. Each
// of them would come out one step off with the exact quarter-turn factor instead of 0.0174.
TEST_F(BlendTableTest, WeightsUseTheShowsDegreeFactor) {
  struct Case {
    int level;
    int underRed;
    int resultRed;
  };
  const Case cases[] = {
      {14, 60, 55},  // 54.5032
      {15, 11, 14},  // 14.4942
      {15, 49, 46},  // 45.5058
      {16, 4, 9},    // 9.4884
      {21, 5, 14},   // 14.4742
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendTable[c.level][c.underRed + 1], c.resultRed + 1) << "level " << c.level << " over red " << c.underRed;
  }
}

TEST_F(BlendTableTest, WorkedExampleOverBlue) {
  // Level 64 tints towards (63, 63, 0): (0, 0, 42) becomes (45, 45, 12), entry 90.
  EXPECT_EQ(BlendTable[64][80], 90);
}

}  // namespace
