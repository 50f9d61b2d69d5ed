// Preview composites: the background with the walker along its whole path, the donuts on
// their perches, the flyers at their height, the crash path, and a sheet of all sprites.
// Flames and fire are drawn as plain shapes where the show's glow images would burn.
#include "preview.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <vector>

#include "pcxfile/pcx_file.h"
#include "pcxfile/png_file.h"

namespace {

// A decoded PCX as the composites use it, with the palette of its own file: colour v has its red,
// green and blue at palette[3 * v] and the two bytes after it.
struct Sprite {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::array<uint8_t, 768> palette{};
};

// Indexed by slot. Slot 0 has no picture and its null must not be read, so the loading loop starts
// at 1. The drawing code uses slot numbers directly and depends on this order.
const char* const kNames[26] = {nullptr,      "HINTER~2", "CURRY1",  "CURRY2",  "CURRY3",   "CURRY4",   "CURRY5",
                                "CURRY6",     "CURRY7",   "CURRY8",  "DONUT1",  "DONUT2",   "DONUT3",   "FALL1",
                                "WOLKE1",     "WOLKE2",   "FLUGI1",  "FLUGI2",  "FLUGPAP1", "FLUGPAP2", "FLUGSKY1",
                                "FLUGSKY2",   "FLUBRUC1", "FLUBRUC2", "PANIC1", "PANIC2"};

// Flame offsets of the walker pictures (slots 2..8).
const int kFlameOffset[9][2] = {{0, 0}, {0, 0}, {31, -14}, {31, -16}, {31, -19}, {31, -10}, {21, -2}, {9, -2}, {1, -9}};

// A 320 x 200 picture with three bytes a pixel, enlarged only by Save. Put and Tint clip each
// pixel, so sprites, flames and boxes may reach over the edges.
class Canvas {
 public:
  explicit Canvas(int scale) : scale_(scale), rgb_(320 * 200 * 3, 0) {}

  // Reads 64000 pixels without looking at the size, so the sprite must be 320 x 200; WritePreviews
  // checks that for slot 1. Colour 255 is painted here like the others.
  void Background(const Sprite& s) {
    for (int i = 0; i < 64000; ++i) {
      const uint8_t v = s.pixels[size_t(i)];
      for (int k = 0; k < 3; ++k) rgb_[size_t(3 * i + k)] = s.palette[3 * v + k];
    }
  }

  // As the show draws: 255 and the last column left out, clipped, optionally mirrored.
  void Draw(const Sprite& s, int x, int y, bool mirror) {
    for (int r = 0; r < s.height; ++r) {
      for (int c = 0; c < s.width; ++c) {
        const int sc = mirror ? s.width - 1 - c : c;
        // The column is tested in the sprite, not on the canvas: unmirrored the gap is at the
        // right, mirrored at the left, where c = 0 gives sc = width - 1.
        if (sc == s.width - 1) continue;
        const uint8_t v = s.pixels[size_t(r * s.width + sc)];
        if (v == 255) continue;
        Put(x + c, y + r, s.palette[3 * v], s.palette[3 * v + 1], s.palette[3 * v + 2]);
      }
    }
  }

  void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
    if (x < 0 || y < 0 || x >= 320 || y >= 200) return;
    uint8_t* p = &rgb_[size_t((y * 320 + x) * 3)];
    p[0] = r;
    p[1] = g;
    p[2] = b;
  }

  // Weight 0 keeps the pixel and 1 replaces it; outside 0..1 the sum could leave the range of a
  // byte. Fractions are cut off: 100 blended towards 255 at 0.5 gives 177.5, stored as 177.
  void Tint(int x, int y, uint8_t r, uint8_t g, uint8_t b, double weight) {
    if (x < 0 || y < 0 || x >= 320 || y >= 200) return;
    uint8_t* p = &rgb_[size_t((y * 320 + x) * 3)];
    p[0] = uint8_t(p[0] * (1 - weight) + r * weight);
    p[1] = uint8_t(p[1] * (1 - weight) + g * weight);
    p[2] = uint8_t(p[2] * (1 - weight) + b * weight);
  }

