// The PCX reader: checks a picture file's header and decodes 256-colour run-length data.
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

// Reads `fileName` (a DOS path) into the 65536-byte `target` (320 columns a row) and, for
// version-5 256-colour files, its palette (components 0..63) into `palette`. Any problem
// ends the program with a German message.
void LoadPcx(uint8_t* target, uint8_t* palette, std::string_view fileName, uint8_t uploadFlag);
