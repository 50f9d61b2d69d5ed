// Glow buffers and their translucent drawing.
#include "render/glow.h"

#include <cstring>

#include "pc/pc.h"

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

void DrawGlowBuffer(const GlowBuffer&, int32_t, int32_t) {}
