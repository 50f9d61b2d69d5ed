// Glow buffers: intensity images blended over the frame, animated by the fire filter.
#pragma once

#include <cstdint>

struct GlowBuffer {
  int32_t width = 0;
  int32_t height = 0;
  uint8_t* pixels = nullptr;  // width * height intensities, row-major; last row = fuel row
};

extern GlowBuffer GlowSmall;   // 7 x 20, the walker's flame
extern GlowBuffer GlowMedium;  // 26 x 60, the fire on the hill
extern GlowBuffer GlowScreen;  // 320 x 200, the burst and the finale

void CreateGlowBuffer(GlowBuffer& glow, int32_t width, int32_t height);
// Blends every row but the fuel row over the FrameBuffer at (x, y), clipped.
void DrawGlowBuffer(const GlowBuffer& glow, int32_t x, int32_t y);
// One step of sparks, then rise and cool in place.
void FireFilter(GlowBuffer& glow);
