// The particle burst.
#include "render/particles.h"

Particle* ParticleArray = nullptr;

void InitParticles() {}
void MoveParticles() {}
void DrawParticles() {}
