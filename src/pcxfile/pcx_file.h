// Reading and writing 256-colour PCX pictures of any size up to 16384 x 16384, for the tools
// that build and convert the show's pictures (the show itself reads them with its own reader).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pcxfile {

constexpr int32_t kLargestSide = 16384;
constexpr size_t kHeaderBytes = 128;
// The marker byte 12 and 256 entries of 8-bit red, green, blue at the end of the file.
constexpr size_t kPaletteBlockBytes = 769;
constexpr uint8_t kPaletteMarker = 12;

// The 128-byte file header, field by field (16-bit fields little-endian in the file).
struct PcxFileHeader {
  uint8_t manufacturer = 10;
  uint8_t version = 5;
  uint8_t encoding = 1;
  uint8_t bitsPerPixel = 8;
  int16_t xmin = 0;
  int16_t ymin = 0;
  int16_t xmax = 0;
  int16_t ymax = 0;
  uint16_t horizontalDpi = 0;
  uint16_t verticalDpi = 0;
  std::array<uint8_t, 48> egaPalette{};
  uint8_t reserved = 0;
  uint8_t planes = 1;
  uint16_t bytesPerLine = 0;
  uint16_t paletteType = 1;
  uint16_t screenWidth = 0;
  uint16_t screenHeight = 0;
};

PcxFileHeader ParseHeader(std::span<const uint8_t, kHeaderBytes> bytes);
std::array<uint8_t, kHeaderBytes> StoreHeader(const PcxFileHeader& header);

// Window size from the header (xmax - xmin + 1, ymax - ymin + 1), which may be 0 or negative
// for broken files.
int32_t HeaderWidth(const PcxFileHeader& header);
int32_t HeaderHeight(const PcxFileHeader& header);
// "256 colours (1 plane of 8 bits)", "16 colours (4 planes of 1 bit)", ...
std::string DescribeKind(const PcxFileHeader& header);
// Whether the file ends in a 256-colour palette block (version 5, marker byte in place).
bool HasPaletteBlock(const PcxFileHeader& header, size_t fileSize, std::span<const uint8_t> file);

struct Picture {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;         // width * height colour indices, row-major
  std::array<uint8_t, 768> palette{};  // 256 entries of 8-bit red, green, blue
  bool hasPalette = false;             // false: the file had no palette block
};

// Decodes a whole 256-colour file held in memory. Runs may cross the end of a scan line (some
// writers do that); pad bytes beyond the window are dropped. A file without palette block
// gets a grey ramp and hasPalette false. Returns "" or a message saying what is wrong.
std::string DecodePcx(std::span<const uint8_t> file, Picture* picture);

// Encodes version 5, run-length encoded (runs never cross a scan line, lines padded to an
// even length), window (0, 0) to (width - 1, height - 1), with the 256-colour palette block.
// Gives an empty result for a size outside 1..16384 or a pixel count that does not match.
std::vector<uint8_t> EncodePcx(const Picture& picture);

// The largest file the tools read: the header, a 16384 x 16384 picture with every pixel
// escaped (two bytes each) and the palette block.
constexpr uint64_t kLargestFileBytes = kHeaderBytes + 2ull * kLargestSide * kLargestSide + kPaletteBlockBytes;

// Reads a file whole, for tests and fixtures (the tools read theirs through cli/input_file.h).
// Returns "" or the system's reason.
std::string ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

}  // namespace pcxfile
