// Fades and the particle burst.
#include "show/actors.h"
#include "show/scene.h"

void StepBurstStart(int32_t) {}
void StepParticles(int32_t) {}
void UpdatePalette(int32_t) {}
