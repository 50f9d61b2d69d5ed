// The capture clock: one timer tick per shown frame, the chip's sound between the ticks.
#include "host/capture_host.h"

#include <utility>

#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
#define FLAMESHOW_CAPTURE_THREADS 1
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#endif

#if FLAMESHOW_CAPTURE_THREADS
// The chip's thread: takes each tick's recorded accesses, renders them and hands the samples
// to the sinks. The show's thread runs at most kMaxAhead ticks ahead of it.
class CaptureHost::ChipThread {
 public:
  explicit ChipThread(CaptureHost* host) : host_(host), worker_([this] { Run(); }) {}
  ~ChipThread() { Stop(true); }

  // Queues what was recorded since the last call; with `tick`, the tick whose sound it ends.
  void Push(bool tick, uint64_t tickIndex, uint64_t chipWrites, bool now = false) {
    std::unique_lock<std::mutex> guard(lock_);
    if (queue_.size() >= kMaxAhead) {
      // Full: wait until half of it is done, not for each tick (every wake-up costs).
      showWaiting_ = true;
      room_.wait(guard, [this] { return queue_.size() <= kMaxAhead / 2; });
      showWaiting_ = false;
    }
    Work work;
    if (!spare_.empty()) {
      work.accesses = std::move(spare_.back());
      spare_.pop_back();
    }
    guard.unlock();
    pc::TakeChipAccesses(&work.accesses);
    work.tick = tick;
    work.tickIndex = tickIndex;
    work.chipWrites = chipWrites;
    for (const pc::ChipAccess& a : work.accesses) {
      if (a.kind == pc::ChipAccess::kRender) work.samples += a.at;
    }
    guard.lock();
    queue_.push_back(std::move(work));
    // The thread is woken for a few ticks at a time, or at once when the show waits for it.
    if (now) urgent_ = true;
    if (now || queue_.size() == kBatch) ready_.notify_one();
  }

  // Pushes what is recorded and waits until the chip has done all of it.
  void Settle() {
    Push(false, 0, 0, true);
    std::unique_lock<std::mutex> guard(lock_);
    idle_.wait(guard, [this] { return queue_.empty() && !busy_; });
  }

  bool Failed() const { return failed_.load(std::memory_order_acquire); }
  [[noreturn]] void Rethrow() { std::rethrow_exception(failure_); }

  // Lets the thread finish the queue (or drop it) and waits for its end.
  void Stop(bool drop) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      if (drop) queue_.clear();
      closing_ = true;
      urgent_ = true;
    }
    ready_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

 private:
  static constexpr size_t kMaxAhead = 32;
  static constexpr size_t kBatch = 4;
  struct Work {
    std::vector<pc::ChipAccess> accesses;
    uint64_t samples = 0;
    bool tick = false;
    uint64_t tickIndex = 0;
    uint64_t chipWrites = 0;
  };

  void Run() {
    std::vector<int16_t> buffer;
    for (;;) {
      Work work;
      {
        std::unique_lock<std::mutex> guard(lock_);
        if (queue_.empty()) {
          // Done with what there was: sleep until a few ticks are there, or the show waits.
          urgent_ = false;
          idle_.notify_all();
          ready_.wait(guard, [this] { return queue_.size() >= kBatch || (urgent_ && !queue_.empty()) || closing_; });
          if (queue_.empty()) return;
        }
        work = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        if (showWaiting_ && queue_.size() <= kMaxAhead / 2) room_.notify_one();
      }
      if (!Failed()) {
        try {
          buffer.resize(size_t(work.samples));
          pc::RunChipAccesses(work.accesses.data(), work.accesses.size(), buffer.data());
          if (work.tick) host_->Deliver(work.tickIndex, buffer.data(), buffer.size(), work.chipWrites);
        } catch (...) {
          failure_ = std::current_exception();
          failed_.store(true, std::memory_order_release);
        }
      }
      work.accesses.clear();
      std::lock_guard<std::mutex> guard(lock_);
      spare_.push_back(std::move(work.accesses));
      busy_ = false;
    }
  }

  CaptureHost* host_;
  std::mutex lock_;
  std::condition_variable ready_, room_, idle_;
  std::deque<Work> queue_;
  std::vector<std::vector<pc::ChipAccess>> spare_;
  bool busy_ = false;
  bool closing_ = false;
  bool urgent_ = false;       // the show waits: work on whatever is queued
  bool showWaiting_ = false;  // the show waits for room
  std::atomic<bool> failed_{false};
  std::exception_ptr failure_;  // set before failed_
  std::thread worker_;          // last: starts when everything above is ready
};
#else
class CaptureHost::ChipThread {};
#endif

