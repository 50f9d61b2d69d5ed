// Actors and the show's time values.
#include "show/actors.h"

#include <cmath>

Actor Actors[kActorCount];
int32_t FrameTime = 0;
int32_t LastFrameTime = 0;

void InitActor(Actor& actor, int32_t slot, int32_t x, int32_t y, double vx, double vy) {
  actor.slot = slot;
  actor.x = x * 64;
  actor.y = y * 64;
  // Rounded, not truncated, to whole 1/64 pixels: a speed of -0.9 gives -57.6 and is stored as
  // -58.
  actor.vx = int32_t(std::round(vx * 64.0));
  actor.vy = int32_t(std::round(vy * 64.0));
}
