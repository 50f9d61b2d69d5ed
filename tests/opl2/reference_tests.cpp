// Renders the gate-level model's reference logs and holds the emulation to its recordings:
// no log may fall below the best of the existing fast emulators, nor below what this
// emulation already reaches, and the status reads of the timer log must match.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "opl2/compare.h"
#include "opl2/opl2.h"
#include "opl2/register_log.h"

namespace {

const std::filesystem::path kReferenceDir = FLAMESHOW_SHARED_DIR "/opl2-reference";

struct Floor {
  const char* name;
  double bestOtherIdentical;    // best existing emulator, share of identical samples
  double bestOtherCorrelation;  // best existing emulator, correlation
  double ownIdentical;          // what this emulation reaches (ratchet)
};

// The first two columns are the best figures of the existing emulators for each log.
constexpr Floor kFloors[] = {
    {"01_sine", 0.7403, 1.000000, 0.9999},
    {"02_multipliers", 0.9435, 1.000000, 0.9999},
    {"03_waveforms", 0.9042, 0.943656, 0.9999},
    {"04_feedback", 0.9459, 1.000000, 0.9999},
    {"05_fm_each_channel", 0.3990, 0.991536, 0.9999},
    {"06_additive", 0.7964, 0.999877, 0.9999},
    {"07_level_ksl", 0.9808, 0.999999, 0.9999},
    {"08_ksr_blocks", 0.9810, 0.999999, 0.9999},
    {"09_env_attack_decay", 0.9645, 1.000000, 0.9999},
    {"10_env_sustain_release", 0.9389, 0.999996, 0.9999},
    {"11_am_vibrato", 0.8712, 0.999999, 0.9999},
    {"12_notesel_ksr", 0.9749, 1.000000, 0.9999},
    {"13_chords9", 0.2377, 0.999928, 0.998},
    {"14_rhythm", 0.1315, 0.889778, 0.9999},
    {"15_pitch_sweep", 0.9874, 1.000000, 0.9999},
    {"16_retrigger", 0.9969, 1.000000, 0.9999},
    {"17_timers_status", 1.0, 1.0, 1.0},
};

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<int16_t> ReadRaw(const std::filesystem::path& path) {
  const std::string bytes = ReadFile(path);
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  }
  return samples;
}

class ReferenceLog : public testing::TestWithParam<Floor> {};

TEST_P(ReferenceLog, MatchesTheRecording) {
  const Floor& floor = GetParam();
  const auto logPath = kReferenceDir / (std::string(floor.name) + ".log");
  if (!std::filesystem::exists(logPath)) GTEST_SKIP() << "no reference data at " << kReferenceDir;
  opl2::RegisterLog log;
  std::string error;
  ASSERT_TRUE(opl2::ParseRegisterLog(ReadFile(logPath), log, error)) << error;
  opl2::Chip chip;
  std::vector<opl2::StatusRead> reads;
  const std::vector<int16_t> render = opl2::RenderRegisterLog(chip, log, &reads);
  const std::vector<int16_t> recording =
      ReadRaw(kReferenceDir / (std::string(floor.name) + ".raw"));
  ASSERT_EQ(render.size(), recording.size());

  const opl2::Agreement a = opl2::CompareBestLag(recording, render);
  EXPECT_GE(a.identical, floor.bestOtherIdentical);
  EXPECT_GE(a.correlation, floor.bestOtherCorrelation - 1e-6);
  EXPECT_GE(a.identical, floor.ownIdentical);
  EXPECT_GE(a.correlation, 0.9999);

  const auto statusPath = kReferenceDir / (std::string(floor.name) + ".status");
  if (std::filesystem::exists(statusPath)) {
    std::istringstream in(ReadFile(statusPath));
    size_t index = 0;
    uint64_t sample;
    unsigned status;
    while (in >> sample >> std::hex >> status >> std::dec) {
      ASSERT_LT(index, reads.size());
      EXPECT_EQ(reads[index].sample, sample) << "read " << index;
      EXPECT_EQ(reads[index].status & 0xE0, status & 0xE0) << "read " << index << " at " << sample;
      ++index;
    }
    EXPECT_EQ(index, reads.size());
  }
}

INSTANTIATE_TEST_SUITE_P(Opl2, ReferenceLog, testing::ValuesIn(kFloors),
                         [](const testing::TestParamInfo<Floor>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
