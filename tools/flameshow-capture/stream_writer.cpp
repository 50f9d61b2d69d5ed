// Bytes written to a stream by a thread of their own.
#include "stream_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/command_line.h"

// The worker starts in the constructor and takes one buffer at a time from the queue that Write
// fills. It writes with the lock released, then puts the buffer among the spares, where Buffer
// finds it for the next round. A failed write drops the queue, wakes a waiting Write and ends the
// worker. Finish joins the worker before it reports the failure; the destructor joins it too, but
// reports nothing.
StreamWriter::StreamWriter(FILE* out, std::string name, size_t maxQueued)
    : out_(out), name_(std::move(name)), maxQueued_(maxQueued < 1 ? 1 : maxQueued), worker_([this] { Run(); }) {}

StreamWriter::~StreamWriter() { Stop(); }

std::vector<uint8_t> StreamWriter::Buffer() {
  std::lock_guard<std::mutex> guard(lock_);
  if (spare_.empty()) return {};
  std::vector<uint8_t> buffer = std::move(spare_.back());
  spare_.pop_back();
  // Clearing keeps the capacity, so refilling to a similar size needs no new allocation.
  buffer.clear();
  return buffer;
}

bool StreamWriter::Write(std::vector<uint8_t> bytes) {
  std::unique_lock<std::mutex> guard(lock_);
  if (queue_.size() >= maxQueued_) {
    // Full: wait until half of it is written, not for each buffer (every wake-up costs).
    writerWaiting_ = true;
    // With a limit of 8, a ninth buffer waits until 4 are left. Failure must end the wait too, as
    // the worker is then gone and makes no more room.
    room_.wait(guard, [this] { return queue_.size() <= maxQueued_ / 2 || failed_; });
    writerWaiting_ = false;
  }
  if (failed_) return false;
  queue_.push_back(std::move(bytes));
  ready_.notify_one();
  return true;
}

bool StreamWriter::WriteAll(const uint8_t* bytes, size_t count) {
  // Past the stream's buffer: its copy of every byte would only cost time.
  if (!flushed_) {
    if (std::fflush(out_) != 0) return false;
    flushed_ = true;
  }
  const int fd = ::fileno(out_);
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A pipe may take only part of the bytes, so the loop goes on from where the write stopped.
    bytes += n;
    count -= size_t(n);
  }
  return true;
}

void StreamWriter::Run() {
  for (;;) {
    std::vector<uint8_t> bytes;
    {
      std::unique_lock<std::mutex> guard(lock_);
      ready_.wait(guard, [this] { return !queue_.empty() || closing_; });
      // Closing alone does not end the loop: what is queued is written first.
      if (queue_.empty()) return;
      bytes = std::move(queue_.front());
      queue_.pop_front();
      if (writerWaiting_ && queue_.size() <= maxQueued_ / 2) room_.notify_one();
    }
    const bool written = WriteAll(bytes.data(), bytes.size());
    // Taken at once, before a later call can change errno.
    const int why = errno;
    std::lock_guard<std::mutex> guard(lock_);
    if (!written) {
      failed_ = true;
      failedErrno_ = why;
      queue_.clear();
      room_.notify_all();
      return;
    }
    spare_.push_back(std::move(bytes));
  }
}

void StreamWriter::Stop() {
  {
    std::lock_guard<std::mutex> guard(lock_);
    closing_ = true;
  }
  ready_.notify_all();
  if (worker_.joinable()) worker_.join();
}

void StreamWriter::Finish() {
  Stop();
  if (failed_) throw cli::Failure{name_ + ": " + cli::ErrnoText(failedErrno_)};
}
