// Clouds and donuts: twenty clouds drift left across the sky and wrap around; four donuts
// fall into view one after another, rest with their three-picture cycle and finally panic.
#include "image/sprite_bank.h"
#include "pc/pc.h"
#include "show/actors.h"
#include "show/scene.h"

const int32_t DonutCycle[4] = {10, 11, 12, 11};

namespace {

constexpr int32_t kFallingSlot = 13;
constexpr int32_t kCloudSlot = 14;  // 14 or 15
constexpr int32_t kPanicSlot = 24;  // 24 or 25
constexpr int32_t kCloudReentryX = 320 * 64;
constexpr int32_t kFallPerTick = 32;  // half a pixel
constexpr int32_t kPanicFrom = 1880;

// One donut's script: it falls while a < FrameTime < b, rests from `restFrom` on at its
// resting place (whole pixels), where it shows the cycle shifted by `phaseShift`, until the
// panic starts.
struct DonutScript {
  int32_t fallAfter;
  int32_t fallBefore;
  int32_t restFrom;
  int32_t restX;
  int32_t restY;
  int32_t phaseShift;
  int32_t mirror;
};

// D1..D4, as the actor table holds them.
constexpr DonutScript kDonuts[4] = {
    {470, 523, 523, -3, 43, 0, 1},
    {433, 534, 534, 29, 67, 1, 1},
    {220, 295, 295, 251, 58, 1, 0},
    {180, 230, 230, 285, 43, 0, 0},
};
constexpr int32_t kDonutStartX[4] = {-5, 27, 233, 267};

bool Falling(const DonutScript& donut, int32_t frameTime) {
  return donut.fallAfter < frameTime && frameTime < donut.fallBefore;
}

}  // namespace

void SetupClouds() {
  for (int i = 0; i < kCloudCount; ++i) {
    Actor& cloud = CloudActors[i];
    // A cloud that would stand still is drawn again, all four numbers, until it moves.
    do {
      const int32_t picture = int32_t(pc::Random(2));
      const int32_t x = int32_t(pc::Random(380));
      const int32_t y = int32_t(pc::Random(30));
      const int32_t speed = int32_t(pc::Random(10));
      InitActor(cloud, kCloudSlot + picture, x - 20, y, -speed / 10.0, 0.0);
    } while (cloud.vx == 0);
  }
}

void SetupDonuts() {
  // Their slot field stays unused: the script picks their pictures.
  for (int d = 0; d < 4; ++d) InitActor(DonutActors[d], 0, kDonutStartX[d], 0, 0.0, 0.0);
}

void StepClouds() {
  for (int i = 0; i < kCloudCount; ++i) {
    Actor& cloud = CloudActors[i];
    cloud.x += cloud.vx;
    cloud.y += cloud.vy;
    // Wholly past the left edge: it comes back in at the right.
    if (cloud.x / 64 + SpriteBank[cloud.slot].width < 0) cloud.x = kCloudReentryX;
  }
}

void StepDonutFalls(int32_t frameTime) {
  for (int d = 3; d >= 0; --d) {
    if (Falling(kDonuts[d], frameTime)) DonutActors[d].y += kFallPerTick;
  }
}

void StepDonutRests(int32_t frameTime) {
  // The resting place is set again in every step, not where the fall ended.
  for (int d = 3; d >= 0; --d) {
    if (frameTime >= kDonuts[d].restFrom) {
      DonutActors[d].x = kDonuts[d].restX * 64;
      DonutActors[d].y = kDonuts[d].restY * 64;
    }
  }
}

void DrawClouds() {
  for (int i = 0; i < kCloudCount; ++i) {
    const Actor& cloud = CloudActors[i];
    DrawSprite(cloud.slot, cloud.x / 64, cloud.y / 64, 0);
  }
}

void DrawFallingDonuts(int32_t frameTime) {
  for (int d = 3; d >= 0; --d) {
    if (!Falling(kDonuts[d], frameTime)) continue;
    DrawSprite(kFallingSlot, DonutActors[d].x / 64, DonutActors[d].y / 64, kDonuts[d].mirror);
  }
}

void DrawRestingDonuts(int32_t frameTime) {
  const int32_t tens = frameTime / 10;
  for (int d = 3; d >= 0; --d) {
    const DonutScript& donut = kDonuts[d];
    if (frameTime < donut.restFrom || frameTime >= kPanicFrom) continue;
    const int32_t slot = DonutCycle[(tens + donut.phaseShift) % 4];
    DrawSprite(slot, DonutActors[d].x / 64, DonutActors[d].y / 64, donut.mirror);
  }
}

void DrawPanickingDonuts(int32_t frameTime) {
  if (frameTime < kPanicFrom) return;
  // All four in step, all mirrored.
  const int32_t slot = kPanicSlot + (frameTime / 10) % 2;
  for (int d = 0; d < 4; ++d) DrawSprite(slot, DonutActors[d].x / 64, DonutActors[d].y / 64, 1);
}
