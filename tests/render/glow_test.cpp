// Translucent drawing of glow buffers: the fuel row, clipping and the level-0 mapping.
#include <gtest/gtest.h>

#include "render/blend.h"
#include "render/glow.h"
#include "render/palette.h"
#include "render/render_support.h"

namespace {

// A table that shows which level reached a pixel: every level maps to itself, whatever lies
// underneath. 200 is never a level, so it marks pixels the drawing left alone.
constexpr uint8_t kUntouched = 200;
void SetLevelTable() {
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < 256; ++j) BlendTable[i][j] = uint8_t(i);
  }
}

struct ClipCase {
  const char* name;
  int32_t width;
  int32_t height;
  int32_t x;
  int32_t y;
  int drawn;  // pixels that the drawing covers
};

TEST(DrawGlowBuffer, DrawsExactlyTheVisiblePartAboveTheFuelRow) {
  SetLevelTable();
  const ClipCase cases[] = {
      {"inside", 12, 9, 100, 50, 12 * 8},
      {"left edge", 10, 10, -3, 20, 7 * 9},
      {"bottom edge", 10, 10, 40, 195, 10 * 5},
      {"top edge", 10, 10, 40, -4, 10 * 5},
      {"right edge", 10, 10, 315, 0, 5 * 9},
      {"corner", 10, 10, -3, 195, 7 * 5},
      {"left of the screen", 10, 10, -10, 0, 0},
      {"right of the screen", 10, 10, 320, 0, 0},
      {"below the screen", 10, 10, 0, 200, 0},
      {"far off", 10, 10, 2147483000, -2147483000, 0},
      {"height 1", 10, 1, 5, 5, 0},
      {"whole screen", 320, 200, 0, 0, 320 * 199},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestGlow glow(c.width, c.height);
    // Odd and even intensities: 2k and 2k + 1 both draw level k.
    for (int32_t r = 0; r < c.height; ++r) {
      for (int32_t col = 0; col < c.width; ++col) glow.at(r, col) = uint8_t((r * 31 + col * 7) % 200);
    }
    TestFrame frame(kUntouched);
    DrawGlowBuffer(glow.glow, c.x, c.y);
    int drawn = 0;
    for (int32_t py = 0; py < kScreenHeight; ++py) {
      for (int32_t px = 0; px < kScreenWidth; ++px) {
        const int64_t col = int64_t(px) - c.x;
        const int64_t row = int64_t(py) - c.y;
        const bool covered = col >= 0 && col < c.width && row >= 0 && row < c.height - 1;
        const uint8_t expected = covered ? uint8_t(glow.at(int32_t(row), int32_t(col)) / 2) : kUntouched;
        ASSERT_EQ(frame.at(px, py), expected) << "pixel " << px << "," << py;
        drawn += covered;
      }
    }
    // The bytes past the 64000 of the frame are never touched.
    for (size_t i = 64000; i < kFrameBufferBytes; ++i) ASSERT_EQ(frame.pixels[i], kUntouched);
    EXPECT_EQ(drawn, c.drawn);
  }
}

// Level 0 still goes through the table: covered pixels of the colours that are never
// results (0, 255) or that repeat a lower entry become their nearest entry in 1..254.
TEST(DrawGlowBuffer, IntensityZeroStillMapsColoursThatAreNeverResults) {
  SetTestPalette();
  for (int j = 0; j < 256; ++j) BlendTable[0][j] = NearestColour(MasterPalette[3 * j], MasterPalette[3 * j + 1], MasterPalette[3 * j + 2]);
  TestGlow glow(4, 3);
  glow.at(0, 1) = 1;  // 1 is level 0 as well
  TestFrame frame(0);
  frame.at(11, 20) = 255;
  frame.at(12, 20) = 100;
  frame.at(13, 20) = 255;
  frame.at(10, 21) = 37;
  DrawGlowBuffer(glow.glow, 10, 20);
  const uint8_t expected[2][4] = {{1, 120, 70, 120}, {37, 1, 1, 1}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(frame.at(10 + c, 20 + r), expected[r][c]) << r << "," << c;
  }
  // The fuel row's place on the frame and everything around stays 0.
  for (int c = 0; c < 4; ++c) EXPECT_EQ(frame.at(10 + c, 22), 0);
  EXPECT_EQ(frame.at(9, 20), 0);
  EXPECT_EQ(frame.at(14, 21), 0);
}

}  // namespace
