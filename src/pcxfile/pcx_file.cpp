// PCX encoding and decoding for the tools: any 256-colour picture up to 16384 x 16384.
#include "pcxfile/pcx_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pcxfile {

namespace {

// Turns PCX files held in memory into pictures and back. Decoding parses the fixed header, turns
// away anything but run-length encoded data in one 8-bit plane, checks the window and the amount
// of data, and only then allocates and expands the scan lines. Encoding starts from a default
// header, fills in the size fields and packs each row on its own. Decoding and file reading set
// their output argument only on success.
uint16_t Read16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

void Write16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v & 0xFF);
  p[1] = uint8_t(v >> 8);
}

std::string PlaneWord(int planes) { return planes == 1 ? "plane" : "planes"; }
std::string BitWord(int bits) { return bits == 1 ? "bit" : "bits"; }

}  // namespace

PcxFileHeader ParseHeader(std::span<const uint8_t, kHeaderBytes> bytes) {
  const uint8_t* p = bytes.data();
  PcxFileHeader h;
  h.manufacturer = p[0];
  h.version = p[1];
  h.encoding = p[2];
  h.bitsPerPixel = p[3];
  // The window corners are signed: the bytes FF FF give -1, not 65535.
  h.xmin = int16_t(Read16(p + 4));
  h.ymin = int16_t(Read16(p + 6));
  h.xmax = int16_t(Read16(p + 8));
  h.ymax = int16_t(Read16(p + 10));
  h.horizontalDpi = Read16(p + 12);
  h.verticalDpi = Read16(p + 14);
  std::memcpy(h.egaPalette.data(), p + 16, 48);
  h.reserved = p[64];
  h.planes = p[65];
  h.bytesPerLine = Read16(p + 66);
  h.paletteType = Read16(p + 68);
  h.screenWidth = Read16(p + 70);
  h.screenHeight = Read16(p + 72);
  return h;
}

std::array<uint8_t, kHeaderBytes> StoreHeader(const PcxFileHeader& h) {
  // Bytes 74 to 127 belong to no field and keep the zeros set here.
  std::array<uint8_t, kHeaderBytes> bytes{};
  uint8_t* p = bytes.data();
  p[0] = h.manufacturer;
  p[1] = h.version;
  p[2] = h.encoding;
  p[3] = h.bitsPerPixel;
  Write16(p + 4, uint16_t(h.xmin));
  Write16(p + 6, uint16_t(h.ymin));
  Write16(p + 8, uint16_t(h.xmax));
  Write16(p + 10, uint16_t(h.ymax));
  Write16(p + 12, h.horizontalDpi);
  Write16(p + 14, h.verticalDpi);
  std::memcpy(p + 16, h.egaPalette.data(), 48);
  p[64] = h.reserved;
  p[65] = h.planes;
  Write16(p + 66, h.bytesPerLine);
  Write16(p + 68, h.paletteType);
  Write16(p + 70, h.screenWidth);
  Write16(p + 72, h.screenHeight);
  return bytes;
}

// The result can reach 65536 (xmin -32768, xmax 32767), which no 16-bit type holds.
int32_t HeaderWidth(const PcxFileHeader& h) { return int32_t(h.xmax) - int32_t(h.xmin) + 1; }
int32_t HeaderHeight(const PcxFileHeader& h) { return int32_t(h.ymax) - int32_t(h.ymin) + 1; }

std::string DescribeKind(const PcxFileHeader& h) {
  // The bits of all planes count together: 4 planes of 1 bit give 4 bits, and 1L << 4 is 16
  // colours. The range check below also bounds the shift.
  const int bits = h.bitsPerPixel * h.planes;
  std::string colours;
  if (bits >= 1 && bits <= 24) {
    colours = bits == 24 ? "true colour" : std::to_string(1L << bits) + " colours";
  } else {
    colours = "unknown kind";
  }
  return colours + " (" + std::to_string(h.planes) + " " + PlaneWord(h.planes) + " of " +
         std::to_string(h.bitsPerPixel) + " " + BitWord(h.bitsPerPixel) + ")";
}

bool HasPaletteBlock(const PcxFileHeader& h, size_t fileSize, std::span<const uint8_t> file) {
  // The size test must come first: it keeps the subtraction below from wrapping and the marker
  // position behind the header. fileSize must not exceed file.size().
  if (h.version != 5 || fileSize < kHeaderBytes + kPaletteBlockBytes) return false;
  return file[fileSize - kPaletteBlockBytes] == kPaletteMarker;
}

