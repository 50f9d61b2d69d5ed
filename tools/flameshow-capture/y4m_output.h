// --video FILE.y4m: the frames as a YUV4MPEG2 stream into the file, converted by one thread
// beside the show and written by another. The same stream, in BT.709, feeds ffmpeg for
// encoded video (ffmpeg_output.h).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "capture_output.h"
#include "cli/output_file.h"
#include "frame_pool.h"
#include "stream_writer.h"
#include "y4m_video.h"

// Frames in order into a YUV4MPEG2 stream on `out` (a file or a pipe, the caller's), named
// `name` in messages; the frame rate is the tick rate, known once the show has set its timer.
class Y4mStream {
 public:
  Y4mStream(FILE* out, const std::string& name, int scale, ColourMatrix matrix, ChromaSampling chroma);
  void Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index);
  // Waits until every frame is written.
  void Finish();

 private:
  [[noreturn]] void Fail();

  Y4mWriter converter_;
  StreamWriter out_;
  std::unique_ptr<FramePool> pool_;  // last: stops before the writers go
};

class Y4mOutput : public CaptureOutput {
 public:
  Y4mOutput(const std::string& path, bool replace, int scale);
  void Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index, int32_t showClock) override;
  void Finish() override;
  void Commit() override;

 private:
  cli::OutputFile file_;
  std::unique_ptr<Y4mStream> stream_;  // made after the file, so it stops before the file goes
};
