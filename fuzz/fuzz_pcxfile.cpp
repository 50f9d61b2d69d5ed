// Fuzz target: one file through the tools' general PCX reader (pcxtool, gfxbuild sheet). A
// file is either refused with a message or gives a picture of the size its header says;
// that picture written by the encoder reads back the same.
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "pcxfile/pcx_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> file(data, size);
  if (size >= pcxfile::kHeaderBytes) {
    // What pcxtool info prints of any header.
    const pcxfile::PcxFileHeader h = pcxfile::ParseHeader(file.first<pcxfile::kHeaderBytes>());
    (void)pcxfile::DescribeKind(h);
    (void)pcxfile::HasPaletteBlock(h, size, file);
  }
  pcxfile::Picture picture;
  const std::string error = pcxfile::DecodePcx(file, &picture);
  if (!error.empty()) return 0;
  const pcxfile::PcxFileHeader h = pcxfile::ParseHeader(file.first<pcxfile::kHeaderBytes>());
  if (picture.width != pcxfile::HeaderWidth(h) || picture.height != pcxfile::HeaderHeight(h) ||
      picture.width < 1 || picture.height < 1 || picture.width > pcxfile::kLargestSide ||
      picture.height > pcxfile::kLargestSide ||
      picture.pixels.size() != size_t(picture.width) * size_t(picture.height)) {
    fuzz::Broken("a picture of another size than its header's window");
  }
  const std::vector<uint8_t> encoded = pcxfile::EncodePcx(picture);
  pcxfile::Picture back;
  if (encoded.empty() || !pcxfile::DecodePcx(encoded, &back).empty()) fuzz::Broken("an encoded picture does not read");
  if (back.pixels != picture.pixels || back.width != picture.width || back.height != picture.height ||
      !back.hasPalette || (picture.hasPalette && back.palette != picture.palette)) {
    fuzz::Broken("an encoded picture reads back otherwise");
  }
  return 0;
}
