// The sound card: the chip at ports 388h/389h with its bus clock and write count, its samples,
// and its work recorded for a host that carries it out elsewhere.
#include "pc/sound_card.h"

#include <algorithm>

#include "opl2/opl2.h"
#include "opl2/registers.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

// Guarded by the chip lock.
opl2::Chip* g_chip = nullptr;
uint64_t g_chipWrites = 0;

// Only rendering uses bus time up, so a host that raises ticks without rendering (a listing
// of register writes) lets the clock run on; it stops far beyond any real period instead of
// overflowing.
constexpr int kLatestChipBusClock = 1 << 30;
void AdvanceChipBus(int& bus) {
  bus = bus >= kLatestChipBusClock - detail::kChipClocksPerAccess ? kLatestChipBusClock
                                                                  : bus + detail::kChipClocksPerAccess;
}

// `count` samples of `chip` into `samples`; nullptr `samples`: rendered all the same (the
// chip's time goes on) and dropped. Without a chip: silence, or nothing at all.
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

// ---- The deferred chip -------------------------------------------------------------------

// Guarded by the chip lock, except `chip`, which only RunChipAccesses uses: it is set before
// the host has anything to carry out and stays until the host has carried out everything.
struct Deferral {
  bool on = false;
  opl2::Chip* chip = nullptr;
  ChipSettle settle;
  std::vector<ChipAccess> record;
  uint8_t address = 0;  // the register latched last, as the chip will have it
  bool timerStarted = false;
  uint8_t idleStatus = 0;
};
Deferral g_deferral;

void RecordChipAccess(ChipAccess::Kind kind, uint8_t value, uint32_t at) {
  if (kind == ChipAccess::kAddress) g_deferral.address = value;
  if (kind == ChipAccess::kData && g_deferral.address == opl2::kTimerControlRegister &&
      opl2::field::StartsATimer(value)) {
    g_deferral.timerStarted = true;
  }
  g_deferral.record.push_back(ChipAccess{kind, value, at});
}

// The status a deferred chip shows now without being asked; false when it must be asked.
bool KnownChipStatus(uint8_t* status) {
  // No timer runs, so no flag can come up: the status stays as it was at the start.
  if (g_deferral.timerStarted) return false;
  *status = g_deferral.idleStatus;
  return true;
}

// Has the host carry out everything recorded (called without the chip lock).
void SettleDeferredChip() {
  ChipSettle settle;
  {
    std::lock_guard<std::mutex> guard(detail::ChipLock());
    settle = g_deferral.settle;
  }
  if (settle) settle();
}

}  // namespace

namespace detail {

std::mutex& ChipLock() {
  static std::mutex lock;
  return lock;
}

int& ChipBusClock() {
  static int clock = 0;
  return clock;
}

void SoundCardWrite(uint16_t port, uint8_t value) {
  std::lock_guard<std::mutex> guard(ChipLock());
  if (g_chip == nullptr) return;
  int& bus = ChipBusClock();
  const bool deferred = g_deferral.on;
  if (port == 0x388) {
    if (deferred) {
      RecordChipAccess(ChipAccess::kAddress, value, 0);
    } else {
      g_chip->WriteAddress(value);
    }
  } else {
    // The access to the data port starts the chip's write cycle for the register latched
    // before.
    if (deferred) {
      RecordChipAccess(ChipAccess::kData, value, uint32_t(bus));
    } else {
      g_chip->WriteDataAtClock(value, bus);
    }
    ++g_chipWrites;
  }
  AdvanceChipBus(bus);
}

uint8_t SoundCardStatus() {
  std::unique_lock<std::mutex> guard(ChipLock());
  if (g_chip == nullptr) return 0xFF;
  int& bus = ChipBusClock();
  if (g_deferral.on) {
    uint8_t status = 0;
    if (KnownChipStatus(&status)) {
      RecordChipAccess(ChipAccess::kStatusRead, 0, uint32_t(bus));
      AdvanceChipBus(bus);
      return status;
    }
    // The chip itself must answer, once it has caught up with everything before.
    guard.unlock();
    SettleDeferredChip();
    guard.lock();
    if (g_chip == nullptr) return 0xFF;
  }
  const uint8_t status = g_chip->ReadStatusAtClock(bus);
  AdvanceChipBus(bus);
  return status;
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

void RenderChip(int16_t* samples, size_t count) {
  std::lock_guard<std::mutex> guard(detail::ChipLock());
  if (g_chip != nullptr && g_deferral.on) {
    for (size_t left = count; left > 0;) {
      const uint32_t n = uint32_t(std::min<size_t>(left, UINT32_MAX));
      RecordChipAccess(ChipAccess::kRender, 0, n);
      left -= n;
    }
  } else {
    GenerateSamples(g_chip, samples, count);
  }
  if (g_chip != nullptr) {
    int& bus = detail::ChipBusClock();
    bus = std::max<int64_t>(0, int64_t(bus) - int64_t(count) * opl2::kMasterClocksPerSample);
  }
}

void DeferChip(ChipSettle settle) {
  std::lock_guard<std::mutex> guard(detail::ChipLock());
  g_deferral.record.clear();
  g_deferral.on = settle != nullptr;
  g_deferral.settle = std::move(settle);
  g_deferral.chip = g_deferral.on ? g_chip : nullptr;
  g_deferral.timerStarted = false;
  // Read at the very start of a period, before the timers count in it: no effect on the chip.
  g_deferral.idleStatus = g_deferral.chip != nullptr ? g_deferral.chip->ReadStatus() : 0;
}

bool ChipDeferred() {
  std::lock_guard<std::mutex> guard(detail::ChipLock());
  return g_deferral.on;
}

void TakeChipAccesses(std::vector<ChipAccess>* into) {
  std::lock_guard<std::mutex> guard(detail::ChipLock());
  if (into->empty()) {
    into->swap(g_deferral.record);  // the record goes on in the room `into` had
  } else {
    into->insert(into->end(), g_deferral.record.begin(), g_deferral.record.end());
  }
  g_deferral.record.clear();
}

void RunChipAccesses(const ChipAccess* accesses, size_t count, int16_t* samples) {
  opl2::Chip* chip = g_deferral.chip;
  for (size_t i = 0; i < count; ++i) {
    const ChipAccess& a = accesses[i];
    switch (a.kind) {
      case ChipAccess::kAddress:
        if (chip != nullptr) chip->WriteAddress(a.value);
        break;
      case ChipAccess::kData:
        if (chip != nullptr) chip->WriteDataAtClock(a.value, int(a.at));
        break;
      case ChipAccess::kStatusRead:
        if (chip != nullptr) (void)chip->ReadStatusAtClock(int(a.at));
        break;
      case ChipAccess::kRender:
        GenerateSamples(chip, samples, a.at);
        if (samples != nullptr) samples += a.at;
        break;
    }
  }
}

}  // namespace pc
