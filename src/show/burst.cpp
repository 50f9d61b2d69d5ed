// The fades of the main scene (in from black, out to white) and the particle burst that
// ends it.
#include "render/palette.h"
#include "render/particles.h"
#include "show/actors.h"
#include "show/scene.h"
#include "show/script.h"
#include "vga/vga.h"

void StepBurstStart(int32_t stepTick) {
  if (stepTick == kBurstSetUpTick) InitParticles();
}

void StepParticles(int32_t frameTime) {
  if (frameTime >= kBurstStart) MoveParticles();
}

void UpdatePalette(int32_t frameTime) {
  if (frameTime >= kTimelineStart && frameTime < kTimelineStart + kFadeInTicks) {
    // Fade in from black: the factor (frameTime + 20) / 119 never quite reaches 1.
    const int32_t factor = frameTime - kTimelineStart;
    for (int i = 0; i < 768; ++i) {
      WorkPalette[i] = uint8_t((int32_t(MasterPalette[i]) * factor) / kFadeInTicks);
    }
    UploadPalette(WorkPalette);
  } else if (frameTime >= kBurstStart) {
    // The burst goes over everything the scene drew, then the picture fades towards white.
    DrawParticles();
    int32_t k = frameTime - kBurstStart;
    if (k > kWhiteOutTicks) k = kWhiteOutTicks;
    for (int i = 0; i < 768; ++i) {
      const int32_t m = MasterPalette[i];
      WorkPalette[i] = uint8_t(m + ((63 - m) * k) / kWhiteOutTicks);
    }
    UploadPalette(WorkPalette);
  } else {
    UploadPalette(MasterPalette);
  }
}
