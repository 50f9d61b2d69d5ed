// Video mode switching and the DAC colour registers (ports 3C7h, 3C8h, 3C9h).
#pragma once

#include <cstdint>

void SetVideoMode(uint8_t mode);
void SetDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void ReadDacEntry(uint8_t index, uint8_t& red, uint8_t& green, uint8_t& blue);
// 768 bytes, entry 0 first; bytes pass unchanged (the DAC keeps the low six bits).
void UploadPalette(const uint8_t* palette);
void ReadPalette(uint8_t* palette);
