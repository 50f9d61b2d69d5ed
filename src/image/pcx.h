// The PCX reader: checks a picture file's header and decodes 256-colour run-length data.
// Its header, palette and decode mode live on from one file to the next.
#pragma once

#include <cstdint>
#include <string_view>

#pragma pack(push, 1)
struct PcxHeaderRecord {
  uint8_t manufacturer;
  uint8_t version;
  uint8_t encoding;
  uint8_t bitsPerPixel;
  int16_t xmin;
  int16_t ymin;
  int16_t xmax;
  int16_t ymax;
  uint8_t unused1[53];  // resolution, 16-colour palette, reserved
  uint8_t planes;
  uint16_t bytesPerLine;
  uint8_t unused2[60];  // palette type, screen size, filler
};
#pragma pack(pop)
static_assert(sizeof(PcxHeaderRecord) == 128);

// The header of the file read last.
extern PcxHeaderRecord PcxHeader;

// Reads `fileName` (a DOS path, first 80 characters) into the 65536-byte `target` (320 columns
// a row, every line from column 0, row ymin first; everything else 0) and, for version-5
// 256-colour files, its palette (components 0..63) into `palette`, also to the DAC when
// `uploadFlag` is 1. Any problem ends the program with a German message.
void LoadPcx(uint8_t* target, uint8_t* palette, std::string_view fileName, uint8_t uploadFlag);

// Puts the reader back to its state at program start (tests, tools): header and palette all
// zero, decode mode 0.
void ResetPcxReader();
