// Actors, the show's time values and the frame loop's pieces.
#pragma once

#include <cstdint>

struct Actor {
  int32_t x;   // 1/64 pixel
  int32_t y;
  int32_t vx;  // 1/64 pixel per tick
  int32_t vy;
  int32_t slot;
};

constexpr int kCloudCount = 20;
constexpr int kActorCount = 26;
// Table order: 20 clouds, donuts D1..D4, the flyer, the walker.
extern Actor Actors[kActorCount];
inline Actor* const CloudActors = &Actors[0];
inline Actor* const DonutActors = &Actors[20];  // DonutActors[0] is D1 ... [3] is D4
inline Actor& FlyerActor = Actors[24];
inline Actor& CurryActor = Actors[25];

extern int32_t FrameTime;
extern int32_t LastFrameTime;

// x, y in whole pixels; vx, vy in pixels per tick (rounded to 1/64, halves away from zero).
void InitActor(Actor& actor, int32_t slot, int32_t x, int32_t y, double vx, double vy);
void SetupActors();
void RunTimeline();
void StepScene(int32_t frameTime, int32_t stepTick);
void DrawScene(int32_t frameTime);
void RunFinale();
