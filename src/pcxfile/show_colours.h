// The colours the show's pictures are drawn with: entries 1..127 of the VGA default palette,
// the ones that keep their place when the upper half of the palette becomes the fire ramp.
#pragma once

#include <array>
#include <cstdint>

namespace pcxfile {

constexpr uint8_t kTransparentIndex = 255;
constexpr int kFirstShowColour = 1;
constexpr int kLastShowColour = 127;

// Widens a 6-bit DAC value so that shifting it right by 2 gives the same value back.
constexpr uint8_t Expand6To8(uint8_t v) { return uint8_t((v << 2) | (v >> 4)); }

// The palette block of the show's picture files: the VGA default palette (pc/default_palette.h)
// widened to 8 bits,
// entry 255 (transparent) a loud magenta that other programs show plainly.
std::array<uint8_t, 768> ShowFilePalette(const std::array<uint8_t, 768>& vgaDefault);

// A show colour that is the lowest entry of 1..127 with its colour: the index a picture
// colour of that value is mapped to at load time, so it survives a trip through RGB.
bool IsCanonicalShowColour(const std::array<uint8_t, 768>& palette, int index);

// The closest canonical show colour (1..127) to an 8-bit colour, by squared distance
// against the widened palette entries, ties to the lowest index.
uint8_t NearestShowColour(const std::array<uint8_t, 768>& filePalette, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace pcxfile
