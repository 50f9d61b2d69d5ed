// amdtool writes: the player's OPL2 register writes, one line per write, tick by tick.
#include <cstdio>

#include "cli/command_line.h"
#include "music_commands.h"
#include "opl2/opl2.h"
#include "pc/host.h"
#include "song_session.h"

namespace {

int RunWrites(const cli::Arguments& args) {
  using namespace amdtool;
  const std::string& file = args.Operand(0);
  if (args.Has("--ticks") && args.Has("--loops")) cli::Usage("give either --ticks or --loops");
  const int64_t loops = args.Integer("--loops", 1, 1000, 1);
  int64_t ticks = args.Integer("--ticks", 0, 10000000, 0);
  SongFile song;
  song.Load(file);
  // The player's ticks before the one that would begin the next pass (as render and vgm end).
  if (!args.Has("--ticks")) ticks = int64_t(MeasurePass(song.module()).EndTick(uint64_t(loops))) - 1;
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  opl2::Chip chip;
  BeginSession(song.module(), 0);
  pc::AttachOpl(&chip);
  SetSessionWriteObserver([](uint64_t tick, uint8_t reg, uint8_t value) {
    std::printf("%d %02X %02X\n", int(tick), reg, value);
  });
  // The first interrupt starts the player (tick 0), each further one is a player tick.
  // A standard output that fails ends the list early; Main says why.
  for (int64_t i = 0; i <= ticks && !std::ferror(stdout); ++i) pc::RaiseTimerInterrupt();
  SetSessionWriteObserver(nullptr);
  EndSession();
  pc::AttachOpl(nullptr);
  return cli::kExitOk;
}

}  // namespace

cli::Command WritesCommand() {
  return {"writes", "prints the OPL2 register writes of the player, tick by tick", "FILE [--loops N | --ticks N]",
          "Prints every OPL2 register write of the player as 'TICK REG VAL' (decimal tick, two hex\n"
          "digits each for register and value). Tick 0 holds the writes of the player's start: the\n"
          "chip detection (02h), the reset of 01h..FFh and 01h = 20h. Ticks 1..N are the writes of\n"
          "each 50 Hz player tick, with a chip present and the player driven by the timer interrupt\n"
          "as in the show; without --ticks they are the ticks of one pass through the song, as\n"
          "'amdtool render' plays it (see 'amdtool info'). The status-port reads between writes are\n"
          "not listed.\n",
          {"FILE"},
          {{"--loops", "N", "N passes through the song, 1..1000 (default 1)"},
           {"--ticks", "N", "N player ticks instead, 0..10000000"}},
          "0 done, 1 a file that cannot be read or played, or a standard output that fails, 2 a usage mistake",
          RunWrites};
}
