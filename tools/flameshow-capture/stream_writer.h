// Bytes on their way to a stream (a file or a pipe) on a thread of their own, in the order
// given, so that the system's part of writing them runs beside the work that makes them. They
// go to the stream's file descriptor directly, past its buffer (flushed first).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class StreamWriter {
 public:
  // `out` stays the caller's, to flush and close after Finish; `name` is for messages
  // ("NAME: reason"). At most `maxQueued` buffers wait at a time.
  StreamWriter(FILE* out, std::string name, size_t maxQueued = 8);
  ~StreamWriter();
  StreamWriter(const StreamWriter&) = delete;
  StreamWriter& operator=(const StreamWriter&) = delete;

  // An empty buffer to fill, with the room of one written before when there is one.
  std::vector<uint8_t> Buffer();
  // Queues `bytes`; waits while the queue is full. False once a write has failed.
  bool Write(std::vector<uint8_t> bytes);
  // Waits until everything queued is written; throws a cli::Failure "NAME: reason" if a
  // write failed.
  void Finish();

 private:
  void Stop();
  void Run();
  bool WriteAll(const uint8_t* bytes, size_t count);

  FILE* out_;
  std::string name_;
  size_t maxQueued_;
  std::mutex lock_;
  std::condition_variable ready_, room_;
  std::deque<std::vector<uint8_t>> queue_;
  std::vector<std::vector<uint8_t>> spare_;
  bool closing_ = false;
  bool writerWaiting_ = false;  // Write waits for room
  bool failed_ = false;
  bool flushed_ = false;  // the stream's own buffer was emptied before the first write
  int failedErrno_ = 0;
  std::thread worker_;  // last: starts when everything above is ready
};
