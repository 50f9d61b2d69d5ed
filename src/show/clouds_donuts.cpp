// Clouds and donuts.
#include "show/scene.h"

void SetupClouds() {}
void SetupDonuts() {}
void StepClouds() {}
void StepDonutFalls(int32_t) {}
void StepDonutRests(int32_t) {}
void DrawClouds() {}
void DrawFallingDonuts(int32_t) {}
void DrawRestingDonuts(int32_t) {}
void DrawPanickingDonuts(int32_t) {}
