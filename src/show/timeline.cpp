// The frame loop of the main scene: one picture per frame, one fixed simulation step per
// tick of the show clock that passed since the previous frame.
#include <algorithm>
#include <cstring>

#include "image/sprite_bank.h"
#include "music/timer.h"
#include "pc/pc.h"
#include "render/frame.h"
#include "show/actors.h"
#include "show/scene.h"
#include "show/script.h"

namespace {

constexpr int32_t kBackgroundSlot = 1;

// Every frame starts from the background picture, so nothing of the previous frame survives.
// A background of another size than the screen is shown at the top left, on black, and only
// its own pixels are read.
void CopyBackground() {
  const SpriteSlot& background = SpriteBank[kBackgroundSlot];
  constexpr size_t kFrameBytes = size_t(kScreenWidth) * kScreenHeight;
  if (background.pixels != nullptr && background.width == kScreenWidth && background.height == kScreenHeight) {
    std::memcpy(FrameBuffer, background.pixels, kFrameBytes);
    return;
  }
  std::memset(FrameBuffer, 0, kFrameBytes);
  if (background.pixels == nullptr) return;
  const int32_t columns = std::clamp(background.width, 0, kScreenWidth);
  const int32_t rows = std::clamp(background.height, 0, kScreenHeight);
  for (int32_t r = 0; r < rows; ++r) {
    std::memcpy(FrameBuffer + r * kScreenWidth, background.pixels + size_t(r) * size_t(background.width),
                size_t(columns));
  }
}

}  // namespace

void SetupActors() {
  // Table order; the clouds come first because they alone draw random numbers.
  SetupClouds();
  SetupDonuts();
  SetupFlyer();
  SetupCurry();
}

void RunTimeline() {
  ShowClock.store(kTimelineStart);
  LastFrameTime = ShowClock.load();
  for (;;) {
    // One reading of the clock per frame: every window of this frame is tested against it.
    FrameTime = ShowClock.load();
    CopyBackground();
    // The ticks (LastFrameTime, FrameTime], newest first; times wrap like the 32-bit clock.
    const int32_t steps = int32_t(uint32_t(FrameTime) - uint32_t(LastFrameTime));
    for (int32_t t = 0; t < steps; ++t) {
      StepScene(FrameTime, int32_t(uint32_t(FrameTime) - uint32_t(t)));
    }
    DrawScene(FrameTime);
    UpdatePalette(FrameTime);
    pc::CopyFrameToScreen(FrameBuffer);  // the 64000-byte copy into video memory
    LastFrameTime = FrameTime;
    // Both ways out come after the frame has been shown; any key but ESC is dropped.
    if (pc::KeyPressed() && pc::ReadKey() == pc::kEscKey) break;
    if (FrameTime > kTimelineEnd) break;
  }
}

void StepScene(int32_t frameTime, int32_t stepTick) {
  StepFireFilters();
  StepClouds();
  StepFlyerFlight(frameTime);
  StepFlyerCrash(frameTime);
  StepFlyerRestarts(stepTick);
  StepDonutFalls(frameTime);
  StepDonutRests(frameTime);
  StepCurryWalk(frameTime);
  StepFireSeed(frameTime);
  StepBurstStart(stepTick);
  StepParticles(frameTime);
}

void DrawScene(int32_t frameTime) {
  DrawClouds();
  DrawFallingDonuts(frameTime);
  DrawRestingDonuts(frameTime);
  DrawPanickingDonuts(frameTime);
  DrawCrashingFlyer(frameTime);
  DrawFire();
  DrawCurry(frameTime);
  DrawFlyingFlyer(frameTime);
}
