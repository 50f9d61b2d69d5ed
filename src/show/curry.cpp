// Curry, the walker (CurryActor): it comes in from the right carrying its flame, climbs, turns
// to light the fire on the hill at tick 1120, turns back and walks off to the left,
// descending again. The flame and the fire burn here too.
#include "image/sprite_bank.h"
#include "pc/pc.h"
#include "render/glow.h"
#include "show/actors.h"
#include "show/scene.h"

namespace {

// Where the flame sits on each of the walker's pictures (slots 2..8), from its top-left corner.
struct FlameOffset {
  int32_t dx;
  int32_t dy;
};
constexpr FlameOffset kFlameOffsets[9] = {
    {0, 0}, {0, 0},                                   // slots 0 and 1 carry no flame
    {31, -14}, {31, -16}, {31, -19}, {31, -10},       // CURRY1..CURRY4
    {21, -2}, {9, -2}, {1, -9},                       // CURRY5..CURRY7
};

bool InWindow(int32_t time, int32_t from, int32_t to) { return from <= time && time < to; }

void DrawPictureThenFlame(int32_t slot, int32_t x, int32_t y) {
  DrawSprite(slot, x, y, 0);
  DrawGlowBuffer(GlowSmall, x + kFlameOffsets[slot].dx, y + kFlameOffsets[slot].dy);
}

}  // namespace

void SetupCurry() {
  // The slot field stays unused: the walker's picture depends on the time.
  InitActor(CurryActor, 0, 320, 125, 0.0, 0.0);
}

void StepFireFilters() {
  // Both flames burn from the first step on, whether they are shown or not.
  FireFilter(GlowSmall);
  FireFilter(GlowMedium);
}

void StepCurryWalk(int32_t frameTime) {
  if (InWindow(frameTime, 760, 866) || InWindow(frameTime, 990, 1050) ||
      InWindow(frameTime, 1270, 1432) || InWindow(frameTime, 1556, 1720)) {
    CurryActor.x -= 32;
  }
  if (InWindow(frameTime, 866, 990)) {
    CurryActor.x -= 32;
    CurryActor.y -= 23;
  }
  if (InWindow(frameTime, 1432, 1556)) {
    CurryActor.x -= 32;
    CurryActor.y += 23;
  }
}

void StepFireSeed(int32_t frameTime) {
  // The fire is fed at its bottom-right cell; the filter of the next step carries it upwards.
  if (frameTime >= 1120) {
    GlowMedium.pixels[GlowMedium.width * GlowMedium.height - 1] = uint8_t(pc::Random(256));
  }
}

void DrawFire() {
  // Drawn in every frame, also while it is still dark: level 0 still maps every pixel it covers.
  DrawGlowBuffer(GlowMedium, 147, 30);
}

void DrawCurry(int32_t frameTime) {
  const int32_t x = CurryActor.x / 64;
  const int32_t y = CurryActor.y / 64;
  if (InWindow(frameTime, 760, 1050) || InWindow(frameTime, 1270, 1720)) {
    // Walking: 2, 3, 4, 3 in steps of ten ticks.
    constexpr int32_t kWalkSlots[4] = {2, 3, 4, 3};
    DrawPictureThenFlame(kWalkSlots[(frameTime / 10) % 4], x, y);
  } else if (InWindow(frameTime, 1050, 1120)) {
    DrawPictureThenFlame(5 + (frameTime / 20) % 4, x, y);
  } else if (InWindow(frameTime, 1120, 1200)) {
    // Holding the flame to the fire: the figure stands in front of its flame.
    DrawGlowBuffer(GlowSmall, x + kFlameOffsets[8].dx, y + kFlameOffsets[8].dy);
    DrawSprite(8, x, y, 0);
  } else if (InWindow(frameTime, 1200, 1270)) {
    DrawPictureThenFlame(8 - (frameTime / 20) % 4, x, y);
  }
}
