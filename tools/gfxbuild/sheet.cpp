// A contact sheet of pictures, four times enlarged, transparent pixels left out.
#include "sheet.h"

#include <algorithm>
#include <cstdint>

#include "pcxfile/pcx_file.h"
#include "pcxfile/png_file.h"
#include "pcxfile/show_colours.h"

namespace {
// Lays pictures out in rows, then paints them onto one opaque RGBA image. A first pass fixes each
// picture's top-left corner and the overall size, the size is checked before any pixel memory is
// taken, and the second pass uses the stored corners by picture index. The result is handed over
// only at the end, so an error leaves the output untouched.
constexpr int kScale = 4;
constexpr int kGap = 8;
constexpr int kSheetWidth = 1800;
constexpr uint64_t kMostSheetPixels = 1u << 26;  // 256 MB of RGBA
}  // namespace

std::string MakeSheet(const std::vector<pcxfile::Picture>& pictures, pcxfile::RgbaImage* out) {
  // Rows of pictures, left to right, a new row where one would not fit.
  struct Place {
    int64_t x, y;
  };
  std::vector<Place> places;
  int64_t x = 0, y = 0, rowHeight = 0, width = 0;
  for (const pcxfile::Picture& p : pictures) {
    const int64_t w = int64_t(p.width) * kScale, h = int64_t(p.height) * kScale;
    // The x > 0 test keeps a picture wider than 1800 pixels in the row it would start, so such a
    // sheet grows past kSheetWidth.
    if (x > 0 && x + w > kSheetWidth) {
      x = 0;
      y += rowHeight + kGap;
      rowHeight = 0;
    }
    places.push_back({x, y});
    width = std::max(width, x + w);
    rowHeight = std::max(rowHeight, h);
    x += w + kGap;
  }
  // An empty list still gives a 1 x 1 sheet.
  if (uint64_t(std::max<int64_t>(width, 1)) * uint64_t(std::max<int64_t>(y + rowHeight, 1)) > kMostSheetPixels) {
    return "the sheet would be " + std::to_string(width) + " x " + std::to_string(y + rowHeight) +
           " pixels, more than " + std::to_string(kMostSheetPixels);
  }
  pcxfile::RgbaImage sheet;
  sheet.width = int32_t(std::max<int64_t>(width, 1));
  sheet.height = int32_t(std::max<int64_t>(y + rowHeight, 1));
  // Sets alpha to 255 everywhere; the loops below write only the three colour bytes.
  sheet.rgba.assign(size_t(sheet.width) * size_t(sheet.height) * 4, 255);
  for (int r = 0; r < sheet.height; ++r) {
    for (int c = 0; c < sheet.width; ++c) {
      uint8_t* q = &sheet.rgba[(size_t(r) * size_t(sheet.width) + size_t(c)) * 4];
      q[0] = q[1] = q[2] = ((c / 8 + r / 8) & 1) ? 150 : 180;
    }
  }
  for (size_t i = 0; i < pictures.size(); ++i) {
    const pcxfile::Picture& p = pictures[i];
    for (int r = 0; r < p.height * kScale; ++r) {
      for (int c = 0; c < p.width * kScale; ++c) {
        // Dividing by kScale repeats one source pixel over a 4 x 4 block.
        const uint8_t v = p.pixels[size_t(r / kScale) * size_t(p.width) + size_t(c / kScale)];
        if (v == pcxfile::kTransparentIndex) continue;
        uint8_t* q = &sheet.rgba[(size_t(places[i].y + r) * size_t(sheet.width) + size_t(places[i].x + c)) * 4];
        for (int k = 0; k < 3; ++k) q[k] = p.palette[size_t(3 * v + k)];
      }
    }
  }
  *out = std::move(sheet);
  return "";
}
