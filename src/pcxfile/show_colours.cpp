// The show's usable colours, from the VGA default palette.
#include "pcxfile/show_colours.h"

#include <cstring>

namespace pcxfile {

std::array<uint8_t, 768> ShowFilePalette(const std::array<uint8_t, 768>& vgaDefault) {
  std::array<uint8_t, 768> palette;
  // Input must be 0..63: the top two bits refill the low ones, so 32 becomes 130 and 63 becomes
  // 255.
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = Expand6To8(vgaDefault[i]);
  palette[3 * kTransparentIndex] = 255;
  palette[3 * kTransparentIndex + 1] = 0;
  palette[3 * kTransparentIndex + 2] = 255;
  return palette;
}

bool IsCanonicalShowColour(const std::array<uint8_t, 768>& palette, int index) {
  if (index < kFirstShowColour || index > kLastShowColour) return false;
  // The search starts at 1, so sharing a colour with entry 0 does not disqualify an index.
  for (int k = kFirstShowColour; k < index; ++k) {
    if (std::memcmp(&palette[3 * k], &palette[3 * index], 3) == 0) return false;
  }
  return true;
}

uint8_t NearestShowColour(const std::array<uint8_t, 768>& filePalette, uint8_t red, uint8_t green, uint8_t blue) {
  int best = kFirstShowColour;
  int bestDistance = 1 << 30;
  for (int k = kFirstShowColour; k <= kLastShowColour; ++k) {
    const int dr = int(filePalette[3 * k]) - red;
    const int dg = int(filePalette[3 * k + 1]) - green;
    const int db = int(filePalette[3 * k + 2]) - blue;
    const int d = dr * dr + dg * dg + db * db;
    // Strictly smaller, so a later duplicate never displaces its earlier twin and the result is
    // canonical. The largest distance, 3 * 255 * 255 = 195075, stays below the starting value.
    if (d < bestDistance) {
      bestDistance = d;
      best = k;
    }
  }
  return uint8_t(best);
}

}  // namespace pcxfile
