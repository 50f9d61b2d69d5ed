// One run of flameshow-capture: options, output paths, the show on the capture clock, and
// the finished outputs put in place (or nothing at all when anything fails).
#include "capture_run.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "capture_options.h"
#include "cli/output_file.h"
#include "digest_output.h"
#include "ffmpeg_output.h"
#include "frames_output.h"
#include "host/capture_clock.h"
#include "host/show_directory.h"
#include "music/timer.h"
#include "pc/host.h"
#include "show/program.h"
#include "show/script.h"
#include "sound_output.h"
#include "y4m_output.h"

namespace {

constexpr const char* kTool = "flameshow-capture";

// On the capture clock every frame is one tick of the show clock, from the timeline's start
// to the show's end.
constexpr uint64_t kShowFrames = uint64_t(kShowEnd - kTimelineStart + 1);

const char* g_program = nullptr;

// Thrown out of the show when it stops the program.
struct ShowStopped {
  int code;
};

using Clock = std::chrono::steady_clock;

// The progress on stderr: one line kept up to date on a terminal, an occasional line otherwise.
class Progress {
 public:
  Progress(bool quiet, uint64_t total)
      : quiet_(quiet), terminal_(::isatty(2) == 1), total_(total), start_(Clock::now()) {}

  void Frame(uint64_t frames) {
    if (quiet_) return;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    const bool first = next_ == Clock::time_point{};
    next_ = now + (terminal_ ? std::chrono::milliseconds(100) : std::chrono::seconds(2));
    if (first) return;  // a run shorter than one interval shows no progress at all
    const std::string text = ProgressText(frames, total_, Seconds());
    std::fprintf(stderr, terminal_ ? "\r%s: %s\033[K" : "%s: %s\n", kTool, text.c_str());
    shown_ = true;
  }
  void Clear() {
    if (shown_ && terminal_) std::fputs("\r\033[K", stderr);
    shown_ = false;
  }
  double Seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  bool quiet_;
  bool terminal_;
  bool shown_ = false;
  uint64_t total_;
  Clock::time_point start_;
  Clock::time_point next_{};
};

std::string WhyTheShowStopped(int code) {
  if (code == pc::kOutOfMemory) return "the show ran out of memory (exit code 203)";
  if (code == 0) return "the show stopped early (its message is above)";
  return "the show stopped with exit code " + std::to_string(code) + " (a file of its data could not be read)";
}

std::string DataFolder(const CaptureOptions& options) {
  if (options.dataDir.empty()) {
    const std::string found = FindShowDirectory(g_program, ShowDataFiles());
    if (!HoldsShowData(found)) cli::Usage("the show's data (GFX/ and KLUVENOR.AMD) was not found; give --data DIR");
    return found;
  }
  if (!std::filesystem::is_directory(options.dataDir) || !HoldsShowData(options.dataDir)) {
    cli::Usage("--data '" + options.dataDir + "' does not hold the show's data (GFX/ and KLUVENOR.AMD)");
  }
  return options.dataDir;
}

// Every file of the show's data that is there, by the name the show will open it under: the
// capture reads them all, so none may be replaced by an output.
std::vector<std::string> ShowInputs() {
  std::vector<std::string> inputs;
  for (std::string_view file : ShowDataFiles()) {
    std::string path;
    if (pc::ResolveDosPath(file, &path) == 0) inputs.push_back(path);
  }
  return inputs;
}

std::string Seconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

}  // namespace

void SetCaptureProgram(const char* argv0) { g_program = argv0; }

std::string ProgressText(uint64_t frames, uint64_t total, double seconds) {
  if (total < frames) total = frames;
  std::string text = "frame " + std::to_string(frames) + "/" + std::to_string(total) + ", " +
                     std::to_string(total == 0 ? 100 : frames * 100 / total) + " %";
  // An estimate needs a few frames and a little time behind it.
  if (frames >= 10 && seconds >= 0.05 && frames < total) {
    const double left = seconds / double(frames) * double(total - frames);
    text += ", " + std::to_string(uint64_t(std::ceil(left))) + " s left";
  }
  return text;
}

