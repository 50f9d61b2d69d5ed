// The palette the VGA BIOS loads when it sets mode 13h (6-bit components, entry 0 red
// first), as data: the virtual PC's mode switch loads it into the DAC, and tools that need
// the show's colours read it here without switching the machine's mode.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// 0..15 the EGA colours, 16..31 greys, 32..247 three intensities of three saturations of a
// 24-colour hue cycle, 248..255 black.
const std::array<uint8_t, 768>& BiosDefaultPalette();

}  // namespace pc
