// The particle burst: 4000 glowing crosses plotted into GlowScreen.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct Particle {
  int16_t x;   // 1/64 pixel
  int16_t y;
  int16_t vx;  // 1/64 pixel per tick
  int16_t vy;
  uint8_t colour;
};
#pragma pack(pop)
static_assert(sizeof(Particle) == 9);

constexpr int kParticleCount = 4000;
extern Particle* ParticleArray;  // allocated by start-up, undefined until InitParticles

void InitParticles();
void MoveParticles();
void DrawParticles();
