// The fire filter: sparks in the fuel row, then heat rising one row and cooling, in place.
#include "pc/pc.h"
#include "render/glow.h"

void FireFilter(GlowBuffer& glow) {
  const int32_t width = glow.width;
  const int32_t height = glow.height;
  // Without a row above the fuel row there is nothing to spark from or rise into.
  if (width < 1 || height < 2) return;
  uint8_t* const pixels = glow.pixels;

  // Sparks: a fuel cell flickers only while the cell above it burns. One random draw per
  // sparking cell, left to right, so the show's random sequence stays the same.
  uint8_t* const fuel = pixels + (height - 1) * width;
  const uint8_t* const aboveFuel = fuel - width;
  for (int32_t c = 0; c < width; ++c) {
    if (aboveFuel[c] != 0) fuel[c] = uint8_t(pc::Random(256));
  }

  // Rise and cool. Rows go top down, so each cell still sees the row below as it was before
  // this step (the fuel row already holds this step's sparks). Row 0, the edge columns and
  // the fuel row are never written.
  for (int32_t r = 1; r <= height - 2; ++r) {
    uint8_t* const row = pixels + r * width;
    const uint8_t* const below = row + width;
    for (int32_t c = 1; c <= width - 2; ++c) {
      const uint32_t sum = uint32_t(row[c]) + below[c - 1] + below[c] + below[c + 1];
      uint32_t v = sum / 4;
      if (v > 0) v -= 1;
      row[c] = uint8_t(v);
    }
  }
}
