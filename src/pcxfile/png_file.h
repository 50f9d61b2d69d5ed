// PNG reading and writing through libpng for the picture tools.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pcxfile {

struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, row-major, not premultiplied
};

// Reads any PNG (grey, palette, RGB, with or without alpha, 1 to 16 bits) as 8-bit RGBA,
// without gamma conversion. Returns "" or a message.
std::string ReadPng(const std::string& path, RgbaImage* image);

// Writes an 8-bit palette PNG of colour indices; `transparentIndex` (0..255, or -1 for none)
// is marked fully transparent.
std::string WriteIndexedPng(const std::string& path, int32_t width, int32_t height,
                            const std::vector<uint8_t>& indices, const std::array<uint8_t, 768>& palette,
                            int transparentIndex);

std::string WriteRgbaPng(const std::string& path, const RgbaImage& image);

}  // namespace pcxfile
