// The particle burst: 4000 crosses of light flying out from the screen centre under gravity,
// plotted into GlowScreen, whose fire filter turns their old positions into rising trails.
#include "render/particles.h"

#include <cmath>

#include "pc/pc.h"
#include "render/angles.h"
#include "render/glow.h"

Particle* ParticleArray = nullptr;

void InitParticles() {
  for (int i = 0; i < kParticleCount; ++i) {
    Particle& particle = ParticleArray[i];
    particle.x = 10240;  // pixel (160, 100)
    particle.y = 6400;
    // The three draws go r, angle, colour, particle after particle.
    const int32_t r = int32_t(pc::Random(1001));
    const int32_t speed = ((r - 500) * 64) / 200;
    const int32_t angle = int32_t(pc::Random(360));
    const double radians = angle * kRadiansPerDegree;
    particle.vx = int16_t(std::round(speed * std::sin(radians)));
    // A push of one pixel per tick upwards on top of the burst's own speed.
    particle.vy = int16_t(std::round(speed * std::cos(radians) - 64.0));
    particle.colour = uint8_t(pc::Random(256));
  }
}

void MoveParticles() {
  for (int i = 0; i < kParticleCount; ++i) {
    Particle& particle = ParticleArray[i];
    // 16-bit positions and velocities: after a few seconds they wrap around, as they always did.
    particle.x = int16_t(particle.x + particle.vx);
    particle.y = int16_t(particle.y + particle.vy);
    particle.vy = int16_t(particle.vy + 1);
  }
}

void DrawParticles() {
  // Filter first: the crosses of this frame show at full strength, older ones as trails.
  FireFilter(GlowScreen);
  uint8_t* const glow = GlowScreen.pixels;
  const int32_t width = GlowScreen.width;
  for (int i = 0; i < kParticleCount; ++i) {
    const Particle& particle = ParticleArray[i];
    const int32_t px = particle.x / 64;  // truncating toward zero
    const int32_t py = particle.y / 64;
    // Only crosses that fit wholly inside the buffer are plotted.
    if (px < 1 || px > 318 || py < 1 || py > 198) continue;
    const uint8_t colour = particle.colour;
    uint8_t* const centre = glow + py * width + px;
    centre[0] = colour;
    centre[-1] = colour;
    centre[1] = colour;
    centre[-width] = colour;
    centre[width] = colour;
  }
  DrawGlowBuffer(GlowScreen, 0, 0);
}
