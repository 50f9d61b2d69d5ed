// The walker, its flame and the fire.
#include "show/scene.h"

void SetupCurry() {}
void StepFireFilters() {}
void StepCurryWalk(int32_t) {}
void StepFireSeed(int32_t) {}
void DrawFire() {}
void DrawCurry(int32_t) {}