std::string DecodePcx(std::span<const uint8_t> file, Picture* picture) {
  if (file.size() < kHeaderBytes) {
    return "too short for a PCX file (" + std::to_string(file.size()) + " bytes, the header alone has 128)";
  }
  const PcxFileHeader h = ParseHeader(file.first<kHeaderBytes>());
  if (h.manufacturer != 10) return "not a PCX file (the first byte is not 10)";
  if (h.encoding != 1) {
    return "not a run-length encoded PCX file (encoding " + std::to_string(h.encoding) + ")";
  }
  if (h.planes != 1 || h.bitsPerPixel != 8) {
    return "a PCX file with " + DescribeKind(h) + "; only 256-colour pictures (1 plane of 8 bits) are read";
  }
  const int32_t width = HeaderWidth(h);
  const int32_t height = HeaderHeight(h);
  if (width < 1 || height < 1) {
    return "the picture window (" + std::to_string(h.xmin) + ", " + std::to_string(h.ymin) + ") to (" +
           std::to_string(h.xmax) + ", " + std::to_string(h.ymax) + ") is empty";
  }
  if (width > kLargestSide || height > kLargestSide) {
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) +
           ", larger than 16384 x 16384";
  }
  // Longer lines are fine, but with shorter ones the copy of width bytes per row would read past
  // the end of the line buffer.
  if (h.bytesPerLine < width) {
    return "the scan lines hold " + std::to_string(h.bytesPerLine) + " bytes, fewer than the " +
           std::to_string(width) + " pixels of the window";
  }

  const bool hasPalette = HasPaletteBlock(h, file.size(), file);
  // The palette block is cut off from the run data, so a picture that is too short ends with an
  // error instead of taking colours for pixels.
  const size_t dataEnd = hasPalette ? file.size() - kPaletteBlockBytes : file.size();
  const size_t lineBytes = h.bytesPerLine;

  // No pixel is made before the file is known to hold enough data for all of them: two
  // bytes make at most 63 pixels.
  const size_t dataBytes = dataEnd > kHeaderBytes ? dataEnd - kHeaderBytes : 0;
  // An odd last byte makes at most one pixel: 5 bytes give 2 * 63 + 1 = 127. Data that passes can
  // still run out, since a literal byte makes only one pixel, so the loop below checks dataEnd
  // again.
  const uint64_t mostBytes = uint64_t(dataBytes / 2) * 63 + dataBytes % 2;
  if (mostBytes < uint64_t(lineBytes) * uint64_t(height)) {
    return "the image data (" + std::to_string(dataBytes) + " bytes) is too short for " + std::to_string(height) +
           " scan lines of " + std::to_string(lineBytes) + " bytes";
  }

  Picture result;
  result.width = width;
  result.height = height;
  result.pixels.resize(size_t(width) * size_t(height));
  result.hasPalette = hasPalette;
  if (hasPalette) {
    std::memcpy(result.palette.data(), file.data() + file.size() - 768, 768);
  } else {
    for (int i = 0; i < 256; ++i) {
      result.palette[3 * i] = result.palette[3 * i + 1] = result.palette[3 * i + 2] = uint8_t(i);
    }
  }

  // The data is one stream of scan lines; a run is followed across a line end.
  size_t in = kHeaderBytes;
  uint8_t runValue = 0;
  size_t runLeft = 0;
  std::vector<uint8_t> line(lineBytes);
  for (int32_t y = 0; y < height; ++y) {
    size_t x = 0;
    while (x < lineBytes) {
      if (runLeft == 0) {
        if (in >= dataEnd) {
          return "the image data ends in scan line " + std::to_string(y) + " of " + std::to_string(height);
        }
        const uint8_t b = file[in++];
        // From 192 up, the low six bits are a count and the next byte is the value: C5 07 makes
        // five pixels of 7. Smaller bytes are pixels themselves.
        if (b >= 192) {
          if (in >= dataEnd) {
            return "the image data ends in scan line " + std::to_string(y) + " of " + std::to_string(height);
          }
          runLeft = b & 63;
          runValue = file[in++];
          // A count of 0 (byte C0) leaves nothing to copy, so the loop head must look at runLeft
          // again and fetch the next code.
          continue;
        }
        runValue = b;
        runLeft = 1;
      }
      // With lines of 10 bytes, a run of 15 fills one line and leaves runLeft at 5 for the next.
      const size_t n = std::min(runLeft, lineBytes - x);
      std::memset(line.data() + x, runValue, n);
      x += n;
      runLeft -= n;
    }
    std::memcpy(result.pixels.data() + size_t(y) * size_t(width), line.data(), size_t(width));
  }
  *picture = std::move(result);
  return "";
}

std::vector<uint8_t> EncodePcx(const Picture& picture) {
  const int32_t width = picture.width;
  const int32_t height = picture.height;
  // The size limit also keeps the header fields in range: a width of 16384 gives xmax 16383, which
  // fits int16_t.
  if (width < 1 || height < 1 || width > kLargestSide || height > kLargestSide ||
      picture.pixels.size() != size_t(width) * size_t(height)) {
    return {};
  }
  const size_t lineBytes = size_t(width + (width & 1));

  PcxFileHeader h;
  h.xmax = int16_t(width - 1);
  h.ymax = int16_t(height - 1);
  h.horizontalDpi = 72;
  h.verticalDpi = 72;
  h.bytesPerLine = uint16_t(lineBytes);
  const auto header = StoreHeader(h);

  std::vector<uint8_t> out(header.begin(), header.end());
  // Only an estimate: pixels that need a count byte take two bytes each, and the vector then grows
  // by itself.
  out.reserve(out.size() + size_t(width) * size_t(height) + kPaletteBlockBytes);
  // For an odd width the last byte keeps this zero, because the row copy covers only width bytes.
  std::vector<uint8_t> line(lineBytes, 0);
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(line.data(), picture.pixels.data() + size_t(y) * size_t(width), size_t(width));
    size_t x = 0;
    while (x < lineBytes) {
      const uint8_t v = line[x];
      size_t run = 1;
      while (x + run < lineBytes && run < 63 && line[x + run] == v) ++run;
      // A single value from 192 up needs a count of 1, or a decoder would take it for a count: 200
      // becomes C1 C8, while a single 5 is just 05. The limit of 63 keeps the run within the six
      // count bits.
      if (run > 1 || v >= 192) out.push_back(uint8_t(192 | run));
      out.push_back(v);
      x += run;
    }
  }
  out.push_back(kPaletteMarker);
  out.insert(out.end(), picture.palette.begin(), picture.palette.end());
  return out;
}

std::string ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::strerror(errno);
  std::vector<uint8_t> data;
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) data.insert(data.end(), block, block + n);
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno.
  const int error = errno;
  std::fclose(f);
  if (failed) return std::strerror(error);
  *bytes = std::move(data);
  return "";
}

}  // namespace pcxfile
