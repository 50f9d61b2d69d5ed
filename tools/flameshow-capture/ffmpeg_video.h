// Encoded video through ffmpeg in two runs: the first encodes the YUV4MPEG2 stream piped to
// it during the capture into a video-only file, the second adds the finished sound track.
// Two runs need no interleaving of two live streams, so neither side can stall the other.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>

#include "capture_options.h"
#include "y4m_video.h"

// Encoded video is converted with the BT.709 matrix to studio range and tagged so (BT.709
// primaries, transfer and matrix, limited range), so that no player has to guess. Its chroma:
// 4:2:0 in .mp4 and .webm, which every browser, phone and player decodes (H.264 High and VP9
// profile 0); 4:4:4 in .mkv, the copy with lossless sound, where colour edges stay as sharp as
// the picture's (H.264 High 4:4:4: desktop players decode it, browsers and devices mostly not).
ChromaSampling EncodedChroma(VideoKind kind);

// The full path of `program` found on PATH, or "" if it is not there.
std::string FindOnPath(const std::string& program);

class FfmpegEncoder {
 public:
  FfmpegEncoder() = default;
  ~FfmpegEncoder();
  FfmpegEncoder(const FfmpegEncoder&) = delete;
  FfmpegEncoder& operator=(const FfmpegEncoder&) = delete;

  // Starts ffmpeg reading YUV4MPEG2 from a pipe (Input()), made as EncodedChroma(kind) says
  // with the BT.709 matrix, and writing the video codec of `kind`, tagged, into
  // `videoOnlyPath` (Matroska, no sound). Failures are thrown as cli::Failure.
  void Start(const std::string& ffmpeg, VideoKind kind, const std::string& videoOnlyPath);
  FILE* Input() const { return input_; }
  // Ends the stream and waits for ffmpeg; throws if it failed.
  void Finish();

  // The second run: the video of `videoOnlyPath` as it is and the sound of `wavPath`,
  // encoded for `kind`, into `outputPath`.
  static void Mux(const std::string& ffmpeg, VideoKind kind, const std::string& videoOnlyPath,
                  const std::string& wavPath, const std::string& outputPath);

 private:
  FILE* input_ = nullptr;
  pid_t pid_ = -1;
};
