// oplrender: renders a chip register log (the "w RR VV" / "s N" / "r" text format, played
// with the bus timing of a real card) or a VGM file with YM3812 commands to a 16-bit mono
// WAV file, at the chip's own rate or resampled. The samples go to the file as they are made.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "audio/resampler.h"
#include "audio/sound_rate.h"
#include "audio/wav_stream.h"
#include "cli/command_line.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "opl2/opl2.h"
#include "opl2/register_log.h"
#include "vgm.h"

namespace {

// Turns one input file into one WAV file in a single pass. Render settles the options, loads the
// whole input and works out its playing time before it opens the output. Then each command goes to
// the RegisterLogPlayer, whose callback receives blocks of chip samples and passes them to the
// WavStream, directly at the chip's rate or else through the Resampler. The stages are finished in
// the order the samples flow: player, resampler, WAV stream and last the output file.
constexpr cli::InputLimit kInputLimit{64u << 20, "a register log or VGM file"};
constexpr uint64_t kMostSeconds = 3600;  // the longest render, an hour

// Whole seconds as h:mm:ss, with the fraction dropped: 3725 seconds give 1:02:05.
std::string Duration(uint64_t samples) {
  const uint64_t seconds = samples / opl2::kSampleRateHz;
  char text[48];
  std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(seconds / 3600),
                static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60));
  return text;
}

int Render(const cli::Arguments& args) {
  const std::string& inPath = args.Operand(0);
  const std::string& outPath = args.Value("-o");
  if (outPath.empty()) cli::Usage("no output file given (-o OUT.wav)");
  uint32_t outRate = audio::kDefaultSoundRate;
  if (args.Has("--rate")) {
    const std::optional<uint32_t> named = audio::ParseSoundRate(args.Value("--rate"), opl2::kSampleRateHz);
    // `named` is dereferenced right after this, so the code relies on cli::Usage not returning.
    if (!named) cli::Usage(audio::SoundRateMistake(args.Value("--rate")));
    outRate = *named;
  }
  const bool native = outRate == opl2::kSampleRateHz;
  // The count matters only for a VGM file; a register log is played once whatever is given here.
  const int loops = int(args.Integer("--loops", 1, 1000, 1));
  cli::CheckOutputPath(outPath, args.Force(), {inPath});

  const std::vector<uint8_t> data = cli::ReadInputFile(inPath, kInputLimit);
  opl2::RegisterLog log;
  oplrender::VgmData vgm;
  std::string error;
  // The content decides, not the file name. The size test keeps memcmp inside the data, and a file
  // shorter than four bytes is parsed as a log.
  const bool isVgm = data.size() >= 4 && std::memcmp(data.data(), "Vgm ", 4) == 0;
  uint64_t chipSamples = 0;
  if (isVgm) {
    if (!oplrender::ReadVgm(data, vgm, error)) cli::Fail(inPath, error);
    chipSamples = oplrender::VgmChipSamples(vgm, loops);
  } else {
    // A view into `data` without a copy and without a terminating zero, so `data` has to stay
    // unchanged while it is in use.
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    if (!opl2::ParseRegisterLog(text, log, error)) cli::Fail(inPath, error);
    chipSamples = log.totalSamples;
  }
  // Tested before the output is opened, so an input that is too long leaves no output behind.
  // Exactly one hour is accepted.
  if (chipSamples > kMostSeconds * opl2::kSampleRateHz) {
    cli::Fail(inPath, "plays " + Duration(chipSamples) + ", longer than one hour, more than oplrender renders");
  }

  // Chip samples, resampled unless native, to the file as they come.
  cli::OutputFile file;
  file.Open(outPath, args.Force());
  file.SetBuffer(1 << 16);
  audio::WavStream wav(file.Stream(), outRate);
  audio::Resampler resampler(opl2::kSampleRate, double(outRate));
  std::vector<int16_t> converted;
  auto write = [&](const int16_t* samples, size_t count) {
    // errno has to be picked up at once, before another library call can change it.
    if (!wav.Write(samples, count)) cli::FailWithErrno(outPath, errno);
  };
  if (!wav.Begin()) cli::FailWithErrno(outPath, errno);
  opl2::Chip chip;
  // The callback refers to `wav`, `resampler` and `converted`, so these must be declared before
  // the player and outlive it.
  opl2::RegisterLogPlayer player(chip, [&](const int16_t* samples, size_t count) {
    if (native) {
      write(samples, count);
      return;
    }
    // Emptied for each block, so that no earlier samples are written twice, while its memory is
    // kept for reuse.
    converted.clear();
    resampler.Push(samples, count, converted);
    write(converted.data(), converted.size());
  });
  if (isVgm) {
    oplrender::PlayVgm(vgm, loops, [&player](const opl2::LogCommand& c) { player.Play(c); });
  } else {
    for (const opl2::LogCommand& c : log.commands) player.Play(c);
  }
  // Has to precede resampler.Finish: samples the player still delivers here pass through the
  // callback and into the resampler.
  player.Finish();
  if (!native) {
    converted.clear();
    resampler.Finish(converted);
    write(converted.data(), converted.size());
  }
  if (!wav.Finish()) cli::FailWithErrno(outPath, errno);
  // Comes last because the failure exits above must be passed first; only a complete file takes
  // the place of OUT.wav.
  file.Commit();
  char what[64];
  // The seconds are counted in chip samples, so they do not depend on the output rate.
  std::snprintf(what, sizeof what, "%.2f s at %u Hz", double(chipSamples) / opl2::kSampleRateHz, unsigned(outRate));
  cli::SayWritten(args, outPath, what);
  return cli::kExitOk;
}

}  // namespace

// The single command has an empty name, so the operand follows the program name directly.
int main(int argc, char** argv) {
  const cli::Tool tool{
      "oplrender",
      "",
      {{"",
        "",
        "IN -o OUT.wav [--rate R|native] [--loops N] [--force] [--verbose]",
        "Renders an OPL2 register log or a YM3812 VGM file through the chip emulation to a 16-bit\n"
        "mono WAV file. IN is a register log (lines 'w RR VV', 's N', 'r', played with the bus\n"
        "timing of a real card; '#' starts a comment) or a VGM file (version 1.51 or later) with\n"
        "YM3812 commands, of at most 64 MiB, playing at most one hour. The samples go to a\n"
        "temporary file beside OUT.wav as they are made, which is put in place when complete.\n",
        {"IN"},
        {{"-o", "OUT.wav", "the file to write"},
         {"--rate", "R|native", audio::kSoundRateHelp},
         {"--loops", "N", "play the loop of a VGM file N times in all, 1..1000 (default 1)"},
         {"--force", "", "replace OUT.wav if it exists"},
         cli::kVerboseOption},
        "0 done, 1 a file that cannot be read or written, or is no log or VGM file oplrender plays, "
        "2 a usage mistake",
        Render}},
      ""};
  return cli::Main(tool, argc, argv);
}
