// One run of flameshow-capture: options, output paths, the show on the capture clock, and
// the finished outputs put in place (or nothing at all when anything fails).
#include "capture_run.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "capture_options.h"
#include "cli/command_line.h"
#include "cli/output_file.h"
#include "ffmpeg_video.h"
#include "frame_pool.h"
#include "host/capture_host.h"
#include "host/show_digests.h"
#include "host/show_directory.h"
#include "opl2/opl2.h"
#include "music/timer.h"
#include "pc/host.h"
#include "pending_output.h"
#include "png_frames.h"
#include "show/program.h"
#include "sound_track.h"
#include "stream_writer.h"
#include "y4m_video.h"

namespace {

constexpr const char* kTool = "flameshow-capture";

volatile std::sig_atomic_t g_signal = 0;
void OnSignal(int number) { g_signal = number; }

// Thrown out of the show when it stops the program, and when writing fails mid-way.
struct ShowStopped {
  int code;
};
struct CaptureFailure {
  std::string why;
};

void Say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kTool, text.c_str()); }

int BadUsage(const std::string& why) {
  Say(why);
  std::fprintf(stderr, "Try '%s --help'.\n", kTool);
  return kCaptureBadUsage;
}

using Clock = std::chrono::steady_clock;

// The frame count and elapsed time on stderr: one line kept up to date on a terminal,
// an occasional line otherwise.
class Progress {
 public:
  explicit Progress(bool quiet) : quiet_(quiet), terminal_(::isatty(2) == 1), start_(Clock::now()) {}

  void Frame(uint64_t frames) {
    if (quiet_) return;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    const bool first = next_ == Clock::time_point{};
    next_ = now + (terminal_ ? std::chrono::milliseconds(100) : std::chrono::seconds(2));
    if (first) return;  // a run shorter than one interval shows no progress at all
    std::fprintf(stderr, terminal_ ? "\r%s: frame %llu, %.1f s " : "%s: frame %llu, %.1f s\n", kTool,
                 static_cast<unsigned long long>(frames), Seconds());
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
  Clock::time_point start_;
  Clock::time_point next_{};
};

// Everything one capture writes, under temporary names until Finish.
class Outputs {
 public:
  bool Open(const CaptureOptions& options, const std::string& ffmpeg, std::string* error) {
    options_ = options;
    ffmpeg_ = ffmpeg;
    if (!options.framesDir.empty()) {
      if (!framesFolder_.Create(options.framesDir, error)) return false;
      const std::string folder = framesFolder_.TemporaryPath();
      png_ = std::make_unique<FramePool>(
          [folder](const uint8_t* screen, const uint8_t* dac, uint64_t index) {
            return WriteFramePng(folder + "/" + FrameFileName(index), screen, dac);
          },
          PngEncoderThreads());
    }
    const bool encoded = options.videoKind != VideoKind::kNone && options.videoKind != VideoKind::kY4m;
    if (options.videoKind == VideoKind::kY4m) {
      if (!video_.Create(options.videoPath, true, error)) return false;
      y4m_ = std::make_unique<Y4mWriter>(video_.Stream(), EffectiveScale(options));
      videoName_ = "'" + options.videoPath + "'";
    } else if (encoded) {
      if (!videoOnly_.Create(options.videoPath, false, error) || !videoOnly_.Close(error)) return false;
      if (!video_.Create(options.videoPath, false, error) || !video_.Close(error)) return false;
      if (!encoder_.Start(ffmpeg, options.videoKind, videoOnly_.TemporaryPath(), error)) return false;
      y4m_ = std::make_unique<Y4mWriter>(encoder_.Input(), EffectiveScale(options), ColourMatrix::kBt709,
                                         EncodedChroma(options.videoKind));
      videoName_ = "to ffmpeg";
    }
    if (y4m_) {
      // One thread keeps the frames in order and converts them beside the show, another
      // writes them beside both.
      videoOut_ = std::make_unique<StreamWriter>(options.videoKind == VideoKind::kY4m ? video_.Stream() : encoder_.Input(),
                                                 videoName_);
      videoPool_ = std::make_unique<FramePool>(
          [this](const uint8_t* screen, const uint8_t* dac, uint64_t) {
            std::vector<uint8_t> frame = videoOut_->Buffer();
            y4m_->ConvertFrame(screen, dac, &frame);
            if (videoOut_->Write(std::move(frame))) return std::string();
            std::string why;
            videoOut_->Finish(&why);
            return why;
          },
          1);
    }
    // Encoded video takes its sound from a WAV file: the one asked for, or one of its own.
    keepSound_ = !options.audioPath.empty();
    if (keepSound_ || encoded) {
      if (!sound_.Create(keepSound_ ? options.audioPath : options.videoPath, true, error)) return false;
      soundTrack_ = std::make_unique<SoundTrack>(sound_.Stream(), sound_.FinalPath(), kNativeAudioRate, options.audioRate);
      if (!soundTrack_->Begin(error)) return false;
    }
    if (!options.digestsPath.empty()) {
      if (!digests_.Create(options.digestsPath, true, error)) return false;
      Digest(digests::FileHeader());
    }
    return true;
  }

