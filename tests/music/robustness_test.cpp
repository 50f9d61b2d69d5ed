// Damaged modules: whatever the bytes hold, the loader and the player stay inside the data.
#include <cstring>

#include "music_fixture.h"

namespace musictest {
namespace {

// Bytes changed at random in valid songs: each file is refused or, if it loads, plays
// for 20 seconds of ticks. The data block is exactly as long as the file, so the address
// sanitizer sees any read beyond it.
TEST_F(PlayerTest, DamagedModulesAreRefusedOrPlayWithinTheirData) {
  SetOplWriteObserver(nullptr);  // the writes are not looked at here
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return uint32_t((uint64_t(seed) * n) >> 32);
  };
  const std::vector<uint8_t> originals[] = {BusySong().Bytes(), EmptySong().Bytes(),
                                            SongOf({{{0, Track().Effect(6, 20).Skip(63)}}, {{4, Track().Effect(5, 0).Skip(63)}}}).Bytes()};
  int played = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bytes = originals[round % 3];
    // Damage the song's own area (length, patterns, pattern table, tracks) more than the rest.
    const int changes = 1 + int(next(6));
    for (int i = 0; i < changes; ++i) {
      const uint32_t at = next(2) == 0 ? 932 + next(uint32_t(bytes.size()) - 932) : next(uint32_t(bytes.size()));
      bytes[at] = uint8_t(next(256));
    }
    if (next(4) == 0) bytes.resize(932 + next(uint32_t(bytes.size()) - 932));
    WriteFile(dir_ / "DAMAGED.AMD", bytes);
    Module m;
    m.fileName = "DAMAGED.AMD";
    LoadModule(m);
    if (m.loaded != 1) {
      EXPECT_FALSE(ModuleLoadProblem().empty());
      continue;
    }
    ++played;
    StartPlayer(m.data, m.playerState, 1);
    for (int t = 0; t < 1000; ++t) PlayerTick(m.data, m.playerState);
    const PlayerState& state = StateOf(m.playerState);
    EXPECT_LT(state.orderPosition, std::max<uint8_t>(m.data[932], 1));
    EXPECT_LT(state.row, 64);
    FreeModule(m);
  }
  std::printf("%d of 300 damaged files loaded and played\n", played);
  EXPECT_GT(played, 50) << "enough damaged files still load to test the player";
}

TEST_F(PlayerTest, DataThatWasNotLoadedIsNotRead) {
  // A module image in memory that LoadModule never saw: the player knows no size for it,
  // so it reads nothing and stays silent.
  std::vector<uint8_t> image = SongOf({{{0, Track().Event(C, 4, 1, 0, 0).Skip(63)}}}).Bytes();
  std::vector<uint8_t> state(kPlayerStateBytes);
  StartPlayer(image.data(), state.data(), 1);
  log_.clear();
  for (int t = 0; t < 100; ++t) PlayerTick(image.data(), state.data());
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(StateOf(state.data()).trackIndex[0], 0);
  StopPlayer();
}

}  // namespace
}  // namespace musictest
