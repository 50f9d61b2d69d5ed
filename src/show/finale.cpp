// The flame-letter finale: flames burn along the strokes of F, U, N and ! in GlowScreen,
// shown straight on the screen through a plain fire ramp that fades in from white and out
// to black.
#include <algorithm>
#include <array>
#include <cstring>

#include "music/timer.h"
#include "pc/pc.h"
#include "render/glow.h"
#include "render/palette.h"
#include "show/actors.h"
#include "show/script.h"
#include "vga/vga.h"

namespace {

constexpr int32_t kStrokeCellCount = 841;
using StrokeCells = std::array<uint16_t, kStrokeCellCount>;

// The cells of the eleven strokes in the order they are seeded; cells on two strokes appear
// twice and keep the later value.
constexpr StrokeCells BuildStrokeCells() {
  StrokeCells cells{};
  int32_t n = 0;
  auto add = [&](int32_t column, int32_t row) { cells[size_t(n++)] = uint16_t(row * 320 + column); };
  auto vertical = [&](int32_t column, int32_t firstRow, int32_t lastRow) {
    for (int32_t r = firstRow; r <= lastRow; ++r) add(column, r);
  };
  auto horizontal = [&](int32_t row, int32_t firstColumn, int32_t lastColumn) {
    for (int32_t c = firstColumn; c <= lastColumn; ++c) add(c, row);
  };
  vertical(30, 50, 150);  // F
  horizontal(50, 30, 100);
  horizontal(90, 30, 60);
  vertical(110, 50, 150);  // U
  vertical(160, 50, 150);
  horizontal(150, 110, 160);
  vertical(190, 50, 150);  // N
  vertical(230, 50, 150);
  for (int32_t r = 50; r <= 150; ++r) add(190 + ((r - 50) * 40) / 100, r);  // its diagonal
  vertical(280, 50, 120);  // !
  vertical(280, 140, 150);
  if (n != kStrokeCellCount) throw "stroke cells miscounted";
  return cells;
}

// Built at compile time, so a miscount of the cells cannot go unnoticed.
constexpr StrokeCells kStrokeCells = BuildStrokeCells();

// Black to red to yellow to white in steps of 1, then white.
void BuildFinaleRamp() {
  for (int32_t i = 0; i < 64; ++i) {
    const uint8_t v = uint8_t(i);
    const uint8_t entries[4][3] = {{v, 0, 0}, {63, v, 0}, {63, 63, v}, {63, 63, 63}};
    for (int32_t run = 0; run < 4; ++run) {
      std::memcpy(&MasterPalette[3 * (64 * run + i)], entries[run], 3);
    }
  }
}

// The palette of one frame; false when this frame keeps the last upload.
bool FinalePalette(int32_t frameTime, int32_t fadeInStart) {
  if (frameTime < kFinaleFadeInEnd) {
    // From white to the ramp over 100 ticks. An early start (ESC in the main scene) fades
    // in over the 100 ticks after the finale began instead of overshooting white.
    const int32_t d = std::clamp(frameTime - fadeInStart, 0, 99);
    const int32_t f = 99 - d;
    for (int i = 0; i < 768; ++i) {
      const int32_t m = MasterPalette[i];
      WorkPalette[i] = uint8_t(m + ((63 - m) * f) / 99);
    }
    return true;
  }
  if (frameTime >= kFinaleFadeOutStart) {
    // From the ramp to black over 200 ticks; a frame that starts late shows black.
    const int32_t g = std::max(199 - (frameTime - kFinaleFadeOutStart), 0);
    for (int i = 0; i < 768; ++i) WorkPalette[i] = uint8_t((int32_t(MasterPalette[i]) * g) / 199);
    return true;
  }
  return false;
}

}  // namespace

void RunFinale() {
  BuildFinaleRamp();
  // Also clears the fuel row: the finale's flames come from the strokes alone.
  std::memset(GlowScreen.pixels, 0, size_t(GlowScreen.width * GlowScreen.height));
  pc::FillScreen(255);

  int32_t fadeInStart = kFinaleFadeInStart;
  bool firstFrame = true;
  for (;;) {
    FrameTime = ShowClock.load();
    if (firstFrame) {
      fadeInStart = std::min(fadeInStart, FrameTime);
      firstFrame = false;
    }
    if (FinalePalette(FrameTime, fadeInStart)) UploadPalette(WorkPalette);

    // One step per tick that passed, newest tick first. Every tick re-seeds the strokes;
    // the filter runs on the ticks that are multiples of 4 only.
    const int32_t steps = FrameTime - LastFrameTime;
    for (int32_t t = 1; t <= steps; ++t) {
      const int32_t stepTick = FrameTime - (t - 1);
      for (const uint16_t cell : kStrokeCells) GlowScreen.pixels[cell] = uint8_t(pc::Random(256));
      if (stepTick % 4 == 0) FireFilter(GlowScreen);
    }

    pc::CopyFrameToScreen(GlowScreen.pixels);
    LastFrameTime = FrameTime;
    if (pc::KeyPressed() && pc::ReadKey() == pc::kEscKey) return;
    if (FrameTime >= kShowEnd) return;
  }
}
