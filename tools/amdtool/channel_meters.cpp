// The level meters' chips, one per channel.
#include "channel_meters.h"

#include <algorithm>
#include <cstdlib>

namespace amdtool {
namespace {

// An operator's output at full level is 13 bits; an additive channel adds two of them.
constexpr float kFullScale = 4096.0f;
// A register write as the player makes it takes the chip's bus for the address, six status
// reads, the data and 22 status reads, each access 4 master clocks long; the data cycle
// starts after the first seven. The meters' chips take each write at that moment, as the
// heard chip does, so that a key-off and the key-on after it are a few samples apart there too.
constexpr int kAccessClocks = 4;
constexpr int kWriteClocks = 30 * kAccessClocks;
constexpr int kDataCycleClock = 7 * kAccessClocks;

// The operator places (see opl2::Chip::SetHeardSlots) of channel c: its modulator at
// (c mod 3) + 6 (c div 3), its carrier three above. In rhythm mode these are the drums that
// take the channel's place.
uint32_t ChannelPlaces(int c) {
  const int modulator = c % 3 + 6 * (c / 3);
  return 1u << modulator | 1u << (modulator + 3);
}

}  // namespace

ChannelMeters::ChannelMeters() {
  for (int c = 0; c < kChannels; ++c) {
    chips_[c] = std::make_unique<opl2::Chip>();
    chips_[c]->SetHeardSlots(ChannelPlaces(c));
    chips_[c]->SetLinearOutput(true);
  }
  buffer_.resize(1024);
}

void ChannelMeters::Write(uint64_t sample, uint8_t reg, uint8_t value) { pending_.push_back({sample, reg, value}); }

void ChannelMeters::Run(size_t count) {
  while (count > 0) {
    const size_t n = std::min(count, buffer_.size());
    for (int c = 0; c < kChannels; ++c) {
      chips_[c]->Generate(buffer_.data(), n);
      int32_t peak = 0;
      for (size_t i = 0; i < n; ++i) peak = std::max(peak, int32_t(std::abs(int32_t(buffer_[i]))));
      int32_t seen = peaks_[c].load(std::memory_order_relaxed);
      while (peak > seen && !peaks_[c].compare_exchange_weak(seen, peak, std::memory_order_relaxed)) {
      }
    }
    made_ += n;
    count -= n;
    bus_ = int(std::max<int64_t>(0, int64_t(bus_) - int64_t(n) * opl2::kMasterClocksPerSample));
  }
}

void ChannelMeters::Follow(uint64_t samples) {
  size_t next = 0;
  for (; next < pending_.size() && pending_[next].sample <= samples; ++next) {
    const Pending& w = pending_[next];
    if (w.sample > made_) Run(size_t(w.sample - made_));
    for (auto& chip : chips_) {
      chip->WriteAddress(w.reg);
      chip->WriteDataAtClock(w.value, bus_ + kDataCycleClock);
    }
    bus_ += kWriteClocks;
  }
  pending_.erase(pending_.begin(), pending_.begin() + std::ptrdiff_t(next));
  if (samples > made_) Run(size_t(samples - made_));
}

std::array<float, ChannelMeters::kChannels> ChannelMeters::TakePeaks() {
  std::array<float, kChannels> out{};
  for (int c = 0; c < kChannels; ++c) out[c] = float(peaks_[c].exchange(0, std::memory_order_relaxed)) / kFullScale;
  return out;
}

}  // namespace amdtool
