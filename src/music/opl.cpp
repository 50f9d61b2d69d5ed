// OPL2 register access and detection: the only code that touches ports 388h and 389h.
#include "music/opl.h"

#include "pc/pc.h"

uint8_t OplPresent = 0;

namespace {

constexpr uint16_t kIndexPort = 0x388;  // register index on write, status on read
constexpr uint16_t kDataPort = 0x389;

OplWriteObserver g_observer;

// The chip needs time between accesses; it is counted in status reads, not in time.
void WaitStatusReads(int count) {
  for (int i = 0; i < count; ++i) (void)pc::InPort(kIndexPort);
}

}  // namespace

void SetOplWriteObserver(OplWriteObserver observer) { g_observer = std::move(observer); }

void WriteOpl(uint8_t reg, uint8_t value) {
  pc::OutPort(kIndexPort, reg);
  WaitStatusReads(6);
  pc::OutPort(kDataPort, value);
  WaitStatusReads(22);
  if (g_observer) g_observer(reg, value);
}

void DetectAndResetOpl() {
  // Timer 1 preset 1, not started: a present, idle chip then shows no timer flag.
  pc::OutPort(kIndexPort, 0x02);
  pc::OutPort(kDataPort, 0x01);
  if (g_observer) g_observer(0x02, 0x01);
  if ((pc::InPort(kIndexPort) & 0x40) != 0) return;
  OplPresent = 1;
  for (int reg = 0x01; reg <= 0xFF; ++reg) {
    // Operator levels 40h-5Fh go to full attenuation, everything else to 0 (key off included).
    WriteOpl(uint8_t(reg), (reg & 0xE0) == 0x40 ? 0x3F : 0x00);
  }
  WriteOpl(0x01, 0x20);  // waveform selection on
}
