// The frame loop of the main scene.
#include "show/actors.h"
#include "show/scene.h"

void SetupActors() {}
void RunTimeline() {}
void StepScene(int32_t, int32_t) {}
void DrawScene(int32_t) {}
