// --video FILE.mp4, .mkv or .webm: the frames piped to ffmpeg as a YUV4MPEG2 stream during
// the capture, then the finished sound added in a second run (ffmpeg_video.h).
#pragma once

#include <memory>
#include <string>

#include "capture_options.h"
#include "capture_output.h"
#include "cli/output_file.h"
#include "ffmpeg_video.h"
#include "sound_output.h"
#include "y4m_output.h"

class FfmpegOutput : public CaptureOutput {
 public:
  // `sound` is the WAV file whose sound the video gets; it finishes before this output does.
  FfmpegOutput(const std::string& ffmpeg, const std::string& path, VideoKind kind, bool replace, int scale,
               const SoundOutput& sound);
  void Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index, int32_t showClock) override;
  void Finish() override;
  void Commit() override;

 private:
  // Called with a failure of the stream being handled: throws ffmpeg's failure if it has one,
  // else rethrows the stream's.
  [[noreturn]] void SayWhyTheStreamBroke();

  std::string ffmpeg_;
  VideoKind kind_;
  const SoundOutput& sound_;
  cli::OutputFile video_;      // the final file, written by ffmpeg's second run
  cli::OutputFile videoOnly_;  // the video before its sound is added, written by the first
  FfmpegEncoder encoder_;
  std::unique_ptr<Y4mStream> stream_;  // last: stops before the encoder goes
};
