// The fades of the main scene and the burst's start, motion and drawing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/host.h"
#include "render/blend.h"
#include "render/glow.h"
#include "render/palette.h"
#include "render/particles.h"
#include "render/render_support.h"
#include "show/actors.h"
#include "show/scene.h"

namespace {

// Checks the palette fades through the DAC, and the burst through its particle array and the
// screen-sized glow buffer. UpdatePalette does both jobs: it uploads the faded MasterPalette and,
// from 1990, also draws the particles, so its tests need a frame to draw on. The fixture owns the
// storage behind ParticleArray and GlowScreen; it hooks both up before InitParticles and clears
// them afterwards.
class FadeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::ResetMachine();
    // Component i holds i mod 64, so the DAC's first 64 bytes show the fade of every value.
    for (int i = 0; i < 768; ++i) MasterPalette[i] = uint8_t(i % 64);
    ParticleArray = particles_.data();
    GlowScreen = screen_.glow;
    std::fill_n(&screen_.at(199, 0), 320, 255);
    // The result depends on the table row alone, not on the pixel underneath, so a drawn pixel
    // reveals the heat: 100 plus half the cell's value.
    for (int i = 0; i < 128; ++i) {
      for (int j = 0; j < 256; ++j) BlendTable[i][j] = uint8_t(100 + i);
    }
    InitParticles();
  }
  void TearDown() override {
    ParticleArray = nullptr;
    GlowScreen = GlowBuffer{};
  }

  std::vector<Particle> particles_ = std::vector<Particle>(kParticleCount);
  TestGlow screen_{320, 200};
};

TEST_F(FadeTest, PaletteOfEachPhase) {
  struct Case {
    int32_t time;
    uint8_t component;  // a MasterPalette value
    uint8_t shown;
  };
  // The fade-in rows fit v * (t + 20) / 119, cut to an integer: 63 at time 0 gives 1260 / 119 =
  // 10. The fade to white fits v + (63 - v) * (t - 1990) / 70: 1 at 2025 gives 1 + 31 = 32.
  const Case cases[] = {
      {-20, 63, 0},  {-20, 30, 0},  {0, 63, 10},    {98, 63, 62},  {98, 1, 0},    {98, 60, 59},
      {99, 63, 63},  {99, 17, 17},  {1500, 40, 40}, {1989, 0, 0},  {1990, 0, 0},  {1990, 40, 40},
      {2025, 0, 31}, {2025, 1, 32}, {2025, 63, 63}, {2059, 0, 62}, {2060, 0, 63}, {2060, 40, 63},
      {5000, 0, 63},
  };
  for (const Case& c : cases) {
    TestFrame frame(7);
    UpdatePalette(c.time);
    EXPECT_EQ(pc::DacEntries()[c.component], c.shown) << "time " << c.time << ", component " << int(c.component);
    // All 256 entries go up, every one faded alike.
    for (int i = 64; i < 768; ++i) ASSERT_EQ(pc::DacEntries()[i], pc::DacEntries()[i % 64]) << "time " << c.time;
  }
}

TEST_F(FadeTest, ParticlesAreDrawnFrom1990Only) {
  {
    TestFrame frame(7);
    UpdatePalette(1989);
    EXPECT_TRUE(std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint8_t v) { return v == 7; }));
  }
  TestFrame frame(7);
  UpdatePalette(1990);
  // Glow row 100, column 160 is the same place as frame x 160, y 100. The last particle's colour
  // is the one that stays there.
  EXPECT_EQ(screen_.at(100, 160), particles_.back().colour);
  EXPECT_EQ(frame.at(160, 100), 100 + particles_.back().colour / 2);
  // Cold cells are drawn too, through table row 0, while the bottom row is left out and keeps the
  // frame's 7.
  EXPECT_EQ(frame.at(0, 0), 100);
  EXPECT_EQ(frame.at(0, 199), 7);
}

TEST_F(FadeTest, TheBurstIsSetUpAtTick1889AndMovesFrom1990) {
  // Five different values make an overwritten field show. Here vx is 3 and vy is 4; a step moves
  // the particle first and then adds 1 to vy, hence 2 + 4 + 5 for y.
  const Particle marker{1, 2, 3, 4, 5};
  std::fill(particles_.begin(), particles_.end(), marker);
  StepBurstStart(1888);
  StepBurstStart(1890);
  EXPECT_EQ(int(particles_[0].x), 1);
  StepBurstStart(1889);
  EXPECT_EQ(int(particles_[0].x), 10240);
  EXPECT_EQ(int(particles_[3999].y), 6400);

  std::fill(particles_.begin(), particles_.end(), marker);
  StepParticles(1989);
  EXPECT_EQ(int(particles_[0].x), 1);
  StepParticles(1990);
  StepParticles(2500);
  EXPECT_EQ(int(particles_[0].x), 1 + 3 + 3);
  EXPECT_EQ(int(particles_[0].y), 2 + 4 + 5);
  EXPECT_EQ(int(particles_[0].vy), 6);
}

}  // namespace
