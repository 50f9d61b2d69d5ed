// The pieces of the scene, in the order the frame loop runs them. Each group lives in a file
// of its own: clouds_donuts.cpp, flyer.cpp, curry.cpp (the walker, its flame and the fire)
// and burst.cpp (the fades and the particle burst).
// Every piece tests its time windows against the frame's time; only the events at one
// exact tick look at the step's own tick.
#pragma once

#include <cstdint>

// Set-up of the placement of each group (SetupActors calls them in table order).
void SetupClouds();
void SetupDonuts();
void SetupFlyer();
void SetupCurry();

// One simulation step, items in order.
void StepFireFilters();                   // GlowSmall, then GlowMedium
void StepClouds();                        // drift and wrap
void StepFlyerFlight(int32_t frameTime);
void StepFlyerCrash(int32_t frameTime);
void StepFlyerRestarts(int32_t stepTick);
void StepDonutFalls(int32_t frameTime);
void StepDonutRests(int32_t frameTime);
void StepCurryWalk(int32_t frameTime);
void StepFireSeed(int32_t frameTime);
void StepBurstStart(int32_t stepTick);
void StepParticles(int32_t frameTime);

// Drawing, items in order; later items are drawn over earlier ones.
void DrawClouds();
void DrawFallingDonuts(int32_t frameTime);
void DrawRestingDonuts(int32_t frameTime);
void DrawPanickingDonuts(int32_t frameTime);
void DrawCrashingFlyer(int32_t frameTime);
void DrawFire();
void DrawCurry(int32_t frameTime);
void DrawFlyingFlyer(int32_t frameTime);

// The palette of one frame: the fade-in, the burst and the white-out (burst.cpp).
void UpdatePalette(int32_t frameTime);

// The resting donuts' pictures in turn: slots 10, 11, 12, 11, ten ticks each.
extern const int32_t DonutCycle[4];
// The flyer's vertical bob in whole pixels (-2..2), from the frame's time alone.
int32_t BobOffset(int32_t frameTime);
