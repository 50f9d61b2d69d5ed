// The shared 256-colour palette, its fire ramp and the nearest-colour search.
#pragma once

#include <cstdint>

// 256 entries of red, green, blue (0..63), entry k at byte 3k.
extern uint8_t MasterPalette[768];
// The faded palette of the current frame.
extern uint8_t WorkPalette[768];

// The closest entry among 1..254 by the sum of absolute differences, ties to the lowest.
uint8_t NearestColour(uint8_t red, uint8_t green, uint8_t blue);
// Entries 128..255: black, red, yellow, white in steps of 2.
void BuildFireRamp();
