// amdtool writes: the player's OPL2 register writes, one line per write, tick by tick.
#include <cstdio>

#include "command_line.h"
#include "music_commands.h"
#include "opl2/opl2.h"
#include "pc/host.h"
#include "song_session.h"

namespace {

constexpr char kUsage[] =
    "usage: amdtool writes FILE --ticks N\n"
    "\n"
    "Prints every OPL2 register write of the player as 'TICK REG VAL' (decimal tick, two hex\n"
    "digits each for register and value). Tick 0 holds the writes of the player's start: the\n"
    "chip detection (02h), the reset of 01h..FFh and 01h = 20h. Ticks 1..N are the writes of\n"
    "each 50 Hz player tick, with a chip present and the player driven by the timer interrupt\n"
    "as in the show. The status-port reads between writes are not listed.\n"
    "\n"
    "  --ticks N      the number of player ticks, 0..10000000\n"
    "\n"
    "Exit code 0, 1 for a file that cannot be read or played, 2 for a usage mistake.\n";

}  // namespace

int RunWritesCommand(int argc, char** argv) {
  using namespace amdtool;
  Arguments args;
  std::string error;
  if (!ParseArguments(argc, argv, {"--ticks"}, &args, &error)) return UsageError("writes", error, kUsage);
  if (args.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!args.Has("--ticks")) return UsageError("writes", "no tick count given (--ticks N)", kUsage);
  int64_t ticks = 0;
  if (!ParseInteger(args, "--ticks", 0, 10000000, &ticks, &error)) return UsageError("writes", error, kUsage);

  SongFile song;
  if (!song.Load(args.file, &error)) return Refuse(args.file, error);
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  opl2::Chip chip;
  BeginSession(song.module(), 0);
  pc::AttachOpl(&chip);
  SetSessionWriteObserver([](uint64_t tick, uint8_t reg, uint8_t value) {
    std::printf("%d %02X %02X\n", int(tick), reg, value);
  });
  // The first interrupt starts the player (tick 0), each further one is a player tick.
  for (int64_t i = 0; i <= ticks; ++i) pc::RaiseTimerInterrupt();
  SetSessionWriteObserver(nullptr);
  EndSession();
  pc::AttachOpl(nullptr);
  std::fflush(stdout);
  return std::ferror(stdout) ? kExitRefused : kExitOk;
}
