// PNG reading and writing through libpng for the picture tools.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace pcxfile {

// The largest picture side read from a PNG file.
constexpr uint32_t kLargestPngSide = 16384;

struct RgbaImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, row-major, not premultiplied
};

// Reads any PNG (grey, palette, RGB, with or without alpha, 1 to 16 bits) as 8-bit RGBA,
// without gamma conversion. A picture with a side above kLargestPngSide is refused before
// its pixels are allocated. Returns "" or the reason.
std::string ReadPng(const std::string& path, RgbaImage* image);
// The same from an open stream, read from where it stands (the caller closes it).
std::string ReadPng(std::FILE* in, RgbaImage* image);

// Writes an 8-bit palette PNG of colour indices into a stream (the caller flushes and
// closes it); `transparentIndex` (0..255, or -1 for none) is marked fully transparent.
// Returns "" or the reason.
std::string WriteIndexedPng(std::FILE* out, int32_t width, int32_t height, const std::vector<uint8_t>& indices,
                            const std::array<uint8_t, 768>& palette, int transparentIndex);
std::string WriteRgbaPng(std::FILE* out, const RgbaImage& image);

// The same straight into a file of that name, for tests and fixtures (the tools write their
// outputs through cli/output_file.h).
std::string WriteIndexedPng(const std::string& path, int32_t width, int32_t height,
                            const std::vector<uint8_t>& indices, const std::array<uint8_t, 768>& palette,
                            int transparentIndex);
std::string WriteRgbaPng(const std::string& path, const RgbaImage& image);

}  // namespace pcxfile
