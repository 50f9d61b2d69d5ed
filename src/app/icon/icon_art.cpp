// Squaring and scaling the icon picture.
#include "icon/icon_art.h"

#include <algorithm>

// Crops a picture of colour indices to the bounding box of its opaque pixels and pads that to a
// square, which ScaleIconArt can then resample to another size; with nothing to work on, both
// return an IconArt of size 0.
IconArt SquareIconArt(int width, int height, const std::vector<uint8_t>& pixels,
                      const std::array<uint8_t, 768>& palette, int transparent) {
  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (pixels[size_t(y) * size_t(width) + size_t(x)] == transparent) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  IconArt art;
  if (right < 0) return art;
  const int w = right - left + 1, h = bottom - top + 1;
  art.size = std::max(w, h);
  art.argb.assign(size_t(art.size) * size_t(art.size), 0);
  // The halves round down: a 5 x 8 box gives size 8 and offsetX 1, so the odd column ends up on
  // the right.
  const int offsetX = (art.size - w) / 2, offsetY = (art.size - h) / 2;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t index = pixels[size_t(top + y) * size_t(width) + size_t(left + x)];
      if (index == transparent) continue;
      const uint8_t* rgb = &palette[size_t(index) * 3];
      art.argb[size_t(offsetY + y) * size_t(art.size) + size_t(offsetX + x)] =
          0xFF000000u | uint32_t(rgb[0]) << 16 | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]);
    }
  }
  return art;
}

IconArt ScaleIconArt(const IconArt& art, int size) {
  IconArt scaled;
  if (art.size <= 0 || size <= 0) return scaled;
  scaled.size = size;
  scaled.argb.resize(size_t(size) * size_t(size));
  // Samples at pixel centres: from 100 to 16, i = 0 reads 100 / 32 = 3 and i = 15 reads 3100 / 32
  // = 96, so the index stays below art.size.
  auto source = [&](int i) { return int((int64_t(2 * i + 1) * art.size) / (2 * int64_t(size))); };
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      scaled.argb[size_t(y) * size_t(size) + size_t(x)] = art.argb[size_t(source(y)) * size_t(art.size) + size_t(source(x))];
    }
  }
  return scaled;
}
