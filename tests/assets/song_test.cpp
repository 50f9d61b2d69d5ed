// The show's song source: it builds, survives the round trip through its module, and has the
// shape the show needs (nine-channel use, about fifty seconds, a clean loop).
#include <gtest/gtest.h>

#include <filesystem>

#include "songtext/song_pack.h"
#include "songtext/song_text.h"
#include "support/files.h"

namespace {

// Parses the song source and packs it into module bytes before each test, which then checks the
// parsed song, the bytes or both. The set-up's fatal assertions keep a test body from running on a
// song that failed to parse or pack. The last test needs no player: it follows the order list
// itself and adds up ticks.
class KluvenorSong : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string text = testsupport::ReadAll(FLAMESHOW_SOURCE_DIR "/assets/song/kluvenor.song");
    ASSERT_FALSE(text.empty());
    std::vector<song::TextProblem> problems;
    // The first problem is read only when parsing fails, so a failed parse must report at least
    // one.
    ASSERT_TRUE(song::ParseSongText(text, song_, problems))
        << song::FormatProblem("kluvenor.song", problems[0]);
    song::PackProblem problem;
    ASSERT_TRUE(song::PackSong(song_, module_, problem)) << problem.message;
  }

  song::Song song_;
  std::vector<uint8_t> module_;
};

TEST_F(KluvenorSong, ComesBackFromItsModuleAsTheSameSong) {
  song::Song read;
  song::PackProblem problem;
  ASSERT_TRUE(song::UnpackSong(module_, read, problem)) << problem.message;
  EXPECT_EQ(read, song_);
  std::vector<uint8_t> rebuilt;
  std::vector<song::TextProblem> problems;
  ASSERT_TRUE(song::BuildModuleFromText(song::PrintSongText(read), rebuilt, problems));
  EXPECT_EQ(rebuilt, module_);
}

TEST_F(KluvenorSong, IsTheModuleInTheDataFolder) {
  const std::string built = FLAMESHOW_DATA_DIR "/KLUVENOR.AMD";
  if (!std::filesystem::exists(built)) GTEST_SKIP() << built << " not built";
  const std::string bytes = testsupport::ReadAll(built);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), module_);
}

TEST_F(KluvenorSong, PlaysNotesOnAtLeastSevenChannels) {
  int channels = 0;
  for (int c = 0; c < song::kChannelCount; ++c) {
    bool notes = false;
    for (const song::Pattern& pattern : song_.patterns) {
      for (const song::Cell& cell : pattern.channels[c])
        notes = notes || (cell.present && cell.note != 0);
    }
    // Adds one for a channel with a note in some pattern; cells holding only an effect do not
    // count.
    channels += notes;
  }
  EXPECT_GE(channels, 7);
}

// Walks the order list row by row as the player does with speed, break and jump effects,
// from the start to the jump that loops the song.
TEST_F(KluvenorSong, LastsAboutFiftySecondsAndLoopsWithAJumpToTheStart) {
  bool startsAtSpeed6 = false;
  for (const song::Track& track : song_.patterns[song_.order[0]].channels) {
    startsAtSpeed6 =
        startsAtSpeed6 || (track[0].present && track[0].effect == 7 && track[0].parameter == 6);
  }
  EXPECT_TRUE(startsAtSpeed6) << "a loop from a slower ending must restore the speed";

  int speed = 6;
  int ticks = 0;
  size_t position = 0;
  int row = 0;
  bool looped = false;
  // The bound ends a walk whose jumps circle without ever reaching the start.
  for (int guard = 0; guard < 100000 && !looped; ++guard) {
    const song::Pattern& pattern = song_.patterns[song_.order[position]];
    int jumpPosition = -1;
    int jumpRow = 0;
    for (const song::Track& track : pattern.channels) {
      const song::Cell& cell = track[row];
      if (!cell.present) continue;
      // A new speed already counts for its own row, since ticks are added after all channels are
      // read.
      if (cell.effect == 7 && cell.parameter >= 1 && cell.parameter < 32) speed = cell.parameter;
      if (cell.effect == 5) jumpPosition = cell.parameter, jumpRow = 0;
      // The mask keeps the row in 0..63: parameter 0x45 gives row 5 of the next position. If
      // several channels jump on one row, the last one wins.
      if (cell.effect == 6) jumpPosition = int(position) + 1, jumpRow = cell.parameter & 0x3F;
    }
    ticks += speed;
    if (jumpPosition >= 0) {
      looped = jumpPosition == 0 || size_t(jumpPosition) >= song_.order.size();
      position = size_t(jumpPosition);
      row = jumpRow;
    } else if (++row == song::kRowCount) {
      row = 0;
      // Running off the end also stops the walk, but leaves the position at the order's size, so
      // the check for position 0 fails.
      looped = ++position == song_.order.size();
    }
  }
  ASSERT_TRUE(looped);
  EXPECT_EQ(position, 0u) << "the song loops by a jump to its start";
  // At 50 ticks a second the bounds are 47 and 55 seconds, or 2350 and 2750 ticks.
  EXPECT_GE(ticks, 47 * 50);
  EXPECT_LE(ticks, 55 * 50);
}

}  // namespace
