// Glow buffers: their creation and their translucent drawing over the frame through the
// blend table.
#include "render/glow.h"

#include <algorithm>
#include <cstring>

#include "pc/pc.h"
#include "render/blend.h"
#include "render/frame.h"

GlowBuffer GlowSmall;
GlowBuffer GlowMedium;
GlowBuffer GlowScreen;

void CreateGlowBuffer(GlowBuffer& glow, int32_t width, int32_t height) {
  glow.width = width;
  glow.height = height;
  const uint16_t bytes = uint16_t(uint32_t(width) * uint32_t(height));
  glow.pixels = static_cast<uint8_t*>(pc::Allocate(bytes));
  std::memset(glow.pixels, 0, bytes);
}

void DrawGlowBuffer(const GlowBuffer& glow, int32_t x, int32_t y) {
  if (glow.width <= 0) return;
  // The visible columns, worked out once; 64-bit so that far-off positions cannot overflow.
  const int64_t firstColumn = std::clamp<int64_t>(-int64_t(x), 0, glow.width);
  const int64_t endColumn = std::clamp<int64_t>(int64_t(kScreenWidth) - x, 0, glow.width);
  // The fuel row (the last) is never drawn.
  for (int32_t i = 0; i < glow.height - 1; ++i) {
    const int64_t screenRow = int64_t(y) + i;
    if (screenRow < 0 || screenRow >= kScreenHeight) continue;
    const uint8_t* const source = glow.pixels + i * glow.width;
    uint8_t* const target = FrameBuffer + screenRow * kScreenWidth;
    for (int64_t j = firstColumn; j < endColumn; ++j) {
      uint8_t& pixel = target[x + j];
      // Intensities 2k and 2k + 1 share one of the table's 128 levels.
      pixel = BlendTable[source[j] / 2][pixel];
    }
  }
}
