// amdtool render: the song as the sound device would hear it, into a WAV file.
#include <cmath>
#include <cstdio>

#include "command_line.h"
#include "music_commands.h"
#include "song_session.h"

namespace {

constexpr char kUsage[] =
    "usage: amdtool render FILE -o OUT.wav [--seconds S | --loops N] [--rate R]\n"
    "\n"
    "Renders the module offline, as fast as the machine allows, into a 16-bit mono WAV file.\n"
    "The player runs on the emulated machine exactly as in 'amdtool play', and the file holds\n"
    "the very samples that 'play' sends to a sound device running at the same rate.\n"
    "\n"
    "  -o OUT.wav     the file to write\n"
    "  --loops N      N passes through the song (default 1; see 'amdtool info')\n"
    "  --seconds S    S seconds instead, from the start (at most 3600)\n"
    "  --rate R       output rate in Hz, 8000..192000 (default 48000); 49716 keeps the\n"
    "                 chip's own samples without any conversion\n"
    "\n"
    "The music starts after one timer tick (20 ms), when the first timer interrupt starts the\n"
    "player. Exit code 0, 1 for a file that cannot be read or written, 2 for a usage mistake.\n";

}  // namespace

int RunRenderCommand(int argc, char** argv) {
  using namespace amdtool;
  Arguments args;
  std::string error;
  if (!ParseArguments(argc, argv, {"-o", "--seconds", "--loops", "--rate"}, &args, &error)) {
    return UsageError("render", error, kUsage);
  }
  if (args.help) {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (!args.Has("-o")) return UsageError("render", "no output file given (-o OUT.wav)", kUsage);
  if (args.Has("--seconds") && args.Has("--loops")) {
    return UsageError("render", "give either --seconds or --loops", kUsage);
  }
  int64_t rate = 48000, loops = 1;
  double seconds = 0;
  if (args.Has("--rate") && !ParseInteger(args, "--rate", 8000, 192000, &rate, &error)) {
    return UsageError("render", error, kUsage);
  }
  if (args.Has("--loops") && !ParseInteger(args, "--loops", 1, 1000, &loops, &error)) {
    return UsageError("render", error, kUsage);
  }
  if (args.Has("--seconds") && !ParseReal(args, "--seconds", 0.001, kMaxRenderSeconds, &seconds, &error)) {
    return UsageError("render", error, kUsage);
  }

  SongFile song;
  if (!song.Load(args.file, &error)) return Refuse(args.file, error);
  uint64_t endTick = 0, frames = 0;
  if (args.Has("--seconds")) {
    frames = uint64_t(std::llround(seconds * double(rate)));
  } else {
    endTick = MeasurePass(song.module()).EndTick(uint64_t(loops));
    const uint64_t native = SamplesBeforeTick(endTick);
    frames = rate == kNativeRate ? native : (native * uint64_t(rate) + kNativeRate / 2) / kNativeRate;
  }
  if (frames > uint64_t(kMaxRenderSeconds) * uint64_t(rate)) {
    return Refuse(args.options["-o"], "longer than one hour, more than amdtool renders");
  }

  if (!RenderWavFile(song.module(), args.options["-o"], uint32_t(rate), endTick, frames, &error)) {
    return Refuse(args.options["-o"], error);
  }
  std::printf("%s: %.2f s at %d Hz\n", args.options["-o"].c_str(), double(frames) / double(rate), int(rate));
  return kExitOk;
}
