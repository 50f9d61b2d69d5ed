// Frames handed to worker threads.
#include "frame_pool.h"

#include <algorithm>
#include <cstring>

#include "cli/command_line.h"

namespace {
// Passes frames from the capturing thread to workers through a bounded queue. Push copies a frame
// into a Job and wakes a worker; Run takes the oldest job and calls work_ outside the lock, so
// that several frames can be handled at once. The first failure stays in error_, which makes Push
// return false and Finish throw. Finish joins the workers, so no Push may follow it.
constexpr size_t kPixels = 64000;
constexpr size_t kDacBytes = 768;
}  // namespace

FramePool::FramePool(Work work, unsigned threads) : work_(std::move(work)) {
  if (threads < 1) threads = 1;
  maxQueued_ = std::max<size_t>(8, 4 * size_t(threads));
  for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Run(); });
}

FramePool::~FramePool() { Stop(); }

bool FramePool::Push(const uint8_t* screen, const uint8_t* dac, uint64_t index) {
  std::unique_lock<std::mutex> guard(lock_);
  if (jobs_.size() >= maxQueued_) {
    // Full: wait until half of it is done, not for each frame (every wake-up costs).
    pusherWaiting_ = true;
    // Seven threads give 28 places, and Push then resumes at 14. Run notifies at the same mark,
    // and a failure ends the wait too.
    roomReady_.wait(guard, [this] { return jobs_.size() <= maxQueued_ / 2 || !error_.empty(); });
    pusherWaiting_ = false;
  }
  if (!error_.empty()) return false;
  Job job;
  job.index = index;
  if (!spare_.empty()) {
    job.frame = std::move(spare_.back());
    spare_.pop_back();
  }
  job.frame.resize(kPixels + kDacBytes);
  std::memcpy(job.frame.data(), screen, kPixels);
  std::memcpy(job.frame.data() + kPixels, dac, kDacBytes);
  jobs_.push_back(std::move(job));
  jobReady_.notify_one();
  return true;
}

void FramePool::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> guard(lock_);
      // Closing alone does not end a worker: it returns once the queue is empty, so frames queued
      // before Stop are still taken.
      jobReady_.wait(guard, [this] { return !jobs_.empty() || closing_; });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
      if (pusherWaiting_ && jobs_.size() <= maxQueued_ / 2) roomReady_.notify_one();
      if (!error_.empty()) continue;  // after a failure the rest is of no use
    }
    const std::string failure = work_(job.frame.data(), job.frame.data() + kPixels, job.index);
    std::lock_guard<std::mutex> guard(lock_);
    if (!failure.empty() && error_.empty()) {
      error_ = failure;
      roomReady_.notify_all();
    }
    spare_.push_back(std::move(job.frame));
  }
}

void FramePool::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    closing_ = true;
  }
  jobReady_.notify_all();
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  // The destructor calls Stop again after Finish and then finds no threads to join.
  workers_.clear();
}

void FramePool::Finish() {
  Stop();
  std::lock_guard<std::mutex> guard(lock_);
  if (!error_.empty()) throw cli::Failure{error_};
}
