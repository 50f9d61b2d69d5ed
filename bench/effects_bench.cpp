// Timing of the translucent effects: the fire filter, glow drawing, the particle burst and
// the blend table built at start-up.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "pc/host.h"
#include "render/blend.h"
#include "render/frame.h"
#include "render/glow.h"
#include "render/palette.h"
#include "render/particles.h"

namespace {

// A frame, GlowScreen as start-up leaves it, the particles right after their set-up and a
// palette of varied colours under the fire ramp.
struct Effects {
  Effects() : frame(kFrameBufferBytes, 0), particles(kParticleCount) {
    pc::SetRandomState(0);
    for (int i = 0; i < 128 * 3; ++i) MasterPalette[i] = uint8_t((i * 37) % 64);
    BuildFireRamp();
    BuildBlendTable();
    FrameBuffer = frame.data();
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);
    if (GlowScreen.pixels == nullptr) CreateGlowBuffer(GlowScreen, 320, 200);
    std::memset(GlowScreen.pixels, 0, 64000);
    std::memset(GlowScreen.pixels + 199 * 320, 255, 320);
    ParticleArray = particles.data();
    InitParticles();
    // Half a second into the burst: the particles are spread and the fire has risen.
    for (int tick = 0; tick < 25; ++tick) {
      MoveParticles();
      DrawParticles();
    }
  }
  std::vector<uint8_t> frame;
  std::vector<Particle> particles;
};

Effects& Shared() {
  static Effects effects;
  return effects;
}

void BM_FireFilterGlowScreen(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    FireFilter(GlowScreen);
    benchmark::DoNotOptimize(GlowScreen.pixels[100 * 320 + 160]);
  }
}
BENCHMARK(BM_FireFilterGlowScreen)->Unit(benchmark::kMicrosecond);

void BM_DrawGlowBufferGlowScreen(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    DrawGlowBuffer(GlowScreen, 0, 0);
    benchmark::DoNotOptimize(FrameBuffer[100 * 320 + 160]);
  }
}
BENCHMARK(BM_DrawGlowBufferGlowScreen)->Unit(benchmark::kMicrosecond);

void BM_MoveParticles(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    MoveParticles();
    benchmark::DoNotOptimize(ParticleArray[0].x);
  }
}
BENCHMARK(BM_MoveParticles)->Unit(benchmark::kMicrosecond);

// One whole burst frame: filter, plot and blend.
void BM_DrawParticles(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    DrawParticles();
    benchmark::DoNotOptimize(FrameBuffer[100 * 320 + 160]);
  }
}
BENCHMARK(BM_DrawParticles)->Unit(benchmark::kMicrosecond);

void BM_BuildBlendTable(benchmark::State& state) {
  Shared();
  for (auto _ : state) {
    BuildBlendTable();
    benchmark::DoNotOptimize(BlendTable[64][42]);
  }
}
BENCHMARK(BM_BuildBlendTable)->Unit(benchmark::kMillisecond);

}  // namespace
