// The chip's reference recordings as the repository keeps them (tests/opl2/reference): register
// logs, the recordings made from them, their status reads, and the floor each log must reach.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "opl2/opl2.h"
#include "opl2/register_log.h"

namespace opl2ref {

// The folder of the first set: in the source tree for the build tree's programs, where the
// package flameshow-opl2-reference installs it for an installed oplcompare; the other sets
// are its "set-c" and "set-f" folders.
std::filesystem::path DefaultReferenceDir();

// The most samples a recording or a log may have: an hour at the chip's rate.
constexpr uint64_t kMostSamples = uint64_t(opl2::kSampleRateHz) * 3600;
// The most bytes a log, a status file or floors.txt may have.
constexpr uint64_t kMostTextBytes = uint64_t(64) << 20;

// A whole text file of at most kMostTextBytes, read as the tools read their inputs (a regular
// file only); false when it cannot be, with error "FILE: reason".
bool ReadFile(const std::filesystem::path& path, std::string& data, std::string& error);
bool ReadFile(const std::filesystem::path& path, std::string& data);

// A register log read and parsed, of at most kMostSamples; false with error "FILE: reason".
bool ReadLog(const std::filesystem::path& path, std::string& text, opl2::RegisterLog& log,
             std::string& error);

// A recording: signed 16-bit samples at the chip's rate. A ".rec" file holds them
// delta-coded and deflated (see EncodeRecording); a ".raw" file holds them as they are
// (little-endian). Returns false and sets error when the file is missing or damaged, or has
// more than maxSamples samples (packed or not).
bool ReadRecording(const std::filesystem::path& path, std::vector<int16_t>& samples,
                   std::string& error, uint64_t maxSamples = kMostSamples);
bool WriteRecording(const std::filesystem::path& path, const std::vector<int16_t>& samples,
                    std::string& error);

// Raw 16-bit little-endian samples, as a ".raw" recording or a renderer's output holds them
// (an even number of bytes).
std::vector<int16_t> RawSamples(const std::string& bytes);

// The ".rec" layout: a gzip stream of the samples' differences from the sample before
// (modulo 2^16, the first from 0), each mapped to an unsigned number (0, -1, 1, -2, ... ->
// 0, 1, 2, 3, ...), the low bytes of all of them first, then the high bytes.
std::string EncodeRecording(const std::vector<int16_t>& samples);
bool DecodeRecording(const std::string& bytes, std::vector<int16_t>& samples, std::string& error,
                     uint64_t maxSamples = kMostSamples);

// The recording next to a log: NAME.rec, or NAME.raw where no .rec exists.
std::filesystem::path RecordingOf(const std::filesystem::path& logPath);

struct StatusLine {
  uint64_t sample;
  uint8_t status;
};
// A ".status" file: one "<sample> <hex status>" line per read.
bool ReadStatusFile(const std::filesystem::path& path, std::vector<StatusLine>& lines,
                    std::string& error);

// What a log must reach at least: share of identical samples (0..1) and correlation at the
// best alignment, and the number of its status reads that must match (-1: it has none).
struct Floor {
  std::string name;  // log name without folder and extension, e.g. "C01_random_melodic"
  std::string set;   // "" for the first set, else its folder ("set-c", "set-f")
  double identical = 0.0;
  double correlation = 0.0;
  int statusMatches = -1;
};

// floors.txt: "#" comments; lines "SET/NAME IDENTICAL% CORRELATION STATUS" with SET "." for
// the first set and STATUS "-" for a log without status reads.
bool ReadFloors(const std::filesystem::path& path, std::vector<Floor>& floors, std::string& error);
bool WriteFloors(const std::filesystem::path& path, const std::vector<Floor>& floors,
                 std::string& error);

}  // namespace opl2ref
