// Port bus: routes byte reads and writes to the devices of the virtual PC.
#include <algorithm>

#include "opl2/opl2.h"
#include "pc/machine_state.h"

namespace pc {
namespace {
opl2::Chip* g_chip = nullptr;
uint64_t g_chipWrites = 0;  // guarded by the chip lock

// Only rendering uses bus time up, so a host that raises ticks without rendering (a listing
// of register writes) lets the clock run on; it stops far beyond any real period instead of
// overflowing.
constexpr int kLatestChipBusClock = 1 << 30;
void AdvanceChipBus(int& bus) {
  bus = bus >= kLatestChipBusClock - detail::kChipClocksPerAccess ? kLatestChipBusClock
                                                                  : bus + detail::kChipClocksPerAccess;
}
}  // namespace

namespace detail {
std::mutex& ChipLock() {
  static std::mutex lock;
  return lock;
}
opl2::Chip* AttachedChip() { return g_chip; }
int& ChipBusClock() {
  static int clock = 0;
  return clock;
}
void GenerateSamples(opl2::Chip* chip, int16_t* samples, size_t count) {
  if (samples != nullptr) {
    if (chip != nullptr) {
      chip->Generate(samples, count);
    } else {
      std::fill(samples, samples + count, int16_t(0));
    }
    return;
  }
  if (chip == nullptr) return;
  int16_t scratch[1024];
  for (size_t left = count; left > 0;) {
    const size_t n = std::min<size_t>(left, 1024);
    chip->Generate(scratch, n);
    left -= n;
  }
}
}  // namespace detail

void AttachOpl(opl2::Chip* chip) {
  std::lock_guard<std::mutex> guard(detail::ChipLock());
  g_chip = chip;
  detail::ChipBusClock() = 0;
}

uint64_t ChipWriteCount() {
  std::lock_guard<std::mutex> guard(detail::ChipLock());
  return g_chipWrites;
}

void OutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20:
      if (value == 0x20) detail::PicEndOfInterrupt();
      return;
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      detail::PitWrite(port, value);
      return;
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      detail::DacWrite(port, value);
      return;
    case 0x388:
    case 0x389: {
      std::lock_guard<std::mutex> guard(detail::ChipLock());
      if (g_chip == nullptr) return;
      int& bus = detail::ChipBusClock();
      const bool deferred = detail::ChipDeferredLocked();
      if (port == 0x388) {
        if (deferred) {
          detail::RecordChipAccess(ChipAccess::kAddress, value, 0);
        } else {
          g_chip->WriteAddress(value);
        }
      } else {
        // The access to the data port starts the chip's write cycle for the register
        // latched before.
        if (deferred) {
          detail::RecordChipAccess(ChipAccess::kData, value, uint32_t(bus));
        } else {
          g_chip->WriteDataAtClock(value, bus);
        }
        ++g_chipWrites;
      }
      AdvanceChipBus(bus);
      return;
    }
    default:
      return;
  }
}

uint8_t InPort(uint16_t port) {
  switch (port) {
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
      return detail::PitRead(port);
    case 0x3C7:
    case 0x3C8:
    case 0x3C9:
      return detail::DacRead(port);
    case 0x388: {
      std::unique_lock<std::mutex> guard(detail::ChipLock());
      if (g_chip == nullptr) return 0xFF;
      int& bus = detail::ChipBusClock();
      if (detail::ChipDeferredLocked()) {
        uint8_t status = 0;
        if (detail::KnownChipStatus(&status)) {
          detail::RecordChipAccess(ChipAccess::kStatusRead, 0, uint32_t(bus));
          AdvanceChipBus(bus);
          return status;
        }
        // The chip itself must answer, once it has caught up with everything before.
        guard.unlock();
        detail::SettleDeferredChip();
        guard.lock();
        if (g_chip == nullptr) return 0xFF;
      }
      const uint8_t status = g_chip->ReadStatusAtClock(bus);
      AdvanceChipBus(bus);
      return status;
    }
    default:
      return 0xFF;
  }
}

}  // namespace pc
