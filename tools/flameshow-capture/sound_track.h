// The show's sound on its way to a WAV file: converted from the chip's rate to the file's by
// the converter the real-time host uses, and written, on a thread of its own beside the show.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/resampler.h"
#include "audio/wav_stream.h"

class SoundTrack {
 public:
  // `file` is a seekable file opened for writing, named `name` in messages; the caller
  // closes it after Finish. `rate` is the file's rate; the input is at `chipRate`.
  SoundTrack(FILE* file, std::string name, uint32_t chipRate, uint32_t rate);
  ~SoundTrack();
  SoundTrack(const SoundTrack&) = delete;
  SoundTrack& operator=(const SoundTrack&) = delete;

  // Writes the WAV header. Failures are thrown as a cli::Failure "NAME: reason".
  void Begin();
  // Queues chip samples; false once writing has failed.
  bool Push(const int16_t* samples, size_t count);
  // Converts and writes what is queued, the converter's tail, and the final header.
  void Finish();

 private:
  void Stop();
  void Run();
  bool Write(const int16_t* samples, size_t count);

  static constexpr size_t kBatch = 8;  // chunks that wake the writer

  audio::WavStream wav_;
  std::string name_;
  std::unique_ptr<audio::Resampler> resampler_;  // none when the rates are the same
  std::vector<int16_t> converted_;
  std::mutex lock_;
  std::condition_variable ready_;
  std::deque<std::vector<int16_t>> chunks_;
  bool closing_ = false;
  bool failed_ = false;
  int failedErrno_ = 0;
  std::thread worker_;
};
