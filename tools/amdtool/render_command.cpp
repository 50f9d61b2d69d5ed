// amdtool render: the song as the sound device would hear it, into a WAV file.
#include <cmath>
#include <cstdio>
#include <optional>

#include "audio/sound_rate.h"
#include "cli/command_line.h"
#include "cli/output_file.h"
#include "music_commands.h"
#include "song_session.h"

namespace {

// Checks the options, loads the module and turns the requested length into a frame count before
// any sound is made, then hands over to RenderWavFile. With --loops, MeasurePass plays the song
// silently first to find its end tick; it resets the machine and the player state, so it has to
// finish before the render's own session begins.
int RunRender(const cli::Arguments& args) {
  using namespace amdtool;
  const std::string& file = args.Operand(0);
  const std::string& out = args.Value("-o");
  if (out.empty()) cli::Usage("no output file given (-o OUT.wav)");
  if (args.Has("--seconds") && args.Has("--loops")) cli::Usage("give either --seconds or --loops");
  uint32_t rate = audio::kDefaultSoundRate;
  if (args.Has("--rate")) {
    const std::optional<uint32_t> named = audio::ParseSoundRate(args.Value("--rate"), kNativeRate);
    if (!named) cli::Usage(audio::SoundRateMistake(args.Value("--rate")));
    rate = *named;
  }
  // The default of --seconds, 0, lies outside its range and is not used as a length: Has picks the
  // branch below.
  const int64_t loops = args.Integer("--loops", 1, 1000, 1);
  const double seconds = args.Real("--seconds", 0.001, kMaxRenderSeconds, 0);
  cli::CheckOutputPath(out, args.Force(), {file});

  SongFile song;
  song.Load(file);
  uint64_t endTick = 0, frames = 0;
  if (args.Has("--seconds")) {
    // An endTick left at 0 means the player is never stopped, so the song loops until the frames
    // run out. 1.5 s at 44100 Hz gives 66150 frames.
    frames = uint64_t(std::llround(seconds * double(rate)));
  } else {
    // With repeatTick 1000, loopStartTick 200 and 3 loops, this is 1000 + 2 * 800 = 2600.
    endTick = MeasurePass(song.module()).EndTick(uint64_t(loops));
    const uint64_t native = SamplesBeforeTick(endTick);
    // Adding half the divisor rounds to the nearest frame.
    frames = rate == kNativeRate ? native : (native * uint64_t(rate) + kNativeRate / 2) / kNativeRate;
  }
  // Exactly one hour still passes: at 48000 Hz the limit is 172800000 frames.
  if (frames > uint64_t(kMaxRenderSeconds) * uint64_t(rate)) {
    cli::Fail(file, "plays longer than one hour, more than amdtool renders (give --seconds)");
  }
  std::string error;
  if (!RenderWavFile(song.module(), out, rate, endTick, frames, args.Force(), &error)) {
    // The error already begins with the path, so it is thrown as it is.
    throw cli::Failure{error};
  }
  char what[64];
  std::snprintf(what, sizeof what, "%.2f s at %d Hz", double(frames) / double(rate), int(rate));
  cli::SayWritten(args, out, what);
  return cli::kExitOk;
}

}  // namespace

cli::Command RenderCommand() {
  // The limits 1..1000 and 3600 in these texts repeat those in RunRender; change both together.
  return {"render", "renders a module to a WAV file",
          "FILE -o OUT.wav [--seconds S | --loops N] [--rate R|native] [--force] [--verbose]",
          "Renders the module offline, as fast as the machine allows, into a 16-bit mono WAV file.\n"
          "The player runs on the emulated machine exactly as in 'amdtool play', and the file holds\n"
          "the very samples that 'play' sends to a sound device running at the same rate. The music\n"
          "starts after one timer tick (20 ms), when the first timer interrupt starts the player.\n"
          "OUT.wav is written under a temporary name beside it and put in place when complete.\n",
          {"FILE"},
          {{"-o", "OUT.wav", "the file to write"},
           {"--loops", "N", "N passes through the song, 1..1000 (default 1; see 'amdtool info')"},
           {"--seconds", "S", "S seconds instead, from the start (at most 3600)"},
           {"--rate", "R|native", audio::kSoundRateHelp},
           {"--force", "", "replace OUT.wav if it exists"},
           cli::kVerboseOption},
          "0 done, 1 a file that cannot be read or written, 2 a usage mistake",
          RunRender};
}
