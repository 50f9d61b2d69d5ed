// Digest lines in order, the screens digested side by side.
#include "host_web/digest_lines.h"

#include <algorithm>

#include "pc/pc.h"

namespace {
// Builds the digest text by parking frames in fixed slots and digesting them as a batch when the
// slots are full or the text is asked for. Tick lines wait with the newest parked frame, so the
// batch can be written out in arrival order.
constexpr size_t kDacBytes = 768;
}  // namespace

DigestLines::DigestLines()
    : text_(digests::FileHeader()),
      screens_(digests::kFnvLanes * pc::kScreenBytes),
      dacs_(digests::kFnvLanes * kDacBytes) {}

void DigestLines::Frame(uint64_t index, int32_t showClock, const uint8_t* screen, const uint8_t* dac) {
  if (keptCount_ == kept_.size()) DigestKept();
  Kept& kept = kept_[keptCount_];
  kept.index = index;
  kept.showClock = showClock;
  std::copy_n(screen, pc::kScreenBytes, screens_.begin() + ptrdiff_t(keptCount_ * pc::kScreenBytes));
  std::copy_n(dac, kDacBytes, dacs_.begin() + ptrdiff_t(keptCount_ * kDacBytes));
  ++keptCount_;
}

void DigestLines::Tick(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) {
  // With no frame parked, all earlier lines are already in the text, so the tick line can go
  // straight there.
  std::string& to = keptCount_ > 0 ? kept_[keptCount_ - 1].after : text_;
  to += digests::TickLine(tick, samples, count, chipWrites);
  to += '\n';
}

const std::string& DigestLines::Text() {
  // Flushes a partly filled batch too; frames may still follow, starting again at slot 0.
  DigestKept();
  return text_;
}

void DigestLines::DigestKept() {
  uint64_t screenDigests[digests::kFnvLanes];
  uint64_t dacDigests[digests::kFnvLanes];
  digests::Fnv1aLanes<pc::kScreenBytes>(screens_.data(), keptCount_, screenDigests);
  digests::Fnv1aLanes<kDacBytes>(dacs_.data(), keptCount_, dacDigests);
  for (size_t i = 0; i < keptCount_; ++i) {
    Kept& kept = kept_[i];
    text_ += digests::FrameLineOf(kept.index, kept.showClock, screenDigests[i], dacDigests[i]);
    text_ += '\n';
    text_ += kept.after;
    // The slot is reused, and old tick lines left here would be written again after its next
    // frame.
    kept.after.clear();
  }
  keptCount_ = 0;
}
