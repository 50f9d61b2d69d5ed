// The sound chip's work recorded for a host that carries it out elsewhere.
#include "opl2/opl2.h"
#include "opl2/registers.h"
#include "pc/machine_state.h"

namespace pc {
namespace {

// Guarded by the chip lock, except `chip`, which only RunChipAccesses uses: it is set before
// the host has anything to carry out and stays until the host has carried out everything.
struct Deferral {
  bool on = false;
  opl2::Chip* chip = nullptr;
  ChipSettle settle;
  std::vector<ChipAccess> record;
  uint8_t address = 0;      // the register latched last, as the chip will have it
  bool timerStarted = false;
  uint8_t idleStatus = 0;
};
Deferral g_deferral;

}  // namespace

namespace detail {

bool ChipDeferredLocked() { return g_deferral.on; }

void RecordChipAccess(ChipAccess::Kind kind, uint8_t value, uint32_t at) {
  if (kind == ChipAccess::kAddress) g_deferral.address = value;
  if (kind == ChipAccess::kData && g_deferral.address == opl2::kTimerControlRegister &&
      opl2::field::StartsATimer(value)) {
    g_deferral.timerStarted = true;
  }
  g_deferral.record.push_back(ChipAccess{kind, value, at});
}

bool KnownChipStatus(uint8_t* status) {
  // No timer runs, so no flag can come up: the status stays as it was at the start.
  if (g_deferral.timerStarted) return false;
  *status = g_deferral.idleStatus;
  return true;
}

void SettleDeferredChip() {
  ChipSettle settle;
  {
    std::lock_guard<std::mutex> guard(ChipLock());
    settle = g_deferral.settle;
  }
  if (settle) settle();
}

}  // namespace detail

void DeferChip(ChipSettle settle) {
  std::lock_guard<std::mutex> guard(detail::ChipLock());
  g_deferral.record.clear();
  g_deferral.on = settle != nullptr;
  g_deferral.settle = std::move(settle);
  g_deferral.chip = g_deferral.on ? detail::AttachedChip() : nullptr;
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
        detail::GenerateSamples(chip, samples, a.at);
        if (samples != nullptr) samples += a.at;
        break;
    }
  }
}

}  // namespace pc
