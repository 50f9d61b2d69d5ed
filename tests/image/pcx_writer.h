// A small PCX writer for tests and benchmarks: builds picture files byte by byte, including
// the malformed ones a reader has to survive.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace pcxtest {

// Everything a header can say, and what follows it. `data` is the encoded image data as it
// stands; `palette` (8-bit components) is appended as a 769-byte block when `withPalette`.
struct PcxFile {
  uint8_t manufacturer = 10;
  uint8_t version = 5;
  uint8_t encoding = 1;
  uint8_t bitsPerPixel = 8;
  int16_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  uint8_t planes = 1;
  uint16_t bytesPerLine = 0;
  std::vector<uint8_t> data;
  bool withPalette = true;
  uint8_t paletteMarker = 12;
  std::array<uint8_t, 768> palette{};
};

inline void PutWord(std::vector<uint8_t>& out, size_t at, uint16_t value) {
  out[at] = uint8_t(value & 0xFF);
  out[at + 1] = uint8_t(value >> 8);
}

inline std::vector<uint8_t> HeaderBytes(const PcxFile& f) {
  std::vector<uint8_t> out(128, 0);
  out[0] = f.manufacturer;
  out[1] = f.version;
  out[2] = f.encoding;
  out[3] = f.bitsPerPixel;
  PutWord(out, 4, uint16_t(f.xmin));
  PutWord(out, 6, uint16_t(f.ymin));
  PutWord(out, 8, uint16_t(f.xmax));
  PutWord(out, 10, uint16_t(f.ymax));
  out[65] = f.planes;
  PutWord(out, 66, f.bytesPerLine);
  return out;
}

inline std::vector<uint8_t> FileBytes(const PcxFile& f) {
  std::vector<uint8_t> out = HeaderBytes(f);
  out.resize(128 + f.data.size() + (f.withPalette ? 769 : 0));
  std::copy(f.data.begin(), f.data.end(), out.begin() + 128);
  if (f.withPalette) {
    const auto block = out.begin() + ptrdiff_t(128 + f.data.size());
    *block = f.paletteMarker;
    std::copy(f.palette.begin(), f.palette.end(), block + 1);
  }
  return out;
}

// Run-length encodes one scan line the usual way: runs of up to 63, single bytes of 192 and
// more behind a count of 1.
inline void EncodeLine(const uint8_t* line, size_t length, std::vector<uint8_t>& out) {
  size_t i = 0;
  while (i < length) {
    size_t run = 1;
    while (i + run < length && run < 63 && line[i + run] == line[i]) ++run;
    if (run > 1 || line[i] >= 192) out.push_back(uint8_t(192 + run));
    out.push_back(line[i]);
    i += run;
  }
}

// A well-formed 256-colour version-5 picture of width x height at window (x0, y0), whose pixel
// (x, y) is pixel(x, y); lines are padded to `bytesPerLine` (0: the width) with zeros.
inline PcxFile MakePicture(int width, int height, const std::function<uint8_t(int, int)>& pixel,
                           int x0 = 0, int y0 = 0, int bytesPerLine = 0) {
  PcxFile f;
  f.xmin = int16_t(x0);
  f.ymin = int16_t(y0);
  f.xmax = int16_t(x0 + width - 1);
  f.ymax = int16_t(y0 + height - 1);
  f.bytesPerLine = uint16_t(bytesPerLine > 0 ? bytesPerLine : width);
  std::vector<uint8_t> line(f.bytesPerLine, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) line[size_t(x)] = pixel(x, y);
    EncodeLine(line.data(), line.size(), f.data);
  }
  for (int i = 0; i < 768; ++i) f.palette[size_t(i)] = uint8_t(i * 7 + 3);
  return f;
}

inline void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline void WritePcx(const std::filesystem::path& path, const PcxFile& f) { WriteBytes(path, FileBytes(f)); }

}  // namespace pcxtest
