// The show's sound on its way to a WAV file, on a thread of its own.
#include "sound_track.h"

#include <cerrno>
#include <cstring>

#include "cli/command_line.h"

// Push copies samples into a queue under the lock, and the worker that Begin starts swaps out the
// whole queue, then converts and writes it with the lock released. Begin comes first and Finish
// last: Finish joins the worker before it touches the converter and the WAV stream, so the two
// threads do not use them at once. A failed write sets a flag that turns later pushes away and
// makes Finish throw.
SoundTrack::SoundTrack(FILE* file, std::string name, uint32_t chipRate, uint32_t rate)
    : wav_(file, rate), name_(std::move(name)) {
  if (rate != chipRate) resampler_ = std::make_unique<audio::Resampler>(double(chipRate), double(rate));
}

SoundTrack::~SoundTrack() { Stop(); }

void SoundTrack::Begin() {
  if (!wav_.Begin()) cli::FailWithErrno(name_, errno);
  worker_ = std::thread([this] { Run(); });
}

bool SoundTrack::Push(const int16_t* samples, size_t count) {
  std::lock_guard<std::mutex> guard(lock_);
  if (failed_) return false;
  // The samples are copied, so the caller may reuse its buffer at once.
  chunks_.emplace_back(samples, samples + count);
  // The writer is woken for a few chunks at a time: every wake-up costs.
  if (chunks_.size() == kBatch) ready_.notify_one();
  return true;
}

bool SoundTrack::Write(const int16_t* samples, size_t count) {
  if (resampler_) {
    converted_.clear();
    resampler_->Push(samples, count, converted_);
    samples = converted_.data();
    count = converted_.size();
  }
  return wav_.Write(samples, count);
}

void SoundTrack::Run() {
  std::deque<std::vector<int16_t>> chunks;
  for (;;) {
    {
      std::unique_lock<std::mutex> guard(lock_);
      // A wake-up sent while the worker is busy is not lost, since the queue's size is tested
      // before sleeping.
      ready_.wait(guard, [this] { return chunks_.size() >= kBatch || closing_; });
      // Empty here means closing; a last batch of fewer than eight chunks is still written first.
      if (chunks_.empty()) return;
      chunks.swap(chunks_);
    }
    for (const std::vector<int16_t>& chunk : chunks) {
      if (!Write(chunk.data(), chunk.size())) {
        std::lock_guard<std::mutex> guard(lock_);
        failed_ = true;
        failedErrno_ = errno;
        chunks_.clear();
        return;
      }
    }
    chunks.clear();
  }
}

void SoundTrack::Stop() {
  // Finish and then the destructor both come here, and a thread can be joined once.
  if (!worker_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    closing_ = true;
  }
  ready_.notify_all();
  worker_.join();
}

void SoundTrack::Finish() {
  Stop();
  bool ok = !failed_;
  if (ok && resampler_) {
    // The converter's last outputs, as if silence followed the show.
    converted_.clear();
    resampler_->Finish(converted_);
    ok = wav_.Write(converted_.data(), converted_.size());
    failedErrno_ = errno;
  }
  if (ok) {
    ok = wav_.Finish();
    failedErrno_ = errno;
  }
  if (!ok) cli::FailWithErrno(name_, failedErrno_);
}
