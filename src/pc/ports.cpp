// Port bus: routes byte reads and writes to the devices of the virtual PC.
#include "pc/machine_state.h"

namespace pc {

void OutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20:
      // BiosTimerHandler in timer.cpp acknowledges with exactly this byte; any other value written
      // to port 20h is dropped and leaves the end-of-interrupt count as it was.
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
    case 0x389:
      detail::SoundCardWrite(port, value);
      return;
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
    case 0x388:
      // The read has an effect of its own: with a chip attached it moves the chip's bus clock on.
      return detail::SoundCardStatus();
    default:
      return 0xFF;
  }
}

}  // namespace pc
