// oplcompare: renders the reference register logs with the chip and prints, per log, how
// closely the render matches the recording (identical samples and correlation at the best
// alignment within +-4 samples), and for a log with status reads how many of them match.
//
// Usage: oplcompare [DIR] [--segments] [--only SUBSTRING] [--diffs N] [--dump FROM COUNT] [--lag L]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "opl2/compare.h"
#include "opl2/opl2.h"
#include "opl2/register_log.h"

namespace {

struct Segment {
  size_t start;
  std::string name;
};

bool ReadFile(const std::filesystem::path& path, std::string& data) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  data = s.str();
  return true;
}

std::vector<int16_t> ReadRaw(const std::string& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto lo = static_cast<uint8_t>(bytes[2 * i]);
    const auto hi = static_cast<uint8_t>(bytes[2 * i + 1]);
    samples[i] = static_cast<int16_t>(lo | (hi << 8));
  }
  return samples;
}

// Segment lines of a log header: "#   547   0.011  channel 0 key on".
std::vector<Segment> ReadSegments(const std::string& text) {
  std::vector<Segment> segments;
  std::istringstream in(text);
  std::string line;
  bool inList = false;
  while (std::getline(in, line)) {
    if (line.rfind("#", 0) != 0) break;
    if (line.find("segments") != std::string::npos) {
      inList = true;
      continue;
    }
    if (!inList) continue;
    std::istringstream fields(line.substr(1));
    size_t start;
    double seconds;
    if (!(fields >> start >> seconds)) {
      inList = false;
      continue;
    }
    std::string name;
    std::getline(fields, name);
    name.erase(0, name.find_first_not_of(' '));
    segments.push_back({start, name});
  }
  return segments;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = FLAMESHOW_SHARED_DIR "/opl2-reference";
  bool showSegments = false;
  std::string only;
  int diffs = 0;
  long dumpFrom = -1;
  long dumpCount = 0;
  int forcedLag = 99;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--segments") {
      showSegments = true;
    } else if (arg == "--only" && i + 1 < argc) {
      only = argv[++i];
    } else if (arg == "--diffs" && i + 1 < argc) {
      diffs = std::atoi(argv[++i]);
    } else if (arg == "--dump" && i + 2 < argc) {
      dumpFrom = std::atol(argv[++i]);
      dumpCount = std::atol(argv[++i]);
    } else if (arg == "--lag" && i + 1 < argc) {
      forcedLag = std::atoi(argv[++i]);
    } else if (arg == "--help" || arg == "-h") {
      std::printf(
          "usage: oplcompare [DIR] [--segments] [--only SUBSTRING] [--diffs N] [--dump FROM COUNT] "
          "[--lag L]\n");
      return 0;
    } else {
      dir = arg;
    }
  }

  std::vector<std::filesystem::path> logs;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".log" &&
        entry.path().filename().string().find(only) != std::string::npos) {
      logs.push_back(entry.path());
    }
  }
  std::sort(logs.begin(), logs.end());
  if (logs.empty()) {
    std::fprintf(stderr, "oplcompare: no .log files in %s\n", dir.c_str());
    return 1;
  }

  opl2::Chip chip;
  size_t allSame = 0;
  size_t allCount = 0;
  std::printf("%-26s %9s %10s %4s %8s\n", "log", "identical", "corr", "lag", "differ");
  for (const auto& logPath : logs) {
    std::string text;
    std::string rawBytes;
    auto rawPath = logPath;
    rawPath.replace_extension(".raw");
    if (!ReadFile(logPath, text) || !ReadFile(rawPath, rawBytes)) {
      std::fprintf(stderr, "oplcompare: cannot read %s or its .raw\n", logPath.c_str());
      return 1;
    }
    opl2::RegisterLog log;
    std::string error;
    if (!opl2::ParseRegisterLog(text, log, error)) {
      std::fprintf(stderr, "oplcompare: %s: %s\n", logPath.c_str(), error.c_str());
      return 1;
    }
    std::vector<opl2::StatusRead> reads;
    const std::vector<int16_t> render = opl2::RenderRegisterLog(chip, log, &reads);
    const std::vector<int16_t> recording = ReadRaw(rawBytes);
    const opl2::Agreement a = forcedLag == 99 ? opl2::CompareBestLag(recording, render)
                                              : opl2::CompareAtLag(recording, render, forcedLag);
    const std::string name = logPath.stem().string();
    const auto differing =
        static_cast<size_t>(std::lround((1.0 - a.identical) * static_cast<double>(recording.size())));
    std::printf("%-26s %8.3f%% %10.7f %4d %8zu\n", name.c_str(), 100.0 * a.identical, a.correlation,
                a.lag, differing);
    if (name.rfind("17", 0) != 0) {
      allSame += static_cast<size_t>(a.identical * recording.size() + 0.5);
      allCount += recording.size();
    }

    for (long i = dumpFrom; dumpFrom >= 0 && i < dumpFrom + dumpCount; ++i) {
      const long j = i + a.lag;
      if (i >= static_cast<long>(recording.size()) || j < 0 ||
          j >= static_cast<long>(render.size()))
        break;
      std::printf("    %8ld %7d %7d%s\n", i, recording[i], render[j],
                  recording[i] == render[j] ? "" : "  *");
    }

    auto statusPath = logPath;
    statusPath.replace_extension(".status");
    std::string statusText;
    if (ReadFile(statusPath, statusText)) {
      std::istringstream in(statusText);
      size_t matched = 0;
      size_t index = 0;
      size_t sample;
      unsigned status;
      while (in >> sample >> std::hex >> status >> std::dec) {
        if (index < reads.size() && reads[index].sample == sample &&
            (reads[index].status & 0xE0) == (status & 0xE0)) {
          ++matched;
        } else if (diffs > 0 && index < reads.size()) {
          std::printf("    status read %zu at %zu: model %02X, ours %02X\n", index, sample, status,
                      reads[index].status);
        }
        ++index;
      }
      std::printf("    status reads: %zu of %zu match (ours %zu)\n", matched, index, reads.size());
    }

    if (showSegments) {
      std::vector<Segment> segments = ReadSegments(text);
      segments.insert(segments.begin(), {0, "(start)"});
      for (size_t s = 0; s < segments.size(); ++s) {
        const size_t begin = segments[s].start;
        const size_t end = s + 1 < segments.size() ? segments[s + 1].start : recording.size();
        const opl2::Agreement seg = opl2::CompareAtLag(recording, render, a.lag, begin, end);
        // Also the lag this segment would prefer on its own.
        int bestLag = a.lag;
        double bestSame = seg.identical;
        for (int lag = -4; lag <= 4; ++lag) {
          const opl2::Agreement other = opl2::CompareAtLag(recording, render, lag, begin, end);
          if (other.identical > bestSame + 1e-9) {
            bestSame = other.identical;
            bestLag = lag;
          }
        }
        std::printf("    %8zu %7.2f%% %10.6f  best lag %2d (%6.2f%%)  %s\n", begin,
                    100.0 * seg.identical, seg.correlation, bestLag, 100.0 * bestSame,
                    segments[s].name.c_str());
        int shown = 0;
        for (size_t i = begin; i < end && shown < diffs; ++i) {
          const long j = static_cast<long>(i) + a.lag;
          const int ours = (j >= 0 && j < static_cast<long>(render.size())) ? render[j] : 0;
          if (ours != recording[i]) {
            std::printf("        sample %zu: model %d, ours %d\n", i, recording[i], ours);
            ++shown;
          }
        }
      }
    }
  }
  if (allCount > 0) {
    std::printf("all but 17, by samples: %.2f%%\n", 100.0 * allSame / allCount);
  }
  return 0;
}
