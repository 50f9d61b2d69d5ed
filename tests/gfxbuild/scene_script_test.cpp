// The background's drawing script on coordinates far outside the canvas: every shape is
// clipped to the canvas before its loops, and numbers beyond the script's range are refused.
#include <gtest/gtest.h>

#include <string>

#include "pcxfile/show_colours.h"
#include "scene_script.h"

namespace {

std::string Paint(const std::string& text, PixelMap* canvas) {
  const StampLoader stamp = [](const std::string&, const Legend&, PixelMap* map) {
    map->width = 3;
    map->height = 1;
    map->pixels = {2, 2, 2};
    return std::string();
  };
  return RunSceneScript(text, "scene", Legend(), stamp, canvas);
}

TEST(SceneScript, ShapesReachingFarOutsideTheCanvasAreClippedToIt) {
  // Each shape covers the whole 5 x 4 canvas from far away (colour 1 over the fill of 2),
  // except where said: with plain loops, each took up to 10^10 steps.
  const struct {
    const char* line;
    const char* rows;  // the canvas afterwards, '1' and '2' per pixel
  } cases[] = {
      {"rect 1 -65536 -65536 65536 65536", "11111/11111/11111/11111"},
      {"rect 1 65536 65536 -65536 2", "22222/22222/11111/11111"},
      {"gradient -65536 -65536 65536 65536 1 1", "11111/11111/11111/11111"},
      {"poly 1 -65536,-65536 65536,-65536 65536,65536 -65536,65536", "11111/11111/11111/11111"},
      {"ellipse 1 2 2 65536 65536", "11111/11111/11111/11111"},
      {"line 1 -65536,1 65536,1", "22222/11111/22222/22222"},
      {"terrain 1 65536 -65536,2 65536,2", "22222/22222/11111/11111"},
      {"band 1 -65536 0 -65536,1 65536,1", "11111/11111/22222/22222"},
      {"stamp x 65536 -65536", "22222/22222/22222/22222"},
      {"speckle 1 0 7 -65536 -65536 65536 65536", "22222/22222/22222/22222"},
      {"recolour 1 -65536 -65536 65536 65536 on 2", "11111/11111/11111/11111"},
  };
  for (const auto& c : cases) {
    PixelMap canvas;
    ASSERT_EQ(Paint(std::string("size 5 4\nfill 2\n") + c.line + "\n", &canvas), "") << c.line;
    std::string rows;
    for (int y = 0; y < canvas.height; ++y) {
      if (y > 0) rows += '/';
      for (int x = 0; x < canvas.width; ++x) rows += char('0' + canvas.pixels[size_t(y * canvas.width + x)]);
    }
    EXPECT_EQ(rows, c.rows) << c.line;
  }
}

TEST(SceneScript, NumbersBeyondTheScriptsRangeAreRefused) {
  const char* const lines[] = {
      "rect 1 -2000000000 -2000000000 2000000000 2000000000",
      "gradient 0 -2147483648 0 2147483647 1 2",
      "poly 1 0,0 2147483647,0 0,2147483647",
      "ellipse 1 2147483647 0 2147483647 1",
      "line 1 -2147483648,0 2147483647,0",
      "terrain 1 2147483647 0,0 4,-2147483648",
      "band 1 2147483647 -2147483648 0,0 4,0",
      "stamp x 2147483647 0",
      "speckle 1 2147483647 7 0 0 4 3",
      "rect 1 0 0 99999999999 0",
  };
  for (const char* line : lines) {
    PixelMap canvas;
    const std::string error = Paint(std::string("size 5 4\nfill 2\n") + line + "\n", &canvas);
    EXPECT_EQ(error.rfind("scene:3: ", 0), 0u) << line << ": " << error;
  }
}

}  // namespace
