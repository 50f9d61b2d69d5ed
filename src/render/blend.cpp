// The blend table: for every glow level and every colour underneath, the palette entry that
// best shows that colour tinted towards the level's fire colour.
#include "render/blend.h"

#include <cmath>

#include "render/angles.h"
#include "render/palette.h"

uint8_t BlendTable[128][256];

void BuildBlendTable() {
  for (int32_t level = 0; level < 128; ++level) {
    // With the show's degree factor level 127 stops at 1.566 rather than a quarter turn;
    // the table must carry exactly those weights.
    const double theta = double(level) / 127.0 * 90.0 * kRadiansPerDegree;
    const double tintWeight = std::sin(theta);
    const double underWeight = 1.0 - tintWeight;
    const uint8_t* tint = &MasterPalette[3 * (128 + level)];
    for (int32_t under = 0; under < 256; ++under) {
      const uint8_t* colour = &MasterPalette[3 * under];
      uint8_t blended[3];
      for (int k = 0; k < 3; ++k) {
        blended[k] = uint8_t(std::round(colour[k] * underWeight + tint[k] * tintWeight));
      }
      BlendTable[level][under] = NearestColour(blended[0], blended[1], blended[2]);
    }
  }
}
