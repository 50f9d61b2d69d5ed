// Frames handed to worker threads, so that encoding and writing them runs beside the show.
// Each frame is copied in; with one thread the frames are handled in the order they came.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FramePool {
 public:
  // Handles one frame (64000 pixels, 768 DAC bytes); returns "" or why it failed.
  using Work = std::function<std::string(const uint8_t* screen, const uint8_t* dac, uint64_t index)>;

  FramePool(Work work, unsigned threads);
  ~FramePool();
  FramePool(const FramePool&) = delete;
  FramePool& operator=(const FramePool&) = delete;

  // Queues a copy of the frame; waits while the queue is full. False once any frame failed.
  bool Push(const uint8_t* screen, const uint8_t* dac, uint64_t index);
  // Waits until every queued frame is handled; throws the first failure as a cli::Failure.
  void Finish();

 private:
  struct Job {
    uint64_t index = 0;
    std::vector<uint8_t> frame;  // pixels, then the DAC
  };
  void Stop();
  void Run();

  Work work_;
  std::mutex lock_;
  std::condition_variable jobReady_;
  std::condition_variable roomReady_;
  std::deque<Job> jobs_;
  std::vector<std::vector<uint8_t>> spare_;  // frame buffers for reuse
  size_t maxQueued_;
  bool closing_ = false;
  bool pusherWaiting_ = false;  // Push waits for room
  std::string error_;
  std::vector<std::thread> workers_;
};
