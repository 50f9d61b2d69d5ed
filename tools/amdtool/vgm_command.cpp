// amdtool vgm: the player's register stream as a VGM file, for any VGM player.
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "cli/command_line.h"
#include "cli/output_file.h"
#include "music_commands.h"
#include "opl2/opl2.h"
#include "pc/host.h"
#include "song_session.h"
#include "vgm_writer.h"

namespace {

// Records the player's register writes with their times instead of its sound. It raises the timer
// interrupt by hand, once per tick, while an observer turns each write's tick number into a VGM
// sample position; the collected stream is then closed with its length and tags and written in one
// go. The song must be measured before the session begins, because MeasurePass resets the machine
// and the player state that the session sets up.
int RunVgm(const cli::Arguments& args) {
  using namespace amdtool;
  const std::string& file = args.Operand(0);
  const std::string& out = args.Value("-o");
  if (out.empty()) cli::Usage("no output file given (-o OUT.vgm)");
  if (args.Has("--seconds") && args.Has("--loops")) cli::Usage("give either --seconds or --loops");
  const int64_t loops = args.Integer("--loops", 1, 1000, 1);
  // A full day is 86400 * 44100 = 3810240000 samples, which still fits the 32-bit limit checked
  // below.
  const double seconds = args.Real("--seconds", 0.001, 86400, 0);
  cli::CheckOutputPath(out, args.Force(), {file});

  SongFile song;
  song.Load(file);
  const uint64_t endTick = args.Has("--seconds") ? 0 : MeasurePass(song.module()).EndTick(uint64_t(loops));

  VgmWriter vgm;
  opl2::Chip chip;
  BeginSession(song.module(), endTick);
  pc::AttachOpl(&chip);
  // Tick t (0 = the player's start) lies t timer periods after the start.
  const uint64_t period = TickDivisor();
  auto sampleOf = [period](uint64_t tick) {
    // Rounds to the nearest sample from the absolute tick, so errors do not add up: tick 1 lies at
    // 882.01 and gives 882, tick 50 at 44100.74 gives 44101, where 50 steps of 882 would give
    // 44100.
    return (2 * tick * period * kVgmRate + pc::kTimerClock) / (2 * uint64_t(pc::kTimerClock));
  };
  const uint64_t totalSamples =
      args.Has("--seconds") ? uint64_t(std::llround(seconds * kVgmRate)) : sampleOf(endTick);
  if (totalSamples > 0xFFFFFFFFull) cli::Fail(file, "plays too long for a VGM file (give --seconds)");
  // SessionInterrupt raises its tick count before calling PlayerTick, so the writes of tick t
  // carry t, and those of the player's start carry 0.
  SetSessionWriteObserver([&](uint64_t tick, uint8_t reg, uint8_t value) { vgm.Write(sampleOf(tick), reg, value); });
  // The first round starts the player, round t runs PlayerTick t. The tick that falls on
  // totalSamples is not run.
  for (uint64_t tick = 0; sampleOf(tick) < totalSamples && !SessionFinished(); ++tick) pc::RaiseTimerInterrupt();
  // Cleared before EndSession, whose StopPlayer would otherwise add its writes to the stream; the
  // observer also refers to locals of this function.
  SetSessionWriteObserver(nullptr);
  EndSession();
  pc::AttachOpl(nullptr);

  Gd3Tags tags;
  tags.trackName = SongName(song.data());
  tags.author = SongAuthor(song.data());
  tags.systemName = "PC with an OPL2 sound card";
  tags.converter = "amdtool";
  tags.notes = std::filesystem::path(file).filename().string();
  const std::vector<uint8_t> bytes = vgm.Finish(totalSamples, tags);
  cli::WriteWholeFile(out, bytes.data(), bytes.size(), args.Force());
  char what[32];
  std::snprintf(what, sizeof what, "%.2f s", double(totalSamples) / kVgmRate);
  cli::SayWritten(args, out, what);
  return cli::kExitOk;
}

}  // namespace

cli::Command VgmCommand() {
  // The ranges in the help repeat those checked in RunVgm.
  return {"vgm", "writes the register stream as a VGM file", "FILE -o OUT.vgm [--loops N | --seconds S] [--force] [--verbose]",
          "Writes the OPL2 register writes of the player as a VGM file (version 1.51, one YM3812 at\n"
          "3579545 Hz) with a GD3 tag holding the song name and author. The player's start is at\n"
          "time 0 and every player tick follows at the show's timer rate (1193180 / 23864 Hz); the\n"
          "waits are 44100 Hz samples counted from the start, so they never drift from the ticks.\n",
          {"FILE"},
          {{"-o", "OUT.vgm", "the file to write"},
           {"--loops", "N", "N passes through the song, 1..1000 (default 1; see 'amdtool info')"},
           {"--seconds", "S", "S seconds instead (at most 86400)"},
           {"--force", "", "replace OUT.vgm if it exists"},
           cli::kVerboseOption},
          "0 done, 1 a file that cannot be read or written, 2 a usage mistake",
          RunVgm};
}
