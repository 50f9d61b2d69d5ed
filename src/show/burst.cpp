// The fades of the main scene (in from black, out to white) and the particle burst that
// ends it.
#include "render/palette.h"
#include "render/particles.h"
#include "show/actors.h"
#include "show/scene.h"
#include "vga/vga.h"

void StepBurstStart(int32_t stepTick) {
  if (stepTick == 1889) InitParticles();
}

void StepParticles(int32_t frameTime) {
  if (frameTime >= 1990) MoveParticles();
}

void UpdatePalette(int32_t frameTime) {
  if (frameTime >= -20 && frameTime < 99) {
    // Fade in from black: factor (frameTime + 20) / 119, which never quite reaches 1.
    const int32_t factor = frameTime + 20;
    for (int i = 0; i < 768; ++i) WorkPalette[i] = uint8_t((int32_t(MasterPalette[i]) * factor) / 119);
    UploadPalette(WorkPalette);
  } else if (frameTime >= 1990) {
    // The burst goes over everything the scene drew, then the picture fades towards white.
    DrawParticles();
    int32_t k = frameTime - 1990;
    if (k > 70) k = 70;
    for (int i = 0; i < 768; ++i) {
      const int32_t m = MasterPalette[i];
      WorkPalette[i] = uint8_t(m + ((63 - m) * k) / 70);
    }
    UploadPalette(WorkPalette);
  } else {
    UploadPalette(MasterPalette);
  }
}
