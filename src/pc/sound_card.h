// The machine's sound card as hosts, tools and tests see it: the chip at ports 388h/389h, the
// writes that reached it, its samples, and its work done away from the machine's thread (for
// the capture host). The port accesses themselves come from the show through pc/pc.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace opl2 {
class Chip;
}

namespace pc {

// Attaches a chip at ports 388h/389h (nullptr: none, the ports read FFh).
void AttachOpl(opl2::Chip* chip);
// Writes to the data port (389h) that reached an attached chip, counted from power-on.
uint64_t ChipWriteCount();

// Renders `count` chip samples without advancing the timer (for hosts that raise the timer
// interrupt themselves, like the capture clock). `samples` may be nullptr. While the chip is
// deferred the render is only recorded and `samples` is left alone.
void RenderChip(int16_t* samples, size_t count);

// ---- The sound chip's work elsewhere ---------------------------------------------------
// A host may have the chip's work done away from the machine's thread. While the chip is
// deferred, the machine's port accesses to the attached chip and RenderChip are recorded in
// order, each stamped with its moment on the chip's bus, instead of being carried out; the
// host takes the record (TakeChipAccesses) and carries it out on the chip (RunChipAccesses),
// on one thread at a time, in the order taken. The machine's side goes on as before: the bus
// clock, ChipWriteCount. A status read is answered from the chip's idle status while no timer
// of the chip has been started; after a start, a read first has the host settle (carry out
// everything recorded so far and return when the chip has done it) and then asks the chip.
struct ChipAccess {
  enum Kind : uint8_t { kAddress, kData, kStatusRead, kRender };
  Kind kind;
  uint8_t value;  // the register (kAddress) or the data byte (kData)
  uint32_t at;    // kData, kStatusRead: master clocks into the coming sample period; kRender: samples
};
using ChipSettle = std::function<void()>;
// Starts deferring the attached chip, which must have no timer running (as after power-on or
// Reset); `settle` is called on the machine's thread, without any of the machine's locks.
// nullptr stops deferring: the host must have carried out everything recorded before.
void DeferChip(ChipSettle settle);
bool ChipDeferred();
// Moves what was recorded since the last call to the end of `into`.
void TakeChipAccesses(std::vector<ChipAccess>* into);
// Carries out `count` recorded accesses on the deferred chip; the samples of its renders go
// to `samples`, one after another (nullptr: a silent run).
void RunChipAccesses(const ChipAccess* accesses, size_t count, int16_t* samples);

}  // namespace pc
