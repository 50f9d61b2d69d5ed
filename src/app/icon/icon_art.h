// The program's icon, made from the show's own artwork: a donut of the show, its opaque part
// centred in a square and scaled with nearest-neighbour to the sizes that window systems and
// desktops ask for. The build makes the PNG files and the copy built into the program from
// the same picture with the same code.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

inline constexpr int kIconSizes[] = {16, 32, 48, 64, 128, 256};

// A square picture of 0xAARRGGBB pixels, not premultiplied.
struct IconArt {
  int size = 0;
  std::vector<uint32_t> argb;
};

// The opaque part of a paletted picture (every colour index but `transparent`), centred in a
// square of transparent pixels. `palette` holds 8-bit red, green, blue.
IconArt SquareIconArt(int width, int height, const std::vector<uint8_t>& pixels,
                      const std::array<uint8_t, 768>& palette, int transparent);

// `art` scaled to `size` x `size` with nearest-neighbour.
IconArt ScaleIconArt(const IconArt& art, int size);

// The icon built into the program (generated at build time from the same picture).
const IconArt& BuiltInIconArt();
