// amdtool play: the song through the sound device, with the position as it plays.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "cli/command_line.h"
#include "host_sdl/sdl_host.h"
#include "music/amd_format.h"
#include "music/player_state.h"
#include "music_commands.h"
#include "pc/host.h"
#include "song_session.h"

namespace {

volatile std::sig_atomic_t g_interrupted = 0;
void OnInterrupt(int) { g_interrupted = 1; }

struct Position {
  uint8_t order, pattern, row;
};

int RunPlay(const cli::Arguments& args) {
  using namespace amdtool;
  const std::string& file = args.Operand(0);
  const int64_t loops = args.Integer("--loops", 1, 1000, 0);
  SongFile song;
  song.Load(file);
  const uint64_t endTick = loops > 0 ? MeasurePass(song.module()).EndTick(uint64_t(loops)) : 0;
  const uint8_t length = song.data()[amd::kSongLength];

  BeginSession(song.module(), endTick);
  // The host attaches its chip and starts the sound device, whose callback runs the machine
  // from sample 0 on: the first interrupt then starts the player.
  SdlHost host(false);
  if (!host.Ok()) {
    EndSession();
    throw cli::Failure{host.Error()};
  }
  pc::SetHost(&host);
  std::signal(SIGINT, OnInterrupt);
  const bool terminal = ::isatty(STDOUT_FILENO) != 0;
  int lastOrder = -1;
  while (!g_interrupted && !SessionFinished()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    if (!SessionStarted()) continue;
    pc::DisableInterrupts();  // the tick must not change the state while it is read
    const PlayerState& state = StateOf(song.module().playerState);
    const Position at{state.orderPosition, song.data()[amd::kOrderList + state.orderPosition], state.row};
    const uint64_t ticks = SessionTicks();
    pc::EnableInterrupts();
    const double seconds = double(ticks) * TickDivisor() / pc::kTimerClock;
    if (terminal) {
      std::printf("\rorder %3u/%u  pattern %3u  row %2u  %2d:%05.2f ", unsigned(at.order), unsigned(length),
                  unsigned(at.pattern), unsigned(at.row), int(seconds / 60), seconds - 60 * int(seconds / 60));
      std::fflush(stdout);
    } else if (at.order != lastOrder) {
      std::printf("order %u/%u  pattern %u\n", unsigned(at.order), unsigned(length), unsigned(at.pattern));
      std::fflush(stdout);
    }
    lastOrder = at.order;
  }
  // What the device has been given but not played yet still sounds out.
  if (SessionFinished()) std::this_thread::sleep_for(std::chrono::milliseconds(150));
  std::signal(SIGINT, SIG_DFL);
  EndSession();
  host.Stop();
  pc::SetHost(nullptr);
  if (terminal) std::printf("\n");
  return cli::kExitOk;
}

}  // namespace

cli::Command PlayCommand() {
  return {"play", "plays a module through the sound device", "FILE [--loops N]",
          "Plays the module through the sound device until Ctrl+C, or for N passes through the\n"
          "song with --loops N (see 'amdtool info'), showing the order position, the pattern and\n"
          "the row as they play. The emulated machine runs exactly as in 'amdtool render', so the\n"
          "device hears what render writes at the device's rate.\n",
          {"FILE"},
          {{"--loops", "N", "N passes through the song, 1..1000 (default: until Ctrl+C)"}},
          "0 done, 1 a file that cannot be read or played, or no sound device, 2 a usage mistake",
          RunPlay};
}
