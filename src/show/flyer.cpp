// The flyer.
#include "show/scene.h"

void SetupFlyer() {}
void StepFlyerFlight(int32_t) {}
void StepFlyerCrash(int32_t) {}
void StepFlyerRestarts(int32_t) {}
void DrawCrashingFlyer(int32_t) {}
void DrawFlyingFlyer(int32_t) {}