  bool WantsDigests() const { return digests_.Stream() != nullptr; }

  // No tick passes while the show draws a frame on the capture clock, so the show clock
  // now is the frame's FrameTime. The line waits for the tick line before it, which comes
  // from the chip's thread when the chip renders there.
  void FrameDigest(const uint8_t* screen, const uint8_t* dac, uint64_t index) {
    std::string line = digests::FrameLine(index, ShowClock.load(), screen, dac) + "\n";
    std::lock_guard<std::mutex> guard(digestLock_);
    frameLines_.emplace_back(index, std::move(line));
  }

  // Frame k's line comes before tick k's, tick k's before frame k+1's.
  void TickDigest(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) {
    WriteFrameLines(tick);
    Digest(digests::TickLine(tick, samples, count, chipWrites) + "\n");
  }

  void Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index) {
    if (WantsDigests()) FrameDigest(screen, dac, index);
    if (png_ && !png_->Push(screen, dac, index)) Fail(*png_);
    if (y4m_) {
      // The frame rate is the tick rate, known once the show has set its timer.
      if (index == 0) {
        const std::string header = y4m_->Header(pc::kTimerClock, pc::TimerDivisor());
        if (!videoOut_->Write(std::vector<uint8_t>(header.begin(), header.end()))) {
          std::string why;
          videoOut_->Finish(&why);
          throw CaptureFailure{why};
        }
      }
      if (!videoPool_->Push(screen, dac, index)) Fail(*videoPool_);
    }
  }

  void Sound(const int16_t* samples, size_t count) {
    if (soundTrack_ && !soundTrack_->Push(samples, count)) {
      std::string why;
      soundTrack_->Finish(&why);
      throw CaptureFailure{why};
    }
  }

  // Completes every output and puts them in place.
  bool Finish(std::string* error) {
    if (png_ && !png_->Finish(error)) return false;
    if (videoPool_ && !videoPool_->Finish(error)) return false;
    if (videoOut_ && !videoOut_->Finish(error)) return false;
    const bool encoded = options_.videoKind != VideoKind::kNone && options_.videoKind != VideoKind::kY4m;
    if (options_.videoKind == VideoKind::kY4m && !video_.Close(error)) return false;
    if (encoded && !encoder_.Finish(error)) return false;
    if (soundTrack_) {
      if (!soundTrack_->Finish(error) || !sound_.Close(error)) return false;
    }
    if (encoded && !FfmpegEncoder::Mux(ffmpeg_, options_.videoKind, videoOnly_.TemporaryPath(),
                                       sound_.TemporaryPath(), video_.TemporaryPath(), error)) {
      return false;
    }
    if (WantsDigests()) {
      try {
        WriteFrameLines(UINT64_MAX);
      } catch (const CaptureFailure& f) {
        *error = f.why;
        return false;
      }
    }
    if (!options_.framesDir.empty() && !framesFolder_.Commit(error)) return false;
    if (options_.videoKind != VideoKind::kNone && !video_.Commit(error)) return false;
    if (keepSound_ && !sound_.Commit(error)) return false;
    if (WantsDigests() && !digests_.Commit(error)) return false;
    return true;
  }

 private:
  // The frame lines waiting, up to frame `last`.
  void WriteFrameLines(uint64_t last) {
    std::deque<std::pair<uint64_t, std::string>> due;
    {
      std::lock_guard<std::mutex> guard(digestLock_);
      while (!frameLines_.empty() && frameLines_.front().first <= last) {
        due.push_back(std::move(frameLines_.front()));
        frameLines_.pop_front();
      }
    }
    for (const auto& line : due) Digest(line.second);
  }
  void Digest(const std::string& text) {
    if (std::fputs(text.c_str(), digests_.Stream()) < 0) {
      throw CaptureFailure{"writing '" + options_.digestsPath + "' failed: " + std::strerror(errno)};
    }
  }
  [[noreturn]] static void Fail(FramePool& pool) {
    std::string why;
    pool.Finish(&why);
    throw CaptureFailure{why};
  }
  CaptureOptions options_;
  std::string ffmpeg_;
  PendingFolder framesFolder_;
  std::unique_ptr<FramePool> png_;
  PendingFile video_;      // the .y4m stream, or the encoded video's final file
  PendingFile videoOnly_;  // the encoded video before its sound is added
  FfmpegEncoder encoder_;
  std::unique_ptr<Y4mWriter> y4m_;
  std::string videoName_;
  std::unique_ptr<StreamWriter> videoOut_;  // made after the streams, so it stops before they go
  std::unique_ptr<FramePool> videoPool_;    // made after y4m_ and videoOut_, so it stops before they go
  PendingFile sound_;
  bool keepSound_ = false;
  std::unique_ptr<SoundTrack> soundTrack_;  // made after sound_, so it stops before it goes
  PendingFile digests_;
  std::mutex digestLock_;
  std::deque<std::pair<uint64_t, std::string>> frameLines_;  // frame lines not yet written
};

