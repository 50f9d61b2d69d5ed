// The flyer: three passes from right to left, each with its own pair of pictures and a
// gentle bob, and at last a slanting crash.
#include <cmath>

#include "image/sprite_bank.h"
#include "render/angles.h"
#include "show/actors.h"
#include "show/scene.h"

namespace {

constexpr int32_t kStartX = 320;
constexpr int32_t kStartY = -10;
constexpr int32_t kRestartTicks[3] = {849, 1219, 1859};
// The first of each pass's two pictures, shown in turn every ten ticks.
constexpr int32_t kFirstPassSlot = 16;   // FLUGI1, FLUGI2
constexpr int32_t kSecondPassSlot = 18;  // FLUGPAP1, FLUGPAP2
constexpr int32_t kThirdPassSlot = 20;   // FLUGSKY1, FLUGSKY2
constexpr int32_t kCrashSlot = 22;       // FLUBRUC1, FLUBRUC2

bool FirstPass(int32_t t) { return 100 < t && t < 740; }
bool SecondPass(int32_t t) { return 850 <= t && t < 1170; }
bool ThirdPass(int32_t t) { return 1230 <= t && t < 1550; }
bool Crashing(int32_t t) { return 1860 <= t && t < 2000; }

void PlaceFlyer() { InitActor(FlyerActor, 0, kStartX, kStartY, 0.0, 0.0); }

void DrawFlyer(int32_t firstSlot, int32_t frameTime) {
  const int32_t slot = firstSlot + (frameTime / 10) % 2;
  DrawSprite(slot, FlyerActor.x / 64, FlyerActor.y / 64 + BobOffset(frameTime), 0);
}

}  // namespace

int32_t BobOffset(int32_t frameTime) {
  // The bob's phase drifts with the show's degree factor (at 113 the bob is 1, where pi/180
  // would give 2). The product wraps like a 32-bit int.
  const int32_t degrees = int32_t(uint32_t(frameTime) * 10u);
  return int32_t(std::round(std::sin(double(degrees) * kRadiansPerDegree) * 2.0));
}

void SetupFlyer() {
  // Its slot field stays unused: the script picks its pictures. It waits just beyond the
  // right edge, its top 10 pixels above the frame.
  PlaceFlyer();
}

void StepFlyerFlight(int32_t frameTime) {
  if (FirstPass(frameTime) || SecondPass(frameTime) || ThirdPass(frameTime)) {
    FlyerActor.x -= 64;
    // The second and third passes go twice as fast.
    if (frameTime > 740) FlyerActor.x -= 64;
  }
}

void StepFlyerCrash(int32_t frameTime) {
  if (Crashing(frameTime)) {
    FlyerActor.x -= 96;
    FlyerActor.y += 12;
  }
}

void StepFlyerRestarts(int32_t stepTick) {
  // Tested against the step's own tick, so each restart happens exactly once.
  for (int32_t tick : kRestartTicks) {
    if (stepTick == tick) PlaceFlyer();
  }
}

void DrawCrashingFlyer(int32_t frameTime) {
  if (Crashing(frameTime)) DrawFlyer(kCrashSlot, frameTime);
}

void DrawFlyingFlyer(int32_t frameTime) {
  if (FirstPass(frameTime)) {
    DrawFlyer(kFirstPassSlot, frameTime);
  } else if (SecondPass(frameTime)) {
    DrawFlyer(kSecondPassSlot, frameTime);
  } else if (ThirdPass(frameTime)) {
    DrawFlyer(kThirdPassSlot, frameTime);
  }
}
