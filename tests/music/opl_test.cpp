// Chip detection and reset, and the silent, idle player without a chip.
#include <cstring>
#include <map>

#include "music_fixture.h"

namespace musictest {
namespace {

// Compares the register writes collected in log_ with those expected from DetectAndResetOpl: a
// preset and a full sweep with a chip attached, the preset alone without one. OplPresent outlives
// a single call, so the last test runs detection twice to see the flag stay while the sweep is
// left out.
TEST_F(PlayerTest, DetectionResetsEveryRegisterToASilentState) {
  DetectAndResetOpl();
  EXPECT_EQ(OplPresent, 1);
  // The preset, the sweep from 01h to FFh and the closing write make 257. The assertion stops a
  // short log here, because the next loop indexes up to log_[255].
  ASSERT_EQ(log_.size(), 1u + 255u + 1u);
  EXPECT_EQ(log_.front(), Write(0x02, 0x01));
  for (int r = 1; r <= 0xFF; ++r) EXPECT_EQ(log_[size_t(r)].first, r) << "writes go up from 01h";
  EXPECT_EQ(log_.back(), Write(0x01, 0x20));
  std::map<int, int> last;
  // Later writes replace earlier ones, so 02h ends at 00h although the preset put 01h there.
  for (const Write& w : log_) last[w.first] = w.second;
  for (int r = 0x01; r <= 0xFF; ++r) {
    const int expected = r == 0x01 ? 0x20 : (r >= 0x40 && r <= 0x5F) ? 0x3F : 0x00;
    EXPECT_EQ(last[r], expected) << std::hex << r;
  }
  EXPECT_EQ(last.count(0x00), 0u) << "register 00h is never written";
}

TEST_F(PlayerTest, WithoutAChipNothingIsResetAndTheTickStaysIdle) {
  pc::AttachOpl(nullptr);  // port 388h reads FFh: the timer flag bit 6 is set
  Load(EmptySong());
  Start();
  EXPECT_EQ(OplPresent, 0);
  EXPECT_TRUE(log_.empty());
  std::vector<uint8_t> before(module_.playerState, module_.playerState + kPlayerStateBytes);
  EXPECT_TRUE(Ticks(200).empty());
  EXPECT_EQ(std::memcmp(before.data(), module_.playerState, kPlayerStateBytes), 0);
  EXPECT_EQ(State().orderPosition, 0);
  EXPECT_EQ(State().row, 0);
  // The start still prepared the work area.
  EXPECT_EQ(State().speed, 6);
  EXPECT_NE(State().trackIndex[0], 0);
}

TEST_F(PlayerTest, StartingWithoutAChipWritesOnlyTheDetectionPreset) {
  pc::AttachOpl(nullptr);
  Load(EmptySong());
  log_.clear();
  StartPlayer(module_.data, module_.playerState, 1);
  started_ = true;
  EXPECT_EQ(log_, Writes({{0x02, 0x01}}));
}

TEST_F(PlayerTest, AChipLostAfterDetectionKeepsThePresenceFlag) {
  DetectAndResetOpl();
  ASSERT_EQ(OplPresent, 1);
  pc::AttachOpl(nullptr);
  log_.clear();
  DetectAndResetOpl();
  EXPECT_EQ(OplPresent, 1);
  EXPECT_EQ(log_, Writes({{0x02, 0x01}}));
}

}  // namespace
}  // namespace musictest
