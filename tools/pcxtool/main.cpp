// pcxtool: shows the header of a 256-colour PCX file, converts it to PNG, and makes a show
// picture from a PNG, so that anyone can look at the show's pictures or replace them.
#include <cstdio>
#include <cstring>
#include <set>
#include <unordered_map>
#include <string>
#include <vector>

#include "pc/default_palette.h"
#include "pcxfile/pcx_file.h"
#include "pcxfile/png_file.h"
#include "pcxfile/show_colours.h"
#include "render/palette.h"

namespace {

const char* const kUsage =
    "usage: pcxtool info FILE.PCX\n"
    "       pcxtool topng FILE.PCX OUT.png [--opaque]\n"
    "       pcxtool frompng IN.png OUT.PCX [--transparent RRGGBB]\n"
    "\n"
    "info     prints the header fields, the picture window, whether the file has a\n"
    "         256-colour palette block, and how the show would see its colours.\n"
    "topng    writes the picture as a palette PNG; colour 255 is transparent, as the\n"
    "         show reads it, unless --opaque is given.\n"
    "frompng  makes a picture for the show: every colour becomes the nearest of the 127\n"
    "         colours that stay what they are in the show (entries 1..127 of the VGA\n"
    "         default palette); pixels with alpha below 128, and with --transparent those\n"
    "         of the colour RRGGBB (hexadecimal), become the transparent colour 255. The\n"
    "         file is version 5, run-length encoded, with a 256-colour palette block.\n"
    "\n"
    "Any 256-colour PCX file (1 plane of 8 bits) up to 16384 x 16384 is read, also files\n"
    "of other programs; other kinds are refused. The show itself takes sprites of at most\n"
    "320 x 200 (the background exactly 320 x 200) and always leaves the last column of a\n"
    "sprite transparent.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "pcxtool: %s\n", message.c_str());
  return 1;
}

std::string LoadPicture(const std::string& path, pcxfile::Picture* picture) {
  std::vector<uint8_t> bytes;
  std::string error = pcxfile::ReadWholeFile(path, &bytes);
  if (error.empty()) error = pcxfile::DecodePcx(bytes, picture);
  if (!error.empty() && error.rfind("cannot", 0) != 0) error = path + ": " + error;
  return error;
}

int Info(const std::string& path) {
  std::vector<uint8_t> bytes;
  const std::string error = pcxfile::ReadWholeFile(path, &bytes);
  if (!error.empty()) return Fail(error);
  std::printf("file:            %s (%zu bytes)\n", path.c_str(), bytes.size());
  if (bytes.size() < pcxfile::kHeaderBytes) return Fail(path + ": too short for a PCX file");
  const pcxfile::PcxFileHeader h = pcxfile::ParseHeader(std::span<const uint8_t, 128>(bytes.data(), 128));
  std::printf("manufacturer:    %d%s\n", h.manufacturer, h.manufacturer == 10 ? " (PCX)" : " (not PCX)");
  std::printf("version:         %d\n", h.version);
  std::printf("encoding:        %d%s\n", h.encoding, h.encoding == 1 ? " (run-length)" : "");
  std::printf("bits per pixel:  %d\n", h.bitsPerPixel);
  std::printf("planes:          %d\n", h.planes);
  std::printf("kind:            %s\n", pcxfile::DescribeKind(h).c_str());
  std::printf("window:          (%d, %d) to (%d, %d), %d x %d\n", h.xmin, h.ymin, h.xmax, h.ymax,
              pcxfile::HeaderWidth(h), pcxfile::HeaderHeight(h));
  std::printf("bytes per line:  %u\n", h.bytesPerLine);
  std::printf("resolution:      %u x %u dpi\n", h.horizontalDpi, h.verticalDpi);
  std::printf("palette type:    %u\n", h.paletteType);
  std::printf("screen size:     %u x %u\n", h.screenWidth, h.screenHeight);
  const bool block = pcxfile::HasPaletteBlock(h, bytes.size(), bytes);
  std::printf("palette block:   %s\n", block ? "present (256 colours at the end of the file)" : "none");
  if (h.manufacturer != 10) return Fail(path + " is not a PCX file");

  pcxfile::Picture picture;
  const std::string decodeError = pcxfile::DecodePcx(bytes, &picture);
  if (!decodeError.empty()) return Fail(path + ": " + decodeError);

  // What the show makes of the colours: each file colour becomes the nearest entry of the
  // VGA default palette among 1..254; entries 128..254 then turn into fire colours.
  std::memcpy(MasterPalette, pc::BiosDefaultPalette().data(), 768);
  size_t counts[256] = {};
  for (uint8_t v : picture.pixels) ++counts[v];
  int used = 0;
  size_t transparent = counts[pcxfile::kTransparentIndex], fire = 0;
  std::set<int> fireColours;
  for (int v = 0; v < 256; ++v) {
    if (counts[v] == 0) continue;
    ++used;
    if (v == pcxfile::kTransparentIndex) continue;
    const uint8_t mapped = NearestColour(picture.palette[3 * v] >> 2, picture.palette[3 * v + 1] >> 2,
                                         picture.palette[3 * v + 2] >> 2);
    if (mapped >= 128) {
      fire += counts[v];
      fireColours.insert(v);
    }
  }
  std::printf("colours used:    %d\n", used);
  std::printf("transparent:     %zu pixels of colour 255\n", transparent);
  if (!block) std::printf("in the show:     no palette block, the show cannot map this picture's colours\n");
  else if (fire == 0) std::printf("in the show:     every colour keeps its look\n");
  else {
    std::printf("in the show:     %zu pixels of %zu colours would turn into fire colours (frompng avoids that)\n",
                fire, fireColours.size());
  }
  if (picture.width > 320 || picture.height > 200 || size_t(picture.width) * size_t(picture.height) > 65535) {
    std::printf("note:            larger than a show sprite (at most 320 x 200 and 65535 pixels)\n");
  }
  return 0;
}