  // A flame where a glow image of this size would burn: hottest at the bottom, narrowing up.
  void Flame(int x, int y, int width, int drawnRows) {
    for (int r = 0; r < drawnRows; ++r) {
      // The divisor is at least 1, which keeps a flame of one row from dividing by zero.
      const double up = double(drawnRows - 1 - r) / std::max(1, drawnRows - 1);  // 0 bottom, 1 top
      // The top keeps 15 percent of the half width: for a width of 26 it is 13 at the bottom and
      // 1.95 at the top.
      const double half = (width / 2.0) * (1.0 - up * 0.85);
      for (int c = 0; c < width; ++c) {
        const double d = std::abs(c + 0.5 - width / 2.0);
        if (d > half) continue;
        // Heat is at most 1, in the middle of the bottom row, and 0 along the top. It also drives
        // the weight, which therefore stays within 0.35..0.95, so some of the background shows
        // through.
        const double heat = (1.0 - up) * (1.0 - 0.6 * d / std::max(0.5, half));
        Tint(x + c, y + r, 255, uint8_t(90 + 165 * heat), uint8_t(40 * heat), 0.35 + 0.6 * heat);
      }
    }
  }

  void Box(int x0, int y0, int x1, int y1, uint8_t r, uint8_t g, uint8_t b) {
    for (int x = x0; x <= x1; ++x) {
      if ((x & 1) == 0) {
        Put(x, y0, r, g, b);
        Put(x, y1, r, g, b);
      }
    }
    for (int y = y0; y <= y1; ++y) {
      if ((y & 1) == 0) {
        Put(x0, y, r, g, b);
        Put(x1, y, r, g, b);
      }
    }
  }

  std::string Save(const std::string& path) const {
    pcxfile::RgbaImage image;
    image.width = 320 * scale_;
    image.height = 200 * scale_;
    image.rgba.resize(size_t(image.width * image.height * 4));
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = &rgb_[size_t(((y / scale_) * 320 + x / scale_) * 3)];
        uint8_t* q = &image.rgba[size_t((y * image.width + x) * 4)];
        q[0] = p[0];
        q[1] = p[1];
        q[2] = p[2];
        q[3] = 255;
      }
    }
    return pcxfile::WriteRgbaPng(path, image);
  }

 private:
  int scale_;
  std::vector<uint8_t> rgb_;
};

// Position in 1/64 pixel, starting at (320, 125), just right of the picture. It is the sum of all
// steps so far, so StepWalker must run for every tick from 760 on, in order, even for ticks that
// are not drawn.
struct WalkerState {
  int x = 320 * 64;
  int y = 125 * 64;
};

// One step of the walk rules per tick, as the script moves the figure.
void StepWalker(WalkerState& w, int t) {
  // Ranges leave out their end, so 866 belongs to the climb alone. 32 units are half a pixel a
  // tick. The climb takes 124 * 23 = 2852 units off y, from row 125 to row 80, and 1432..1556 adds
  // the same back.
  auto in = [t](int a, int b) { return t >= a && t < b; };
  if (in(760, 866) || in(990, 1050) || in(1270, 1432) || in(1556, 1720)) w.x -= 32;
  if (in(866, 990)) {
    w.x -= 32;
    w.y -= 23;
  }
  if (in(1432, 1556)) {
    w.x -= 32;
    w.y += 23;
  }
}

// The walker picture of a frame and whether its flame is drawn under it.
int WalkerSlot(int t, bool* flameUnder) {
  *flameUnder = false;
  if ((t >= 760 && t < 1050) || (t >= 1270 && t < 1720)) {
    static const int cycle[4] = {2, 3, 4, 3};
    return cycle[(t / 10) % 4];
  }
  // Pictures change at multiples of 20, not 20 ticks after the start: 1050 / 20 = 52 gives slot 5
  // for ten ticks only, then 1060 gives 6, 1080 gives 7 and 1100 gives 8.
  if (t >= 1050 && t < 1120) return 5 + (t / 20) % 4;
  if (t >= 1120 && t < 1200) {
    *flameUnder = true;
    return 8;
  }
  // The turn backwards: 1200 / 20 = 60 gives slot 8, and 1260 ends at slot 5.
  if (t >= 1200 && t < 1270) return 8 - (t / 20) % 4;
  return 0;
}

