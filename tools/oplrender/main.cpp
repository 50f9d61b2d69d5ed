// oplrender: renders a chip register log (the "w RR VV" / "s N" / "r" text format, played
// with the bus timing of a real card) or a VGM file with YM3812 commands to a 16-bit mono
// WAV file, at the chip's own rate or resampled.
//
// Usage: oplrender IN -o OUT.wav [--rate R|native] [--loops N]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "audio/resampler.h"
#include "audio/wav_writer.h"
#include "opl2/opl2.h"
#include "opl2/register_log.h"
#include "vgm.h"

namespace {

constexpr const char* kUsage =
    "usage: oplrender IN -o OUT.wav [--rate R|native] [--loops N]\n"
    "\n"
    "Renders IN with the YM3812 emulation to a 16-bit mono WAV file.\n"
    "IN is a register log (lines 'w RR VV', 's N', 'r'; '#' starts a comment) or a\n"
    "VGM file (version 1.51 or later) with YM3812 commands.\n"
    "\n"
    "  -o OUT.wav       the file to write (replaced only when rendering succeeded)\n"
    "  --rate R         output rate in Hz, resampled band-limited (default 48000)\n"
    "  --rate native    the chip's own rate, 3579545 / 72 = 49716 Hz\n"
    "  --loops N        play the loop of a VGM file N times in all (default 1)\n"
    "  --help           this text\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "oplrender: %s\n", message.c_str());
  return 1;
}

bool ParsePositive(const char* text, long max, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value > 0 && value <= max;
}

}  // namespace

int main(int argc, char** argv) {
  std::string inPath;
  std::string outPath;
  long rate = 48000;
  bool native = false;
  long loops = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "-o" && i + 1 < argc) {
      outPath = argv[++i];
    } else if (arg == "--rate" && i + 1 < argc) {
      const std::string value = argv[++i];
      if (value == "native") {
        native = true;
      } else if (!ParsePositive(value.c_str(), 384000, rate) || rate < 1000) {
        return Fail("--rate wants a rate from 1000 to 384000 Hz or 'native', not '" + value + "'");
      }
    } else if (arg == "--loops" && i + 1 < argc) {
      if (!ParsePositive(argv[++i], 1000, loops)) {
        return Fail(std::string("--loops wants a count from 1 to 1000, not '") + argv[i] + "'");
      }
    } else if (!arg.empty() && arg[0] == '-') {
      return Fail("unknown option '" + arg + "' (see --help)");
    } else if (inPath.empty()) {
      inPath = arg;
    } else {
      return Fail("more than one input file (see --help)");
    }
  }
  if (inPath.empty() || outPath.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }

  std::ifstream in(inPath, std::ios::binary);
  if (!in) return Fail("cannot open " + inPath);
  const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  if (in.bad()) return Fail("cannot read " + inPath);

  opl2::RegisterLog log;
  std::string error;
  const bool isVgm = data.size() >= 4 && std::memcmp(data.data(), "Vgm ", 4) == 0;
  if (isVgm) {
    if (!oplrender::ParseVgm(data, static_cast<int>(loops), log, error)) {
      return Fail(inPath + ": " + error);
    }
  } else {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!opl2::ParseRegisterLog(text, log, error)) return Fail(inPath + ": " + error);
  }

  opl2::Chip chip;
  std::vector<int16_t> samples = opl2::RenderRegisterLog(chip, log);
  uint32_t outRate = opl2::kSampleRateHz;
  if (!native) {
    samples = audio::Resample(samples, opl2::kSampleRate, static_cast<double>(rate));
    outRate = static_cast<uint32_t>(rate);
  }
  if (!audio::WriteWavFile(outPath, samples, outRate, error)) return Fail(error);
  return 0;
}
