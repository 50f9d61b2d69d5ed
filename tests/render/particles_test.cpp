// The particle burst: start state, 16-bit motion and plotting into GlowScreen.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "pc/host.h"
#include "render/blend.h"
#include "render/glow.h"
#include "render/particles.h"
#include "render/render_support.h"

namespace {

// The burst's buffers, owned by the test: the particles and a GlowScreen as start-up leaves
// it unless a test says otherwise.
class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ParticleArray = particles_.data();
    GlowScreen = screen_.glow;
    std::fill_n(&screen_.at(199, 0), 320, 255);
    pc::SetRandomState(0);
  }
  void TearDown() override {
    ParticleArray = nullptr;
    GlowScreen = GlowBuffer{};
  }
  void DarkenFuelRow() { std::fill_n(&screen_.at(199, 0), 320, 0); }
  void PlaceAll(int16_t x, int16_t y) {
    for (Particle& p : particles_) p = Particle{x, y, 0, 0, 9};
  }

  std::vector<Particle> particles_ = std::vector<Particle>(kParticleCount);
  TestGlow screen_{320, 200};
};

TEST_F(ParticleTest, StartAtTheCentreWithDrawsInOrderRadiusAngleColour) {
  InitParticles();
  for (const Particle& p : particles_) {
    ASSERT_EQ(int(p.x), 10240);
    ASSERT_EQ(int(p.y), 6400);
    ASSERT_GE(int(p.vx), -160);
    ASSERT_LE(int(p.vx), 160);
    ASSERT_GE(int(p.vy), -224);
    ASSERT_LE(int(p.vy), 96);
  }
  // From state 0 the first draws are r = 0, a = 11, colour 220: speed -160 at 0.1914 rad.
  // With the exact degree factor vx would be -31. The fifth: r = 70, a = 302, colour 15.
  EXPECT_EQ(int(particles_[0].vx), -30);
  EXPECT_EQ(int(particles_[0].vy), -221);
  EXPECT_EQ(particles_[0].colour, 220);
  EXPECT_EQ(int(particles_[4].vx), 117);
  EXPECT_EQ(int(particles_[4].vy), -135);
  EXPECT_EQ(particles_[4].colour, 15);
  // Three draws per particle and no others.
  pc::SetRandomState(0);
  for (int i = 0; i < 3 * kParticleCount; ++i) pc::Random(2);
  const uint32_t afterAll = pc::RandomState();
  pc::SetRandomState(0);
  InitParticles();
  EXPECT_EQ(pc::RandomState(), afterAll);
}

TEST_F(ParticleTest, RightAfterSetUpAllCrossesLieOnTheCentre) {
  InitParticles();
  TestFrame frame(7);
  for (int i = 0; i < 128; ++i) {
    for (int j = 0; j < 256; ++j) BlendTable[i][j] = uint8_t(i);
  }
  DrawParticles();
  const uint8_t last = particles_.back().colour;
  const int cross[5][2] = {{160, 100}, {159, 100}, {161, 100}, {160, 99}, {160, 101}};
  for (const auto& p : cross) EXPECT_EQ(screen_.at(p[1], p[0]), last) << p[0] << "," << p[1];
  EXPECT_EQ(screen_.at(99, 159), 0);
  EXPECT_EQ(frame.at(160, 100), last / 2);
  // Blended over rows 0..198 only: the fuel row is never drawn.
  EXPECT_EQ(frame.at(0, 198), 0);
  EXPECT_EQ(frame.at(0, 199), 7);
}

TEST_F(ParticleTest, CrossesThatDoNotFitAreNotPlotted) {
  DarkenFuelRow();
  struct Case {
    int16_t x, y;
    bool plotted;
  };
  const Case cases[] = {
      {64, 6400, true},          // px 1
      {63, 6400, false},         // px 0
      {-63, 6400, false},        // px 0 as well: the division truncates toward zero
      {-64, 6400, false},        // px -1
      {318 * 64 + 63, 6400, true},
      {319 * 64, 6400, false},
      {10240, 64, true},
      {10240, 63, false},
      {10240, 198 * 64 + 63, true},
      {10240, 199 * 64, false},
      {10240, -6400, false},
      {32767, 32767, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    std::fill(screen_.pixels.begin(), screen_.pixels.end(), 0);
    PlaceAll(-32768, -32768);
    particles_[1234] = Particle{c.x, c.y, 0, 0, 200};
    TestFrame frame;
    DrawParticles();
    const int lit = int(std::count(screen_.pixels.begin(), screen_.pixels.end(), 200));
    EXPECT_EQ(lit, c.plotted ? 5 : 0);
    if (c.plotted) {
      EXPECT_EQ(screen_.at(c.y / 64, c.x / 64), 200);
    }
  }
}

TEST_F(ParticleTest, LaterParticlesOverwriteEarlierOnes) {
  DarkenFuelRow();
  PlaceAll(-32768, -32768);
  particles_[10] = Particle{10240, 6400, 0, 0, 50};
  particles_[11] = Particle{10240 + 64, 6400, 0, 0, 60};  // shares two pixels with the first
  TestFrame frame;
  DrawParticles();
  EXPECT_EQ(screen_.at(100, 159), 50);
  EXPECT_EQ(screen_.at(100, 160), 60);
  EXPECT_EQ(screen_.at(100, 161), 60);
  EXPECT_EQ(screen_.at(99, 160), 50);
  EXPECT_EQ(screen_.at(99, 161), 60);
}

TEST_F(ParticleTest, AParticleWithoutSpeedRisesTurnsAfter64TicksAndFallsBack) {
  PlaceAll(10240, 6400);
  for (Particle& p : particles_) p.vy = -64;
  for (int tick = 1; tick <= 129; ++tick) {
    MoveParticles();
    const Particle& p = particles_[0];
    ASSERT_EQ(int(p.x), 10240);
    if (tick == 64) {
      EXPECT_EQ(int(p.vy), 0);
      EXPECT_EQ(int(p.y), 6400 - 64 * 65 / 2);
    }
  }
  EXPECT_EQ(int(particles_[0].y), 6400);
  EXPECT_EQ(int(particles_[0].vy), 65);
}

TEST_F(ParticleTest, NoWrapInTheFirst140MovesThenPositionsWrap) {
  InitParticles();
  const std::vector<Particle> start = particles_;
  for (int n = 1; n <= 140; ++n) {
    MoveParticles();
    for (size_t i = 0; i < particles_.size(); ++i) {
      const int32_t x = start[i].x + n * start[i].vx;
      const int32_t y = start[i].y + n * start[i].vy + n * (n - 1) / 2;
      ASSERT_EQ(int(particles_[i].x), x) << "particle " << i << " move " << n;
      ASSERT_EQ(int(particles_[i].y), y) << "particle " << i << " move " << n;
    }
  }
  // The fastest possible particle goes past 32767 on the 141st move and comes back negative.
  Particle fast{10240, 6400, 160, 0, 0};
  std::fill(particles_.begin(), particles_.end(), fast);
  for (int n = 0; n < 141; ++n) MoveParticles();
  EXPECT_EQ(int(particles_[0].x), 10240 + 141 * 160 - 65536);
  // Velocities wrap as well.
  particles_[0].vy = 32767;
  MoveParticles();
  EXPECT_EQ(int(particles_[0].vy), -32768);
}

}  // namespace
