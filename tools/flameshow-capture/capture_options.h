// The command line of flameshow-capture: what to write, where, and how.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "host/capture_host.h"
#include "opl2/opl2.h"

constexpr uint32_t kNativeAudioRate = opl2::kSampleRateHz;  // the chip's own sample rate
constexpr uint32_t kDefaultAudioRate = 48000;
constexpr int kMaxScale = 8;
// Encoded video is 1600 x 1200 unless told otherwise: each of the 320 x 200 picture's pixels
// becomes a block of exactly 5 x 6 video pixels, so no row or column is wider than another.
constexpr int kEncodedScale = 5;

enum class VideoKind { kNone, kY4m, kMp4, kMkv, kWebm };

struct CaptureOptions {
  std::string framesDir;  // --frames: one PNG per frame
  std::string videoPath;  // --video
  VideoKind videoKind = VideoKind::kNone;
  std::string audioPath;  // --audio: a WAV file
  std::string digestsPath;  // --digests: one text line per frame and per tick
  std::string dataDir;    // --data: the show's folder; empty = look for it
  int scale = 0;          // --scale; 0 = the default of the video kind
  uint32_t audioRate = kDefaultAudioRate;
  std::vector<KeyAtFrame> keys;
  uint64_t framesMax = 0;  // 0 = the whole show
  bool force = false;
  bool quiet = false;
};

// The tool's command line, its help and its run (capture_run.h).
const cli::Tool& CaptureTool();

// What the parsed command line asks for; a mistake is thrown as a cli::UsageError.
CaptureOptions ReadCaptureOptions(const cli::Arguments& parsed);

// The scale a video is written at: the one asked for, else 1 for .y4m and kEncodedScale for
// encoded video.
int EffectiveScale(const CaptureOptions& options);