void DrawWalker(Canvas& canvas, const std::vector<Sprite>& bank, int t, const WalkerState& w) {
  bool flameUnder;
  const int slot = WalkerSlot(t, &flameUnder);
  if (slot == 0) return;
  const int x = w.x / 64, y = w.y / 64;
  const int fx = x + kFlameOffset[slot][0], fy = y + kFlameOffset[slot][1];
  // Drawing order decides what covers what: the flame goes before the sprite to lie behind it, or
  // after it to lie in front.
  if (flameUnder) canvas.Flame(fx, fy, 7, 19);
  canvas.Draw(bank[size_t(slot)], x, y, false);
  if (!flameUnder) canvas.Flame(fx, fy, 7, 19);
}

}  // namespace

std::string WritePreviews(const std::string& gfxDir, const std::string& outDir) {
  std::vector<Sprite> bank(26);
  for (int slot = 1; slot <= 25; ++slot) {
    const std::string path = (std::filesystem::path(gfxDir) / (std::string(kNames[slot]) + ".PCX")).string();
    std::vector<uint8_t> bytes;
    std::string error = pcxfile::ReadWholeFile(path, &bytes);
    pcxfile::Picture picture;
    if (error.empty()) error = pcxfile::DecodePcx(bytes, &picture);
    if (!error.empty()) return path + ": " + error;
    bank[size_t(slot)] = {picture.width, picture.height, picture.pixels, picture.palette};
  }
  if (bank[1].width != 320 || bank[1].height != 200) return "the background is not 320 x 200";
  // The pictures are loaded and the background's size is checked before the first folder or file
  // is made.
  std::filesystem::create_directories(outDir);
  auto out = [&](const std::string& name) { return (std::filesystem::path(outDir) / name).string(); };

  // The walker along its path, four sheets of samples 80 ticks apart so they do not overlap.
  for (int sheet = 0; sheet < 4; ++sheet) {
    Canvas canvas(3);
    canvas.Background(bank[1]);
    // The outline spans 172 - 147 + 1 = 26 columns and 88 - 30 + 1 = 59 rows, the same area that
    // later pictures fill with Flame(147, 30, 26, 59).
    canvas.Box(147, 30, 172, 88, 255, 255, 255);
    WalkerState w;
    for (int t = 760; t < 1720; ++t) {
      StepWalker(w, t);
      // Sheet 0 draws ticks 760, 840 and so on, sheet 1 draws 780, 860 and so on. The step comes
      // first, so the position already includes this tick's move.
      if ((t - 760) % 80 == sheet * 20) DrawWalker(canvas, bank, t, w);
    }
    const std::string error = canvas.Save(out("walker-" + std::to_string(sheet + 1) + ".png"));
    if (!error.empty()) return error;
  }

  // The turn at the fire, one picture per sheet, at the standing place.
  {
    WalkerState w;
    // 290 ticks of half a pixel bring x from 320 to 175. The loop stops before 1050 because the
    // copies below take that tick themselves.
    for (int t = 760; t < 1050; ++t) StepWalker(w, t);
    // These ticks show slots 5, 6, 7 and 8, then 8 with its flame behind it, and last slot 3,
    // which has walked 21 ticks since 1270.
    const int ticks[6] = {1050, 1060, 1080, 1100, 1150, 1290};
    for (int i = 0; i < 6; ++i) {
      Canvas canvas(3);
      canvas.Background(bank[1]);
      if (ticks[i] >= 1120) canvas.Flame(147, 30, 26, 59);
      WalkerState at = w;
      for (int t = 1050; t <= ticks[i]; ++t) StepWalker(at, t);
      DrawWalker(canvas, bank, ticks[i], at);
      const std::string error = canvas.Save(out("turn-" + std::to_string(i + 1) + ".png"));
      if (!error.empty()) return error;
    }
  }

  // Donuts resting, clouds, the three flyers at their height and bob, and the crash.
  for (int frame = 0; frame < 2; ++frame) {
    Canvas canvas(3);
    canvas.Background(bank[1]);
    canvas.Draw(bank[14], 40 + frame * 60, 2, false);
    canvas.Draw(bank[15], 200 - frame * 30, 20, false);
    canvas.Draw(bank[14], 150, 29, false);
    // The first sheet uses slots 10 and 11 and the second 12 and 11, so all three donut pictures
    // are seen.
    const int donut = frame == 0 ? 10 : 12;
    canvas.Draw(bank[size_t(donut)], 285, 43, false);
    canvas.Draw(bank[size_t(donut + (frame == 0 ? 1 : -1))], 251, 58, false);
    canvas.Draw(bank[size_t(donut + (frame == 0 ? 1 : -1))], 29, 67, true);
    canvas.Draw(bank[size_t(donut)], -3, 43, true);
    const int bob = frame == 0 ? -2 : 2;
    canvas.Draw(bank[16 + size_t(frame)], 10, -10 + bob, false);
    canvas.Draw(bank[18 + size_t(frame)], 70, -10 + bob, false);
    canvas.Draw(bank[20 + size_t(frame)], 130, -10 + bob, false);
    const std::string error = canvas.Save(out("sky-" + std::to_string(frame + 1) + ".png"));
    if (!error.empty()) return error;
  }
  {
    Canvas canvas(3);
    canvas.Background(bank[1]);
    canvas.Flame(147, 30, 26, 59);
    // Four samples: 1860, 1895, 1930 and 1965. x falls by 1.5 pixels a tick and y grows by 12/64:
    // at 1965, 106 ticks in, x = 320 - 159 = 161 and y = -10 + 19 = 9 before the bob.
    for (int t = 1860; t < 2000; t += 35) {
      const int x = 320 - (t - 1860 + 1) * 96 / 64;
      const int y = -10 + (t - 1860 + 1) * 12 / 64;
      const int bob = int(std::lround(std::sin(double(t * 10) * 0.0174) * 2.0));
      canvas.Draw(bank[22 + size_t((t / 10) % 2)], x, y + bob, false);
    }
    for (int slot : {24, 25}) {
      canvas.Draw(bank[size_t(slot)], slot == 24 ? 285 : 251, slot == 24 ? 43 : 58, true);
      canvas.Draw(bank[size_t(slot)], slot == 24 ? 29 : -3, slot == 24 ? 67 : 43, true);
    }
    const std::string error = canvas.Save(out("crash.png"));
    if (!error.empty()) return error;
  }

  // All sprites, four times enlarged, on a grey checker board in slot order.
  {
    const int scale = 4;
    const int columnWidth = 150, rowHeight = 200;
    const int perRow = 6;
    pcxfile::RgbaImage sheet;
    sheet.width = columnWidth * perRow * scale / 2;
    sheet.height = rowHeight * 5 * scale / 2;
    // Sets the alpha bytes to 255 once; the loops below write only the three colour bytes.
    sheet.rgba.assign(size_t(sheet.width * sheet.height * 4), 255);
    for (int y = 0; y < sheet.height; ++y) {
      for (int x = 0; x < sheet.width; ++x) {
        const uint8_t v = ((x / 8 + y / 8) & 1) ? 150 : 180;
        uint8_t* q = &sheet.rgba[size_t((y * sheet.width + x) * 4)];
        q[0] = q[1] = q[2] = v;
      }
    }
    int cx = 0, cy = 0, rowTall = 0;
    for (int slot = 2; slot <= 25; ++slot) {
      const Sprite& s = bank[size_t(slot)];
      const int w = s.width * scale, h = s.height * scale;
      // A sprite that would pass the right edge starts a new row, 8 pixels below the tallest
      // sprite of the row just ended.
      if (cx + w > sheet.width) {
        cx = 0;
        cy += rowTall + 8;
        rowTall = 0;
      }
      for (int r = 0; r < h && cy + r < sheet.height; ++r) {
        for (int c = 0; c < w; ++c) {
          const uint8_t v = s.pixels[size_t((r / scale) * s.width + c / scale)];
          if (v == 255) continue;
          uint8_t* q = &sheet.rgba[size_t(((cy + r) * sheet.width + cx + c) * 4)];
          q[0] = s.palette[3 * v];
          q[1] = s.palette[3 * v + 1];
          q[2] = s.palette[3 * v + 2];
        }
      }
      cx += w + 8;
      rowTall = std::max(rowTall, h);
    }
    const std::string error = pcxfile::WriteRgbaPng(out("sprites.png"), sheet);
    if (!error.empty()) return error;
  }
  return "";
}
