// Fuzz target: the background's drawing script (gfxbuild scene) and the pixel maps it
// stamps. The input is a script, then optionally a line "@@" and the pixel map every stamp
// command gets. A script is refused with "fuzz:LINE: ..." or "fuzz: ...", or gives a canvas
// of its size painted all over in show colours.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "pcxfile/show_colours.h"
#include "pixel_map.h"
#include "scene_script.h"

namespace {

// Canvases above this are left out, so that one input takes milliseconds.
constexpr uint64_t kMostPixels = 1 << 20;

const Legend& FuzzLegend() {
  static const Legend legend = [] {
    Legend l;
    const std::string error = ParseLegend("# the fuzz legend\nx 1 blue\ny 2 green\nz 4 red\n- - clear\n", "legend", &l);
    if (!error.empty()) fuzz::Broken("the fuzz legend does not parse");
    return l;
  }();
  return legend;
}

// Whether a "size W H" line asks for more than kMostPixels.
bool TooLarge(std::string_view script) {
  std::istringstream lines{std::string(script)};
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string command;
    long long width = 0, height = 0;
    if (words >> command && command == "size" && words >> width >> height && width > 0 && height > 0 &&
        uint64_t(width) * uint64_t(height) > kMostPixels) {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find("\n@@\n");
  const std::string_view script = input.substr(0, split);
  const std::string_view stamp = split == std::string_view::npos ? std::string_view() : input.substr(split + 4);
  if (TooLarge(script)) return 0;

  const StampLoader loader = [stamp](const std::string&, const Legend& legend, PixelMap* map) {
    const std::string error = ParsePixelMap(stamp, "stamp", legend, map);
    if (error.empty() && (map->width < 1 || map->height < 1 ||
                          map->pixels.size() != size_t(map->width) * size_t(map->height))) {
      fuzz::Broken("a pixel map of another size than its rows");
    }
    return error;
  };
  PixelMap canvas;
  const std::string error = RunSceneScript(script, "fuzz", FuzzLegend(), loader, &canvas);
  if (!error.empty()) {
    if (error.rfind("fuzz:", 0) != 0 && error.rfind("stamp", 0) != 0) fuzz::Broken("a refusal that names no place");
    return 0;
  }
  if (canvas.width < 1 || canvas.height < 1 || canvas.pixels.size() != size_t(canvas.width) * size_t(canvas.height)) {
    fuzz::Broken("a canvas of another size than asked for");
  }
  for (uint8_t v : canvas.pixels) {
    if (v < pcxfile::kFirstShowColour || v > pcxfile::kLastShowColour) fuzz::Broken("a pixel not in a show colour");
  }
  return 0;
}