CaptureHost::CaptureHost(FrameSink frames, AudioSink audio)
    : frameSink_(std::move(frames)), audioSink_(std::move(audio)) {}

CaptureHost::~CaptureHost() {
#if FLAMESHOW_CAPTURE_THREADS
  if (chipThread_) {
    chipThread_->Stop(true);
    pc::DeferChip(nullptr);
  }
#endif
}

bool CaptureHost::RenderChipOnThread() {
#if FLAMESHOW_CAPTURE_THREADS
  if (chipThread_) return true;
  chipThread_ = std::make_unique<ChipThread>(this);
  pc::DeferChip([this] { chipThread_->Settle(); });
  return true;
#else
  return false;
#endif
}

void CaptureHost::FinishChip() {
#if FLAMESHOW_CAPTURE_THREADS
  if (!chipThread_) return;
  // What the show sent the chip after its last tick makes no sound, but it reaches the chip.
  chipThread_->Push(false, 0, 0);
  chipThread_->Stop(false);
  pc::DeferChip(nullptr);
  const std::unique_ptr<ChipThread> done = std::move(chipThread_);
  if (done->Failed()) done->Rethrow();
#endif
}

void CaptureHost::QueueKey(KeyAtFrame key) { keys_.emplace(key.frame, key.key); }

uint64_t CaptureHost::SamplesForTick(uint64_t tick, uint32_t divisor) {
  return (tick + 1) * divisor / pc::kTimerClocksPerSample - tick * divisor / pc::kTimerClocksPerSample;
}

void CaptureHost::FramePresented(const uint8_t* screen, const uint8_t* dac) {
#if FLAMESHOW_CAPTURE_THREADS
  if (chipThread_ && chipThread_->Failed()) chipThread_->Rethrow();
#endif
  if (frameLimit_ != 0 && frames_ >= frameLimit_) return;  // winding down: time stands still
  const uint64_t index = frames_++;
  // The show tests the keyboard right after the frame is shown.
  const auto [first, last] = keys_.equal_range(index);
  for (auto it = first; it != last; ++it) pc::PushKey(it->second);
  if (frameSink_) frameSink_(screen, dac, index);
  Tick();
  if (frameLimit_ != 0 && frames_ >= frameLimit_) pc::RequestQuit();
}

void CaptureHost::Tick() {
  pc::RaiseTimerInterrupt();
  const uint64_t tick = ticks_++;
  // The sound up to the next tick, at the rate the timer runs now. Counting whole timer
  // clocks keeps the sample count exact over any number of ticks.
  timerClocks_ += pc::TimerDivisor();
  const uint64_t due = timerClocks_ / pc::kTimerClocksPerSample - samples_;
  samples_ += due;
  const uint64_t writes = pc::ChipWriteCount();
  const uint64_t newWrites = writes - chipWritesSeen_;
  chipWritesSeen_ = writes;
#if FLAMESHOW_CAPTURE_THREADS
  if (chipThread_) {
    pc::RenderChip(nullptr, size_t(due));
    chipThread_->Push(true, tick, newWrites);
    return;
  }
#endif
  buffer_.resize(size_t(due));
  pc::RenderChip(buffer_.data(), buffer_.size());
  Deliver(tick, buffer_.data(), buffer_.size(), newWrites);
}

void CaptureHost::Deliver(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) {
  if (audioSink_ && count > 0) audioSink_(samples, count);
  if (tickSink_) tickSink_(tick, samples, count, chipWrites);
}
