// gfxbuild: builds the show's pictures from their text sources.
//
//   gfxbuild sprite LEGEND SOURCE OUT.PCX    a sprite from a text pixel map
//   gfxbuild scene LEGEND SCRIPT OUT.PCX     the background from its drawing script
//   gfxbuild sheet OUT.png PICTURE.PCX...     the pictures enlarged on one contact sheet
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "pc/default_palette.h"
#include "pcxfile/pcx_file.h"
#include "pcxfile/show_colours.h"
#include "pixel_map.h"
#include "scene_script.h"
#include "sheet.h"

namespace {

const char* const kUsage =
    "usage: gfxbuild sprite LEGEND SOURCE OUT.PCX\n"
    "       gfxbuild scene LEGEND SCRIPT OUT.PCX\n"
    "       gfxbuild sheet OUT.png PICTURE.PCX...\n"
    "\n"
    "Builds the show's pictures from text sources: a colour legend (one character per\n"
    "colour of the VGA default palette, entries 1..127, '-' for transparent), sprite pixel\n"
    "maps drawn with its characters, and the drawing script of the background. The PCX\n"
    "files are version 5, run-length encoded, with the VGA default palette as their\n"
    "256-colour palette and colour 255 as transparent. The sheet shows built pictures four\n"
    "times enlarged, in the order given.\n";

int Fail(const std::string& message) {
  std::fprintf(stderr, "gfxbuild: %s\n", message.c_str());
  return 1;
}

std::string WritePicture(const PixelMap& map, const std::string& outPath) {
  pcxfile::Picture picture;
  picture.width = map.width;
  picture.height = map.height;
  picture.pixels = map.pixels;
  picture.palette = pcxfile::ShowFilePalette(pc::BiosDefaultPalette());
  picture.hasPalette = true;
  const std::vector<uint8_t> bytes = pcxfile::EncodePcx(picture);
  if (bytes.empty()) return "cannot encode a " + std::to_string(map.width) + " x " + std::to_string(map.height) + " picture";
  return pcxfile::WriteWholeFile(outPath, bytes);
}

// The show's sprite slots take at most 320 x 200 and 65535 pixels, and always drop the last
// column: a picture that paints there would lose it.
std::string CheckSprite(const PixelMap& map, const std::string& source) {
  if (map.width < 2 || map.width > 320 || map.height > 200 || map.width * map.height > 65535) {
    return source + ": a sprite must be 2..320 wide, at most 200 high and at most 65535 pixels, not " +
           std::to_string(map.width) + " x " + std::to_string(map.height);
  }
  for (int r = 0; r < map.height; ++r) {
    if (map.pixels[size_t(r * map.width + map.width - 1)] != pcxfile::kTransparentIndex) {
      return source + ": row " + std::to_string(r + 1) + " paints the last column, which the show leaves out";
    }
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string command = argv[1];
  if ((command == "sprite" || command == "scene") && argc == 5) {
    Legend legend;
    std::string error = LoadLegend(argv[2], &legend);
    if (!error.empty()) return Fail(error);
    PixelMap map;
    if (command == "sprite") {
      error = LoadPixelMap(argv[3], legend, &map);
      if (error.empty()) error = CheckSprite(map, argv[3]);
    } else {
      error = RunSceneScript(argv[3], legend, &map);
    }
    if (error.empty()) error = WritePicture(map, argv[4]);
    return error.empty() ? 0 : Fail(error);
  }
  if (command == "sheet" && argc >= 4) {
    const std::string error = WriteSheet(std::vector<std::string>(argv + 3, argv + argc), argv[2]);
    return error.empty() ? 0 : Fail(error);
  }
  std::fputs(kUsage, stderr);
  return 2;
}
