// Digest lines in order, the screens digested side by side.
#include "host_web/digest_lines.h"

#include <algorithm>

#include "pc/pc.h"

namespace {
constexpr size_t kDacBytes = 768;
}  // namespace

DigestLines::DigestLines() : text_(digests::FileHeader()) {
  for (Kept& kept : kept_) {
    kept.screen.resize(pc::kScreenBytes);
    kept.dac.resize(kDacBytes);
  }
}

void DigestLines::Frame(uint64_t index, int32_t showClock, const uint8_t* screen, const uint8_t* dac) {
  if (keptCount_ == kept_.size()) DigestKept();
  Kept& kept = kept_[keptCount_++];
  kept.index = index;
  kept.showClock = showClock;
  std::copy_n(screen, pc::kScreenBytes, kept.screen.begin());
  std::copy_n(dac, kDacBytes, kept.dac.begin());
}

void DigestLines::Tick(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) {
  std::string& to = keptCount_ > 0 ? kept_[keptCount_ - 1].after : text_;
  to += digests::TickLine(tick, samples, count, chipWrites);
  to += '\n';
}

const std::string& DigestLines::Text() {
  DigestKept();
  return text_;
}

void DigestLines::DigestKept() {
  const uint8_t* screens[digests::kFnvLanes];
  const uint8_t* dacs[digests::kFnvLanes];
  for (size_t i = 0; i < keptCount_; ++i) {
    screens[i] = kept_[i].screen.data();
    dacs[i] = kept_[i].dac.data();
  }
  uint64_t screenDigests[digests::kFnvLanes];
  uint64_t dacDigests[digests::kFnvLanes];
  digests::Fnv1aLanes(screens, keptCount_, pc::kScreenBytes, screenDigests);
  digests::Fnv1aLanes(dacs, keptCount_, kDacBytes, dacDigests);
  for (size_t i = 0; i < keptCount_; ++i) {
    Kept& kept = kept_[i];
    text_ += digests::FrameLineOf(kept.index, kept.showClock, screenDigests[i], dacDigests[i]);
    text_ += '\n';
    text_ += kept.after;
    kept.after.clear();
  }
  keptCount_ = 0;
}
