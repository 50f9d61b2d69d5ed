// Encoded video through ffmpeg in two runs: the first encodes the YUV4MPEG2 stream piped to
// it during the capture into a video-only file, the second adds the finished sound track.
// Two runs need no interleaving of two live streams, so neither side can stall the other.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "capture_options.h"

// The full path of `program` found on PATH, or "" if it is not there.
std::string FindOnPath(const std::string& program);

class FfmpegEncoder {
 public:
  FfmpegEncoder() = default;
  ~FfmpegEncoder();
  FfmpegEncoder(const FfmpegEncoder&) = delete;
  FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

  // Starts ffmpeg reading YUV4MPEG2 from a pipe (Input()) and writing the video codec of
  // `kind` into `videoOnlyPath` (Matroska, no sound).
  bool Start(const std::string& ffmpeg, VideoKind kind, const std::string& videoOnlyPath, std::string* error);
  FILE* Input() const { return input_; }
  // Ends the stream and waits for ffmpeg; false if it failed.
  bool Finish(std::string* error);

  // The second run: the video of `videoOnlyPath` as it is and the sound of `wavPath`,
  // encoded for `kind`, into `outputPath`.
  static bool Mux(const std::string& ffmpeg, VideoKind kind, const std::string& videoOnlyPath,
                  const std::string& wavPath, const std::string& outputPath, std::string* error);

 private:
  FILE* input_ = nullptr;
  pid_t pid_ = -1;
};