int RunCapture(const cli::Arguments& parsed) {
  const CaptureOptions options = ReadCaptureOptions(parsed);
  pc::SetShowDirectory(DataFolder(options));
  const std::vector<std::string> inputs = ShowInputs();

  // The outputs: every path is checked before the show starts.
  if (!options.framesDir.empty()) CheckOutputFolder(options.framesDir, options.force);
  for (const std::string* path : {&options.videoPath, &options.audioPath, &options.digestsPath}) {
    if (!path->empty()) cli::CheckOutputPath(*path, options.force, inputs);
  }
  cli::CheckDistinctOutputs({options.framesDir, options.videoPath, options.audioPath, options.digestsPath});
  const bool encoded = options.videoKind != VideoKind::kNone && options.videoKind != VideoKind::kY4m;
  std::string ffmpeg;
  if (encoded) {
    ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) {
      cli::Usage("writing '" + options.videoPath +
                 "' needs ffmpeg, which is not on PATH (Debian: apt install ffmpeg); .y4m video is written without it");
    }
  }

  // The sound goes before the video, which may take it.
  std::vector<std::unique_ptr<CaptureOutput>> outputs;
  if (!options.framesDir.empty()) outputs.push_back(std::make_unique<FramesOutput>(options.framesDir));
  const SoundOutput* sound = nullptr;
  if (!options.audioPath.empty() || encoded) {
    const bool keep = !options.audioPath.empty();
    auto output = std::make_unique<SoundOutput>(keep ? options.audioPath : options.videoPath, options.force,
                                                options.audioRate, keep);
    sound = output.get();
    outputs.push_back(std::move(output));
  }
  if (options.videoKind == VideoKind::kY4m) {
    outputs.push_back(std::make_unique<Y4mOutput>(options.videoPath, options.force, EffectiveScale(options)));
  } else if (encoded) {
    outputs.push_back(std::make_unique<FfmpegOutput>(ffmpeg, options.videoPath, options.videoKind, options.force,
                                                     EffectiveScale(options), *sound));
  }
  if (!options.digestsPath.empty()) outputs.push_back(std::make_unique<DigestOutput>(options.digestsPath, options.force));

  Progress progress(options.quiet, options.framesMax != 0 && options.framesMax < kShowFrames ? options.framesMax
                                                                                            : kShowFrames);
  CaptureClockSetup setup;
  // No tick passes while the show draws a frame on the capture clock, so the show clock now
  // is the frame's FrameTime.
  setup.frames = [&](const uint8_t* screen, const uint8_t* dac, uint64_t index) {
    const int32_t showClock = ShowClock.load();
    for (const auto& output : outputs) output->Frame(screen, dac, index, showClock);
    progress.Frame(index + 1);
  };
  setup.audio = [&](const int16_t* samples, size_t count) {
    for (const auto& output : outputs) output->Sound(samples, count);
  };
  if (!options.digestsPath.empty()) {
    setup.ticks = [&](uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) {
      for (const auto& output : outputs) output->Tick(tick, samples, count, chipWrites);
    };
  }
  setup.keys = options.keys;
  setup.frameLimit = options.framesMax;
  // The chip renders beside the show; the sound and tick sinks run on its thread.
  setup.chipOnThread = true;

  std::string failure;
  uint64_t frames = 0, ticks = 0, samples = 0;
  pc::SetHaltHandler([](int code) { throw ShowStopped{code}; });
  {
    CaptureClock clock(std::move(setup));
    try {
      RunShow();
    } catch (const ShowStopped& stop) {
      // A stop with code 0 after the show went back to text mode is its normal end.
      if (stop.code != 0 || !clock.Host().ShowEnded()) failure = WhyTheShowStopped(stop.code);
    } catch (const cli::Failure& f) {
      failure = f.message;
    }
    // The last ticks' sound, still on its way.
    try {
      clock.Finish();
    } catch (const cli::Failure& f) {
      if (failure.empty()) failure = f.message;
    }
    frames = clock.Host().FramesCaptured();
    ticks = clock.Host().TicksRaised();
    samples = clock.Host().ChipSamples();
  }
  pc::SetHaltHandler(nullptr);
  progress.Clear();

  if (failure.empty() && frames == 0) failure = "the show presented no frames";
  if (failure.empty()) {
    try {
      for (const auto& output : outputs) output->Finish();
    } catch (const cli::Failure& f) {
      failure = f.message;
    }
  }
  if (!failure.empty()) throw cli::Failure{failure + "; nothing was written"};
  for (const auto& output : outputs) output->Commit();

  if (parsed.Has("--verbose")) {
    const std::string what = std::to_string(frames) + " frames, " + std::to_string(ticks) + " ticks, " +
                             Seconds(double(samples) / kNativeAudioRate) + " of sound";
    for (const std::string* path : {&options.framesDir, &options.videoPath, &options.digestsPath}) {
      if (!path->empty()) std::fprintf(stderr, "%s: %s\n", path->c_str(), what.c_str());
    }
    if (!options.audioPath.empty()) {
      std::fprintf(stderr, "%s: %s at %u Hz\n", options.audioPath.c_str(), what.c_str(), unsigned(options.audioRate));
    }
  }
  return cli::kExitOk;
}
