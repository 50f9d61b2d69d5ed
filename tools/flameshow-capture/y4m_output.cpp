// YUV4MPEG2 video written beside the show.
#include "y4m_output.h"

#include <utility>
#include <vector>

#include "cli/command_line.h"
#include "pc/host.h"

// Each frame goes from the caller to the pool's single thread, which converts it into a recycled
// buffer and queues that on the stream writer. The header is queued straight from the caller's
// thread ahead of frame 0, so frames must start at index 0. Finish follows the same path, first
// the pool and then the writer.
Y4mStream::Y4mStream(FILE* out, const std::string& name, int scale, ColourMatrix matrix, ChromaSampling chroma)
    : converter_(nullptr, scale, matrix, chroma), out_(out, name) {
  // One thread keeps the frames in order and converts them beside the show; the stream
  // writer writes them beside both.
  pool_ = std::make_unique<FramePool>(
      [this](const uint8_t* screen, const uint8_t* dac, uint64_t) {
        std::vector<uint8_t> frame = out_.Buffer();
        converter_.ConvertFrame(screen, dac, &frame);
        if (out_.Write(std::move(frame))) return std::string();
        try {
          // Write says only that it failed; Finish throws the reason, which is passed on as the
          // pool's error text.
          out_.Finish();
        } catch (const cli::Failure& failure) {
          return failure.message;
        }
        return std::string("the video stream stopped");
      },
      1);
}

void Y4mStream::Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index) {
  if (index == 0) {
    const std::string header = converter_.Header(pc::kTimerClock, pc::TimerDivisor());
    if (!out_.Write(std::vector<uint8_t>(header.begin(), header.end()))) Fail();
  }
  if (!pool_->Push(screen, dac, index)) Fail();
}

void Y4mStream::Finish() {
  // The pool's thread still queues frames on the writer, so it has to end first, or late frames
  // would find no worker to write them.
  pool_->Finish();
  out_.Finish();
}

void Y4mStream::Fail() {
  Finish();
  throw cli::Failure{"the video stream stopped"};  // Finish has said why already
}

Y4mOutput::Y4mOutput(const std::string& path, bool replace, int scale) {
  file_.Open(path, replace);
  file_.SetBuffer(1 << 20);
  stream_ = std::make_unique<Y4mStream>(file_.Stream(), path, scale, ColourMatrix::kBt601, ChromaSampling::k420);
}

void Y4mOutput::Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index, int32_t) {
  stream_->Frame(screen, dac, index);
}

void Y4mOutput::Finish() {
  stream_->Finish();
  std::string why;
  // Closed only after the stream has finished, because its worker writes to this file's
  // descriptor.
  if (!file_.Close(&why)) throw cli::Failure{why};
}

void Y4mOutput::Commit() { file_.Commit(); }