std::string WhyTheShowStopped(int code) {
  if (code == pc::kOutOfMemory) return "the show ran out of memory (exit code 203)";
  if (code == 0) return "the show stopped early (its message is above)";
  return "the show stopped with exit code " + std::to_string(code) + " (a file of its data could not be read)";
}

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
  // A closed ffmpeg pipe must show as a write error, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int RunCapture(const std::vector<std::string>& args, const char* argv0) {
  CaptureOptions options;
  std::string error;
  if (!ParseCaptureOptions(args, &options, &error)) return BadUsage(error);
  if (options.help) {
    std::fputs(CaptureUsage().c_str(), stdout);
    return kCaptureDone;
  }
  // The show's data.
  std::string dataDir = options.dataDir;
  if (dataDir.empty()) {
    dataDir = FindShowDirectory(argv0, ShowDataFiles());
    if (!HoldsShowData(dataDir)) return BadUsage("the show's data (GFX/ and KLUVENOR.AMD) was not found; give --data DIR");
  } else if (!std::filesystem::is_directory(dataDir) || !HoldsShowData(dataDir)) {
    return BadUsage("--data '" + dataDir + "' does not hold the show's data (GFX/ and KLUVENOR.AMD)");
  }

  // The outputs: every path is checked before the show starts.
  if (!options.framesDir.empty() && !CheckOutputFolder(options.framesDir, options.force, &error)) return BadUsage(error);
  try {
    for (const std::string* path : {&options.videoPath, &options.audioPath, &options.digestsPath}) {
      if (!path->empty()) cli::CheckOutputPath(*path, options.force);
    }
    cli::CheckDistinctOutputs({options.framesDir, options.videoPath, options.audioPath, options.digestsPath});
  } catch (const cli::UsageError& e) {
    return BadUsage(e.message);
  }
  std::string ffmpeg;
  if (options.videoKind != VideoKind::kNone && options.videoKind != VideoKind::kY4m) {
    ffmpeg = FindOnPath("ffmpeg");
    if (ffmpeg.empty()) {
      return BadUsage("writing '" + options.videoPath +
                      "' needs ffmpeg, which is not on PATH (Debian: apt install ffmpeg); .y4m video is written without it");
    }
  }

  InstallSignalHandlers();
  Outputs outputs;
  if (!outputs.Open(options, ffmpeg, &error)) return BadUsage(error);

  Progress progress(options.quiet);
  opl2::Chip chip;
  pc::SetShowDirectory(dataDir);
  pc::AttachOpl(&chip);
  CaptureHost host(
      [&](const uint8_t* screen, const uint8_t* dac, uint64_t index) {
        if (g_signal != 0) throw CaptureFailure{"interrupted"};
        outputs.Frame(screen, dac, index);
        progress.Frame(index + 1);
      },
      [&](const int16_t* samples, size_t count) { outputs.Sound(samples, count); });
  if (outputs.WantsDigests()) {
    host.SetTickSink([&](uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) {
      outputs.TickDigest(tick, samples, count, chipWrites);
    });
  }
  for (const KeyAtFrame& key : options.keys) host.QueueKey(key.frame, key.key);
  host.SetFrameLimit(options.framesMax);
  // The chip renders beside the show; the sound and tick sinks run on its thread.
  host.RenderChipOnThread();
  pc::SetHost(&host);
  pc::SetHaltHandler([](int code) { throw ShowStopped{code}; });

  std::string failure;
  try {
    RunShow();
  } catch (const ShowStopped& stop) {
    // A stop with code 0 after the show went back to text mode is its normal end.
    if (stop.code != 0 || !host.ShowEnded()) failure = WhyTheShowStopped(stop.code);
  } catch (const CaptureFailure& f) {
    failure = f.why;
  }
  // The last ticks' sound, still on its way.
  try {
    host.FinishChip();
  } catch (const CaptureFailure& f) {
    if (failure.empty()) failure = f.why;
  }
  pc::SetHaltHandler(nullptr);
  pc::SetHost(nullptr);
  pc::AttachOpl(nullptr);
  progress.Clear();

  if (failure.empty() && host.FramesCaptured() == 0) failure = "the show presented no frames";
  if (failure.empty() && !outputs.Finish(&failure) && failure.empty()) failure = "the outputs could not be finished";
  if (!failure.empty()) {
    Say(failure + "; nothing was written");
    return kCaptureFailed;
  }
  if (!options.quiet) {
    std::fprintf(stderr, "%s: %llu frames, %llu ticks, %.2f s of audio, %.2f s wall time\n", kTool,
                 static_cast<unsigned long long>(host.FramesCaptured()),
                 static_cast<unsigned long long>(host.TicksRaised()),
                 double(host.ChipSamples()) / double(kNativeAudioRate), progress.Seconds());
  }
  return kCaptureDone;
}
