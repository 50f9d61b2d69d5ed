// amdtool vgm: the player's register stream as a VGM file, for any VGM player.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "command_line.h"
#include "music_commands.h"
#include "opl2/opl2.h"
#include "pc/host.h"
#include "song_session.h"
#include "vgm_writer.h"

namespace {

constexpr char kUsage[] =
    "usage: amdtool vgm FILE -o OUT.vgm [--loops N | --seconds S]\n"
    "\n"
    "Writes the OPL2 register writes of the player as a VGM file (version 1.51, one YM3812 at\n"
    "3579545 Hz) with a GD3 tag holding the song name and author. The player's start is at\n"
    "time 0 and every player tick follows at the show's timer rate (1193180 / 23864 Hz); the\n"
    "waits are 44100 Hz samples counted from the start, so they never drift from the ticks.\n"
    "\n"
    "  -o OUT.vgm     the file to write\n"
    "  --loops N      N passes through the song (default 1; see 'amdtool info')\n"
    "  --seconds S    S seconds instead\n"
    "\n"
    "Exit code 0, 1 for a file that cannot be read or written, 2 for a usage mistake.\n";

}  // namespace

int RunVgmCommand(int argc, char** argv) {
  using namespace amdtool;
  Arguments args;
  std::string error;
  if (!ParseArguments(argc, argv, {"-o", "--seconds", "--loops"}, &args, &error)) {
    return UsageError("vgm", error, kUsage);
  }
  if (args.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!args.Has("-o")) return UsageError("vgm", "no output file given (-o OUT.vgm)", kUsage);
  if (args.Has("--seconds") && args.Has("--loops")) return UsageError("vgm", "give either --seconds or --loops", kUsage);
  int64_t loops = 1;
  double seconds = 0;
  if (args.Has("--loops") && !ParseInteger(args, "--loops", 1, 1000, &loops, &error)) {
    return UsageError("vgm", error, kUsage);
  }
  if (args.Has("--seconds") && !ParseReal(args, "--seconds", 0.001, 86400, &seconds, &error)) {
    return UsageError("vgm", error, kUsage);
  }

  SongFile song;
  if (!song.Load(args.file, &error)) return Refuse(args.file, error);
  const uint64_t endTick = args.Has("--seconds") ? 0 : MeasurePass(song.module()).EndTick(uint64_t(loops));

  VgmWriter vgm;
  opl2::Chip chip;
  BeginSession(song.module(), endTick);
  pc::AttachOpl(&chip);
  // Tick t (0 = the player's start) lies t timer periods after the start.
  const uint64_t period = TickDivisor();
  auto sampleOf = [period](uint64_t tick) {
    return (2 * tick * period * kVgmRate + pc::kTimerClock) / (2 * uint64_t(pc::kTimerClock));
  };
  const uint64_t totalSamples =
      args.Has("--seconds") ? uint64_t(std::llround(seconds * kVgmRate)) : sampleOf(endTick);
  if (totalSamples > 0xFFFFFFFFull) return Refuse(args.options["-o"], "too long for a VGM file");
  SetSessionWriteObserver([&](uint64_t tick, uint8_t reg, uint8_t value) { vgm.Write(sampleOf(tick), reg, value); });
  for (uint64_t tick = 0; sampleOf(tick) < totalSamples && !SessionFinished(); ++tick) pc::RaiseTimerInterrupt();
  SetSessionWriteObserver(nullptr);
  EndSession();
  pc::AttachOpl(nullptr);

  Gd3Tags tags;
  tags.trackName = SongName(song.data());
  tags.author = SongAuthor(song.data());
  tags.systemName = "PC with an OPL2 sound card";
  tags.converter = "amdtool";
  tags.notes = std::filesystem::path(args.file).filename().string();
  const std::vector<uint8_t> file = vgm.Finish(totalSamples, tags);
  std::FILE* out = std::fopen(args.options["-o"].c_str(), "wb");
  if (out == nullptr) return Refuse(args.options["-o"], "cannot write the file");
  const bool ok = std::fwrite(file.data(), 1, file.size(), out) == file.size();
  if (std::fclose(out) != 0 || !ok) return Refuse(args.options["-o"], "cannot write the file");
  std::printf("%s: %.2f s\n", args.options["-o"].c_str(), double(totalSamples) / kVgmRate);
  return kExitOk;
}
