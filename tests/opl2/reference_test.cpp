// Renders the chip's reference register logs (tests/opl2/reference) and holds each render to
// the recording made from the same log, at the floors of floors.txt: the share of identical
// samples and the correlation at the best alignment, and the status reads. A missing or
// damaged file fails, as does a log without a floor.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "opl2/compare.h"
#include "opl2/opl2.h"
#include "opl2/register_log.h"
#include "reference_set.h"

namespace opl2ref {
// Test parameters print as their log's name.
void PrintTo(const Floor& floor, std::ostream* os) { *os << floor.set << "/" << floor.name; }
}  // namespace opl2ref

namespace {

const std::filesystem::path kReferenceDir = opl2ref::DefaultReferenceDir();

std::vector<opl2ref::Floor> Floors() {
  std::vector<opl2ref::Floor> floors;
  std::string error;
  if (!opl2ref::ReadFloors(kReferenceDir / "floors.txt", floors, error)) {
    // One entry that fails with the reason, so a lost table cannot pass unseen.
    opl2ref::Floor missing;
    missing.name = "floors_table";
    missing.set = "missing: " + error;
    return {missing};
  }
  return floors;
}

std::filesystem::path FolderOf(const opl2ref::Floor& floor) {
  return floor.set.empty() ? kReferenceDir : kReferenceDir / floor.set;
}

class ReferenceLog : public testing::TestWithParam<opl2ref::Floor> {};

TEST_P(ReferenceLog, MatchesTheRecording) {
  const opl2ref::Floor& floor = GetParam();
  ASSERT_EQ(floor.set.rfind("missing: ", 0), std::string::npos) << floor.set;
  const auto logPath = FolderOf(floor) / (floor.name + ".log");
  std::string text;
  ASSERT_TRUE(opl2ref::ReadFile(logPath, text)) << "cannot read " << logPath;
  opl2::RegisterLog log;
  std::string error;
  ASSERT_TRUE(opl2::ParseRegisterLog(text, log, error)) << logPath << ": " << error;
  std::vector<int16_t> recording;
  const auto recordingPath = FolderOf(floor) / (floor.name + ".rec");
  ASSERT_TRUE(opl2ref::ReadRecording(recordingPath, recording, error)) << error;

  opl2::Chip chip;
  std::vector<opl2::StatusRead> reads;
  const std::vector<int16_t> render = opl2::RenderRegisterLog(chip, log, &reads);
  ASSERT_EQ(render.size(), recording.size());

  const opl2::Agreement a = opl2::CompareBestLag(recording, render);
  EXPECT_GE(a.identical, floor.identical - 1e-9) << "lag " << a.lag;
  EXPECT_GE(a.correlation, floor.correlation - 1e-9) << "lag " << a.lag;

  const auto statusPath = FolderOf(floor) / (floor.name + ".status");
  if (floor.statusMatches < 0) {
    EXPECT_FALSE(std::filesystem::exists(statusPath)) << statusPath << " has no floor";
    return;
  }
  std::vector<opl2ref::StatusLine> expected;
  ASSERT_TRUE(opl2ref::ReadStatusFile(statusPath, expected, error)) << error;
  ASSERT_EQ(reads.size(), expected.size());
  int matches = 0;
  for (size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(reads[i].sample, expected[i].sample) << "read " << i;
    matches += (reads[i].status & 0xE0) == (expected[i].status & 0xE0);
  }
  EXPECT_GE(matches, floor.statusMatches) << "of " << expected.size() << " status reads";
}

INSTANTIATE_TEST_SUITE_P(Opl2, ReferenceLog, testing::ValuesIn(Floors()),
                         [](const testing::TestParamInfo<opl2ref::Floor>& info) {
                           return info.param.name;
                         });

// Every log of the reference folders has its floor, and every floor its log and recording.
TEST(ReferenceSet, EveryLogHasAFloorAndEveryFloorItsFiles) {
  std::vector<opl2ref::Floor> floors;
  std::string error;
  ASSERT_TRUE(opl2ref::ReadFloors(kReferenceDir / "floors.txt", floors, error)) << error;
  std::set<std::filesystem::path> withFloor;
  for (const auto& f : floors) {
    const auto log = FolderOf(f) / (f.name + ".log");
    EXPECT_TRUE(withFloor.insert(log).second) << "two floors for " << log;
    EXPECT_TRUE(std::filesystem::exists(log)) << log;
    EXPECT_TRUE(std::filesystem::exists(FolderOf(f) / (f.name + ".rec"))) << f.name << ".rec";
  }
  size_t logs = 0;
  for (const auto& folder : {kReferenceDir, kReferenceDir / "set-c", kReferenceDir / "set-f"}) {
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() != ".log") continue;
      ++logs;
      EXPECT_TRUE(withFloor.count(entry.path())) << entry.path() << " has no floor";
    }
  }
  // The three sets: 17 feature logs, 25 of mixed material and 30 of dense random streams.
  EXPECT_EQ(logs, 72u);
}

// The compressed form gives back every sample, including the extremes and wrap-arounds.
TEST(ReferenceSet, RecordingsRoundTrip) {
  const std::vector<int16_t> samples = {0,      -1,    1,     32767, -32768, 32767, -32768, 0,
                                        -32768, 12345, -4084, 4084,  511,    -512,  0,      0};
  std::vector<int16_t> back;
  std::string error;
  ASSERT_TRUE(opl2ref::DecodeRecording(opl2ref::EncodeRecording(samples), back, error)) << error;
  EXPECT_EQ(back, samples);
  ASSERT_TRUE(opl2ref::DecodeRecording(opl2ref::EncodeRecording({}), back, error)) << error;
  EXPECT_TRUE(back.empty());
  // A cut-off file is an error, not a shorter recording.
  std::string cut = opl2ref::EncodeRecording(samples);
  cut.resize(cut.size() - 6);
  EXPECT_FALSE(opl2ref::DecodeRecording(cut, back, error));
  EXPECT_FALSE(opl2ref::DecodeRecording("not compressed at all", back, error));
}

}  // namespace
