// The shared 256-colour palette, its fire ramp and the nearest-colour search that every
// picture colour and every blend-table entry goes through.
#include "render/palette.h"

#include <cstdlib>

uint8_t MasterPalette[768];
uint8_t WorkPalette[768];

// A linear city-block search over entries 1..254: 0 is the sprites' transparent colour and
// 255 the top of the fire ramp, so neither may ever be chosen. Only a strictly smaller
// distance replaces the best, which gives ties to the lowest index.
uint8_t NearestColour(uint8_t red, uint8_t green, uint8_t blue) {
  int32_t bestDistance = 768;  // above the largest possible distance, 3 * 255
  uint8_t best = 1;
  for (int k = 1; k <= 254; ++k) {
    const uint8_t* entry = &MasterPalette[3 * k];
    const int32_t distance = std::abs(int32_t(red) - int32_t(entry[0])) +
                             std::abs(int32_t(green) - int32_t(entry[1])) +
                             std::abs(int32_t(blue) - int32_t(entry[2]));
    if (distance < bestDistance) {
      bestDistance = distance;
      best = uint8_t(k);
      if (distance == 0) break;  // nothing later can be strictly nearer
    }
  }
  return best;
}

// Four runs of 32 entries from 128 on: red rises, then green, then blue, then all white.
// The rising component climbs 0, 2, ..., 62; the next run starts from 63.
void BuildFireRamp() {
  for (int i = 0; i < 32; ++i) {
    const uint8_t rising = uint8_t(2 * i);
    uint8_t* toRed = &MasterPalette[3 * (128 + i)];     // black to red
    uint8_t* toYellow = &MasterPalette[3 * (160 + i)];  // red to yellow
    uint8_t* toWhite = &MasterPalette[3 * (192 + i)];   // yellow to white
    uint8_t* white = &MasterPalette[3 * (224 + i)];
    toRed[0] = rising, toRed[1] = 0, toRed[2] = 0;
    toYellow[0] = 63, toYellow[1] = rising, toYellow[2] = 0;
    toWhite[0] = 63, toWhite[1] = 63, toWhite[2] = rising;
    white[0] = 63, white[1] = 63, white[2] = 63;
  }
}