int ToPng(const std::string& in, const std::string& out, bool opaque) {
  pcxfile::Picture picture;
  std::string error = LoadPicture(in, &picture);
  if (!error.empty()) return Fail(error);
  if (!picture.hasPalette) {
    std::fprintf(stderr, "pcxtool: %s has no palette block; writing its colours as shades of grey\n", in.c_str());
  }
  error = pcxfile::WriteIndexedPng(out, picture.width, picture.height, picture.pixels, picture.palette,
                                   opaque ? -1 : pcxfile::kTransparentIndex);
  return error.empty() ? 0 : Fail(error);
}

bool ParseHexColour(const std::string& s, uint8_t rgb[3]) {
  if (s.size() != 6) return false;
  for (int i = 0; i < 3; ++i) {
    unsigned v = 0;
    if (std::sscanf(s.substr(size_t(2 * i), 2).c_str(), "%2x", &v) != 1) return false;
    rgb[i] = uint8_t(v);
  }
  return s.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

int FromPng(const std::string& in, const std::string& out, const uint8_t* key) {
  pcxfile::RgbaImage image;
  std::string error = pcxfile::ReadPng(in, &image);
  if (!error.empty()) return Fail(error);
  if (image.width > pcxfile::kLargestSide || image.height > pcxfile::kLargestSide) {
    return Fail(in + " is " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                ", larger than 16384 x 16384");
  }
  pcxfile::Picture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.palette = pcxfile::ShowFilePalette(pc::BiosDefaultPalette());
  picture.hasPalette = true;
  picture.pixels.resize(size_t(image.width) * size_t(image.height));
  size_t changed = 0;
  // Pictures repeat few colours: remember each colour's answer.
  std::unordered_map<uint32_t, uint8_t> known;
  for (size_t p = 0; p < picture.pixels.size(); ++p) {
    const uint8_t* q = &image.rgba[4 * p];
    if (q[3] < 128 || (key && q[0] == key[0] && q[1] == key[1] && q[2] == key[2])) {
      picture.pixels[p] = pcxfile::kTransparentIndex;
      continue;
    }
    const uint32_t colour = (uint32_t(q[0]) << 16) | (uint32_t(q[1]) << 8) | q[2];
    auto found = known.find(colour);
    if (found == known.end()) {
      found = known.emplace(colour, pcxfile::NearestShowColour(picture.palette, q[0], q[1], q[2])).first;
    }
    const uint8_t index = found->second;
    picture.pixels[p] = index;
    const uint8_t* e = &picture.palette[3 * index];
    if (e[0] != q[0] || e[1] != q[1] || e[2] != q[2]) ++changed;
  }
  error = pcxfile::WriteWholeFile(out, pcxfile::EncodePcx(picture));
  if (!error.empty()) return Fail(error);
  if (changed > 0) {
    std::fprintf(stderr, "pcxtool: %zu pixels were not show colours and took the nearest one\n", changed);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (args[0] == "info" && args.size() == 2) return Info(args[1]);
  if (args[0] == "topng" && (args.size() == 3 || (args.size() == 4 && args[3] == "--opaque"))) {
    return ToPng(args[1], args[2], args.size() == 4);
  }
  if (args[0] == "frompng" && args.size() == 3) return FromPng(args[1], args[2], nullptr);
  if (args[0] == "frompng" && args.size() == 5 && args[3] == "--transparent") {
    uint8_t key[3];
    if (!ParseHexColour(args[4], key)) return Fail("--transparent takes a colour as RRGGBB, not " + args[4]);
    return FromPng(args[1], args[2], key);
  }
  std::fputs(kUsage, stderr);
  return 2;
}
