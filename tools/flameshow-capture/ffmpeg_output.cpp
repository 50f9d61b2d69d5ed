// Encoded video through ffmpeg.
#include "ffmpeg_output.h"

#include <csignal>

#include "cli/command_line.h"

FfmpegOutput::FfmpegOutput(const std::string& ffmpeg, const std::string& path, VideoKind kind, bool replace,
                           int scale, const SoundOutput& sound)
    : ffmpeg_(ffmpeg), kind_(kind), sound_(sound) {
  // ffmpeg writes both files by their temporary names.
  std::string why;
  videoOnly_.Open(path, replace);
  video_.Open(path, replace);
  if (!videoOnly_.Close(&why) || !video_.Close(&why)) throw cli::Failure{why};
  // A closed pipe must show as a write error, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  encoder_.Start(ffmpeg, kind, videoOnly_.TemporaryPath());
  stream_ = std::make_unique<Y4mStream>(encoder_.Input(), "ffmpeg's input", scale, ColourMatrix::kBt709,
                                        EncodedChroma(kind));
}

void FfmpegOutput::Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index, int32_t) {
  try {
    stream_->Frame(screen, dac, index);
  } catch (const cli::Failure&) {
    SayWhyTheStreamBroke();
  }
}

void FfmpegOutput::Finish() {
  try {
    stream_->Finish();
  } catch (const cli::Failure&) {
    SayWhyTheStreamBroke();
  }
  encoder_.Finish();
  FfmpegEncoder::Mux(ffmpeg_, kind_, videoOnly_.TemporaryPath(), sound_.TemporaryPath(), video_.TemporaryPath());
}

void FfmpegOutput::SayWhyTheStreamBroke() {
  // A pipe that breaks is ffmpeg gone: its end says more than the pipe does.
  encoder_.Finish();
  throw;
}

void FfmpegOutput::Commit() { video_.Commit(); }
