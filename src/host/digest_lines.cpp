// Digest lines in order, the screens digested side by side.
#include "host/digest_lines.h"

#include <algorithm>

#include "pc/pc.h"

namespace {
constexpr size_t kDacBytes = 768;
}  // namespace

DigestLines::DigestLines(Sink sink)
    : sink_(std::move(sink)), screens_(digests::kFnvLanes * pc::kScreenBytes), dacs_(digests::kFnvLanes * kDacBytes) {
  sink_(digests::FileHeader());
}

void DigestLines::Frame(uint64_t index, int32_t showClock, const uint8_t* screen, const uint8_t* dac) {
  // The kept frames are the frames' thread's alone: they are digested without the lock, so
  // the ticks' thread is not held up by that work.
  if (keptCount_ == keptIndex_.size()) {
    std::vector<std::string> lines = DigestKept();
    std::lock_guard<std::mutex> guard(lock_);
    for (std::string& line : lines) frameLines_.push_back(std::move(line));
    HandOn();
  }
  keptIndex_[keptCount_] = index;
  keptClock_[keptCount_] = showClock;
  std::copy_n(screen, pc::kScreenBytes, screens_.begin() + ptrdiff_t(keptCount_ * pc::kScreenBytes));
  std::copy_n(dac, kDacBytes, dacs_.begin() + ptrdiff_t(keptCount_ * kDacBytes));
  ++keptCount_;
}

void DigestLines::Tick(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) {
  std::string line = digests::TickLine(tick, samples, count, chipWrites);
  line += '\n';
  std::lock_guard<std::mutex> guard(lock_);
  tickLines_.push_back(std::move(line));
  HandOn();
}

void DigestLines::Finish() {
  std::vector<std::string> lines = DigestKept();
  std::lock_guard<std::mutex> guard(lock_);
  for (std::string& line : lines) frameLines_.push_back(std::move(line));
  HandOn();
  std::string rest;
  for (const std::string& line : frameLines_) rest += line;
  for (const std::string& line : tickLines_) rest += line;
  frameLines_.clear();
  tickLines_.clear();
  if (!rest.empty()) sink_(rest);
}

std::vector<std::string> DigestLines::DigestKept() {
  uint64_t screenDigests[digests::kFnvLanes];
  uint64_t dacDigests[digests::kFnvLanes];
  digests::Fnv1aLanes<pc::kScreenBytes>(screens_.data(), keptCount_, screenDigests);
  digests::Fnv1aLanes<kDacBytes>(dacs_.data(), keptCount_, dacDigests);
  std::vector<std::string> lines;
  for (size_t i = 0; i < keptCount_; ++i) {
    lines.push_back(digests::FrameLineOf(keptIndex_[i], keptClock_[i], screenDigests[i], dacDigests[i]) + "\n");
  }
  keptCount_ = 0;
  return lines;
}

// Frame and tick lines in turn, as far as both are there.
void DigestLines::HandOn() {
  std::string due;
  for (;;) {
    std::deque<std::string>& next = frameDue_ ? frameLines_ : tickLines_;
    if (next.empty()) break;
    due += next.front();
    next.pop_front();
    frameDue_ = !frameDue_;
  }
  if (!due.empty()) sink_(due);
}
