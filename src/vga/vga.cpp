// Video mode switching and the DAC colour registers.
#include "vga/vga.h"

#include "pc/pc.h"

void SetVideoMode(uint8_t mode) { pc::SetBiosVideoMode(mode); }

void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc::OutPort(0x3C8, index);
  pc::OutPort(0x3C9, red);
  pc::OutPort(0x3C9, green);
  pc::OutPort(0x3C9, blue);
}

void ReadDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue) {
  pc::OutPort(0x3C7, index);
  red = pc::InPort(0x3C9);
  green = pc::InPort(0x3C9);
  blue = pc::InPort(0x3C9);
}

// The index is sent again for every entry; nothing relies on the DAC's own increment.
void UploadPalette(const uint8_t* palette) {
  for (int index = 0; index < 256; ++index) {
    SetDacEntry(uint8_t(index), palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]);
  }
}

void ReadPalette(uint8_t* palette) {
  for (int index = 0; index < 256; ++index) {
    ReadDacEntry(uint8_t(index), palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]);
  }
}
