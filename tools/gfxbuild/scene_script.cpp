// The background's drawing language. One command per line, '#' starts a comment:
//
//   size W H                           canvas size (first command); starts transparent
//   fill PAINT                         the whole canvas
//   rect PAINT X0 Y0 X1 Y1             a rectangle, corners included
//   gradient X0 Y0 X1 Y1 P0 P1 ... [on C ...]   rows Y0..Y1 blend from P0 down to the
//                                      last paint (only over the colours C, if given)
//   poly PAINT X,Y X,Y ...             a filled polygon (pixel centres inside)
//   ellipse PAINT CX CY RX RY          a filled ellipse
//   line PAINT X,Y X,Y ...             a one-pixel polyline
//   terrain PAINT BOTTOM X,Y X,Y ...   from a top line (linear between the points, per
//                                      column) down to row BOTTOM
//   band PAINT FROM TO X,Y X,Y ...     rows top+FROM .. top+TO under such a top line
//   ridge PAINT BOTTOM X,Y X,Y ...     like terrain, but each stretch eased as a round hill
//                                      top or valley (a half cosine)
//   speckle PAINT COUNT SEED X0 Y0 X1 Y1 [on C ...]   scattered single pixels
//   recolour PAINT X0 Y0 X1 Y1 on C ...              repaints the pixels of the colours C
//   stamp FILE X Y [mirror]            a pixel map, its transparent pixels left out
//
// A PAINT is a legend character or name, a colour number, or a dithered mix "A/B" (half
// and half) or "A/B:N" (N of 16 pixels in B) on a 4 x 4 ordered pattern fixed to the canvas.
// Coordinates and lengths lie within -65536..65536 and may reach outside the canvas (what
// falls outside is left out); a speckle COUNT is at most 2^24.
#include "scene_script.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "pc/default_palette.h"
#include "pcxfile/show_colours.h"

namespace {

// Holds each of 0..15 once, so testing for a value below N picks N of the 16 cells in a 4 x 4
// tile. Mixed paints and gradients share this table, which keeps their dots in step.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
// Coordinates and lengths lie within +-kFarthest (four times the largest canvas side).
constexpr int kFarthest = 65536;
constexpr int kMostSpeckles = 1 << 24;

// One colour or a dithered mix. Share 0 gives `first` everywhere and 16 gives `second` everywhere.
// A plain paint has both colours equal, so its share does not matter.
struct Paint {
  int first = 0;
  int second = 0;
  int share = 0;  // pixels out of 16 that take `second`

  // The choice depends only on the canvas position, so shapes that meet or overlap in the same
  // paint match without a seam. With share 8, (0, 0) has 0 and takes `second`, while (1, 0) has 8
  // and takes `first`.
  int At(int x, int y) const { return kBayer[y & 3][x & 3] < share ? second : first; }
};

struct Point {
  int x;
  int y;
};

// Runs one script on one canvas: Run splits each line into words, Command parses them and calls a
// shape method, and the shapes paint through Plot. The parsing helpers keep the first mistake in
// error_, so a command can read all its arguments and test once before it draws. The legend and
// the loader are held by reference and must outlive the painter.
class Painter {
 public:
  Painter(const Legend& legend, const StampLoader& loadStamp) : legend_(legend), loadStamp_(loadStamp) {}

  std::string Run(const std::vector<std::string>& lines, const std::string& path) {
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string line = lines[i];
      const size_t hash = line.find('#');
      // The cut comes before the words are split, so '#' cannot be a paint or part of a file name
      // in a script.
      if (hash != std::string::npos) line.resize(hash);
      std::istringstream in(line);
      std::vector<std::string> words;
      for (std::string w; in >> w;) words.push_back(w);
      if (words.empty()) continue;
      error_.clear();
      Command(words);
      if (!error_.empty()) return path + ":" + std::to_string(i + 1) + ": " + error_;
    }
    if (canvas_.width == 0) return path + ": no 'size' command";
    // A pixel still transparent was either never painted or painted with a transparent colour;
    // both are refused. The index is turned back into a position: on a canvas 320 wide, 645 is (5,
    // 2).
    for (size_t p = 0; p < canvas_.pixels.size(); ++p) {
      if (canvas_.pixels[p] == pcxfile::kTransparentIndex) {
        return path + ": pixel (" + std::to_string(p % size_t(canvas_.width)) + ", " +
               std::to_string(p / size_t(canvas_.width)) + ") is left unpainted";
      }
    }
    return "";
  }

  PixelMap TakeCanvas() { return std::move(canvas_); }

 private:
  void Command(const std::vector<std::string>& w) {
    const std::string& c = w[0];
    if (c == "size") {
      if (!Count(w, 3, 3)) return;
      const int width = Int(w[1]), height = Int(w[2]);
      if (error_.empty() && (width < 1 || height < 1 || width > 16384 || height > 16384)) {
        error_ = "size out of range";
      }
      if (!error_.empty()) return;
      // Width 0 stands for "no canvas yet" in the test below and in Run. A later 'size' starts
      // over with a transparent canvas.
      canvas_.width = width;
      canvas_.height = height;
      canvas_.pixels.assign(size_t(width) * size_t(height), pcxfile::kTransparentIndex);
      return;
    }
    if (canvas_.width == 0) {
      error_ = "'size' must come first";
      return;
    }
    if (c == "fill") {
      if (!Count(w, 2, 2)) return;
      const Paint p = ParsePaint(w[1]);
      // No test of error_ is needed: a bad colour comes back as 0, which can be drawn, and Run
      // then stops with the message.
      Rect(p, 0, 0, canvas_.width - 1, canvas_.height - 1);
    } else if (c == "rect") {
      if (!Count(w, 6, 6)) return;
      const Paint p = ParsePaint(w[1]);
      const int x0 = Coord(w[2]), y0 = Coord(w[3]), x1 = Coord(w[4]), y1 = Coord(w[5]);
      if (error_.empty()) Rect(p, x0, y0, x1, y1);
    } else if (c == "gradient") {
      if (!Count(w, 7, 1000)) return;
      const int x0 = Coord(w[1]), y0 = Coord(w[2]), x1 = Coord(w[3]), y1 = Coord(w[4]);
      std::vector<Paint> paints;
      size_t i = 5;
      // Paints run up to the word 'on' or the end of the line, so a legend name 'on' cannot be
      // used here. At the end of the line OnColours returns an empty list, which stands for no
      // restriction.
      for (; i < w.size() && w[i] != "on"; ++i) paints.push_back(ParsePaint(w[i]));
      const std::vector<int> on = OnColours(w, i, false);
      if (error_.empty() && paints.size() < 2) error_ = "a gradient needs two paints or more";
      if (error_.empty()) Gradient(x0, y0, x1, y1, paints, on);
    } else if (c == "poly") {
      if (!Count(w, 5, 1000)) return;
      const Paint p = ParsePaint(w[1]);
      const std::vector<Point> points = Points(w, 2);
      if (error_.empty()) Polygon(p, points);
    } else if (c == "ellipse") {
      if (!Count(w, 6, 6)) return;
      const Paint p = ParsePaint(w[1]);
      const int cx = Coord(w[2]), cy = Coord(w[3]), rx = Coord(w[4]), ry = Coord(w[5]);
      if (error_.empty()) Ellipse(p, cx, cy, rx, ry);
    } else if (c == "line") {
      if (!Count(w, 3, 1000)) return;
      const Paint p = ParsePaint(w[1]);
      const std::vector<Point> points = Points(w, 2);
      if (!error_.empty()) return;
      if (points.size() == 1) Plot(p, points[0].x, points[0].y);
      for (size_t i = 1; i < points.size(); ++i) Line(p, points[i - 1], points[i]);
    } else if (c == "terrain") {
      if (!Count(w, 5, 1000)) return;
      const Paint p = ParsePaint(w[1]);
      const int bottom = Coord(w[2]);
      const std::vector<Point> points = Points(w, 3);
      // With toBottomRow true, as here and for a ridge, the 0 for `from` is ignored and `to` is a
      // canvas row. A band passes false, and both numbers count from the top line.
      if (error_.empty()) Terrain(p, points, 0, bottom, true, false);
    } else if (c == "ridge") {
      if (!Count(w, 5, 1000)) return;
      const Paint p = ParsePaint(w[1]);
      const int bottom = Coord(w[2]);
      const std::vector<Point> points = Points(w, 3);
      if (error_.empty()) Terrain(p, points, 0, bottom, true, true);
    } else if (c == "band") {
      if (!Count(w, 6, 1000)) return;
      const Paint p = ParsePaint(w[1]);
      const int from = Coord(w[2]), to = Coord(w[3]);
      const std::vector<Point> points = Points(w, 4);
      if (error_.empty()) Terrain(p, points, from, to, false, false);
    } else if (c == "speckle") {
      if (!Count(w, 8, 1000)) return;
      const Paint p = ParsePaint(w[1]);
      const int count = Int(w[2]), seed = Int(w[3]);
      if (error_.empty() && (count < 0 || count > kMostSpeckles)) {
        error_ = "a speckle count must be 0.." + std::to_string(kMostSpeckles);
      }
      const int x0 = Coord(w[4]), y0 = Coord(w[5]), x1 = Coord(w[6]), y1 = Coord(w[7]);
      const std::vector<int> on = OnColours(w, 8, false);
      if (error_.empty()) Speckle(p, count, uint32_t(seed), x0, y0, x1, y1, on);
    } else if (c == "recolour") {
      if (!Count(w, 8, 1000)) return;
      const Paint p = ParsePaint(w[1]);
      const int x0 = Coord(w[2]), y0 = Coord(w[3]), x1 = Coord(w[4]), y1 = Coord(w[5]);
      const std::vector<int> on = OnColours(w, 6, true);
      if (!error_.empty()) return;
      // The first corner must be the upper left one: with x1 < x0 or y1 < y0 nothing is repainted,
      // unlike rect. The loops are clipped because Get does not test its position.
      for (int y = std::max(0, y0); y <= std::min(canvas_.height - 1, y1); ++y) {
        for (int x = std::max(0, x0); x <= std::min(canvas_.width - 1, x1); ++x) {
          if (std::find(on.begin(), on.end(), Get(x, y)) != on.end()) Plot(p, x, y);
        }
      }
    } else if (c == "stamp") {
      if (!Count(w, 4, 5)) return;
      const int x = Coord(w[2]), y = Coord(w[3]);
      const bool mirror = w.size() == 5 && w[4] == "mirror";
      if (w.size() == 5 && !mirror) error_ = "expected 'mirror' after the position";
      if (error_.empty()) Stamp(w[1], x, y, mirror);
    } else {
      error_ = "unknown command '" + c + "'";
    }
  }

  bool Count(const std::vector<std::string>& w, size_t least, size_t most) {
    if (w.size() < least || w.size() > most) {
      error_ = "'" + w[0] + "' has the wrong number of arguments";
      return false;
    }
    return true;
  }

  // The whole word has to be used up, so "12x" is refused. After a mistake the returned value is
  // only a filler, to be used once error_ is known to be empty.
  int Int(const std::string& s) {
    size_t used = 0;
    int v = 0;
    try {
      v = std::stoi(s, &used);
    } catch (...) {
      used = 0;
    }
    if (used != s.size() && error_.empty()) error_ = "'" + s + "' is not a whole number";
    return v;
  }

  // A coordinate or a length: a whole number within the range that keeps every sum and
  // product of the drawing within its integers.
  int Coord(const std::string& s) {
    const int v = Int(s);
    if (error_.empty() && (v < -kFarthest || v > kFarthest)) {
      error_ = "'" + s + "' is out of range (" + std::to_string(-kFarthest) + ".." + std::to_string(kFarthest) + ")";
    }
    return v;
  }

  // The order decides what a word means: a single legend character, then a legend name, then a
  // number. With '5' in the legend, the word 5 is that entry and not colour 5. A name listed twice
  // gives its first entry. Transparent entries count too, so a paint can clear pixels again.
  int Colour(const std::string& s) {
    if (s.size() == 1 && legend_.colourOf[uint8_t(s[0])] >= 0) return legend_.colourOf[uint8_t(s[0])];
    for (const auto& [name, colour] : legend_.names) {
      if (name == s) return colour;
    }
    if (!s.empty() && std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
      const int v = Int(s);
      if (pcxfile::IsCanonicalShowColour(pc::BiosDefaultPalette(), v)) return v;
    }
    if (error_.empty()) error_ = "'" + s + "' is not a colour of the legend or a show colour";
    return 0;
  }

  Paint ParsePaint(const std::string& s) {
    Paint p;
    const size_t slash = s.find('/');
    // A lone '/' is looked up as a legend character instead of being split.
    if (slash == std::string::npos || s.size() == 1) {
      p.first = p.second = Colour(s);
      return p;
    }
    const size_t colon = s.find(':', slash);
    p.first = Colour(s.substr(0, slash));
    // In "a/b:4" the slash is at 1 and the colon at 3, so the second colour is 3 - 1 - 1 = 1
    // character long. Without a colon the rest of the word is taken and the share is 8, half of
    // 16.
    p.second = Colour(s.substr(slash + 1, colon == std::string::npos ? std::string::npos : colon - slash - 1));
    p.share = colon == std::string::npos ? 8 : Int(s.substr(colon + 1));
    if (error_.empty() && (p.share < 0 || p.share > 16)) error_ = "a mix share must be 0..16";
    return p;
  }

  std::vector<Point> Points(const std::vector<std::string>& w, size_t from) {
    std::vector<Point> points;
    for (size_t i = from; i < w.size(); ++i) {
      const size_t comma = w[i].find(',');
      if (comma == std::string::npos) {
        if (error_.empty()) error_ = "'" + w[i] + "' is not a point X,Y";
        return points;
      }
      points.push_back({Coord(w[i].substr(0, comma)), Coord(w[i].substr(comma + 1))});
    }
    return points;
  }

  // An empty list means no restriction, and a mistake can return one too, so callers test error_
  // before they draw.
  std::vector<int> OnColours(const std::vector<std::string>& w, size_t from, bool required) {
    std::vector<int> on;
    if (w.size() <= from) {
      if (required && error_.empty()) error_ = "expected 'on' and colours";
      return on;
    }
    if (w[from] != "on" || w.size() == from + 1) {
      if (error_.empty()) error_ = "expected 'on' and colours";
      return on;
    }
    for (size_t i = from + 1; i < w.size(); ++i) on.push_back(Colour(w[i]));
    return on;
  }

  int Get(int x, int y) const { return canvas_.pixels[size_t(y) * size_t(canvas_.width) + size_t(x)]; }

  // Line and Stamp rely on this bounds test, as they walk over positions off the canvas; the loops
  // of the other shapes are clipped already.
  void Plot(const Paint& p, int x, int y) {
    if (x < 0 || y < 0 || x >= canvas_.width || y >= canvas_.height) return;
    canvas_.pixels[size_t(y) * size_t(canvas_.width) + size_t(x)] = uint8_t(p.At(x, y));
  }

  // The rows and columns of [from, to] (either way round) that lie on the canvas.
  static int First(int a, int b) { return std::max(std::min(a, b), 0); }
  // Corners may come in either order: 8 and -3 on a side of 320 give 0..8. A range wholly off the
  // canvas gives First above Last, so the loop does not run.
  static int Last(int a, int b, int size) { return std::min(std::max(a, b), size - 1); }

  void Rect(const Paint& p, int x0, int y0, int x1, int y1) {
    for (int y = First(y0, y1); y <= Last(y0, y1, canvas_.height); ++y) {
      for (int x = First(x0, x1); x <= Last(x0, x1, canvas_.width); ++x) Plot(p, x, y);
    }
  }

  void Gradient(int x0, int y0, int x1, int y1, const std::vector<Paint>& paints, const std::vector<int>& on) {
    const int steps = int(paints.size()) - 1;
    // At least 1, so a gradient of a single row does not divide by zero.
    const int64_t span = std::max<int64_t>(1, int64_t(y1) - y0);
    for (int y = std::max(y0, 0); y <= std::min(y1, canvas_.height - 1); ++y) {
      // Position in 1/16 steps along the paints.
      const int64_t at = (int64_t(y) - y0) * steps * 16 / span;
      // With three paints over rows 0..9, steps is 2 and span is 9: row 4 is at 14, so index 0 and
      // share 14; row 5 is at 17, so index 1 and share 1; row 9 is at 32, so index 2.
      const int index = int(std::min<int64_t>(steps, at / 16));
      // The last paint has no next one; share 0 keeps index + 1 from being read past the end.
      const int share = index == steps ? 0 : int(at % 16);
      for (int x = std::max(x0, 0); x <= std::min(x1, canvas_.width - 1); ++x) {
        if (!on.empty() && (x < 0 || y < 0 || x >= canvas_.width || y >= canvas_.height ||
                            std::find(on.begin(), on.end(), Get(x, y)) == on.end())) {
          continue;
        }
        const bool next = kBayer[y & 3][x & 3] < share;
        Plot(paints[size_t(next ? index + 1 : index)], x, y);
      }
    }
  }

  void Polygon(const Paint& p, const std::vector<Point>& points) {
    int top = points[0].y, bottom = points[0].y;
    for (const Point& q : points) {
      top = std::min(top, q.y);
      bottom = std::max(bottom, q.y);
    }
    std::vector<double> crossings;
    for (int y = std::max(top, 0); y <= std::min(bottom, canvas_.height - 1); ++y) {
      // Points are whole numbers and this height is a half, so a row never passes exactly through
      // a corner, and the crossings of the closed outline come in pairs.
      const double cy = y + 0.5;
      crossings.clear();
      for (size_t i = 0; i < points.size(); ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % points.size()];
        // An edge counts when its ends lie on different sides of the row. This also skips level
        // edges, for which the division below would be by zero.
        if ((a.y <= cy) == (b.y <= cy)) continue;
        crossings.push_back(a.x + (cy - a.y) * double(b.x - a.x) / double(b.y - a.y));
      }
      std::sort(crossings.begin(), crossings.end());
      for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
        // Pixels between the first and second crossing are filled, then between the third and
        // fourth, so an outline that overlaps itself leaves holes. The square 0,0 4,0 4,4 0,4 has
        // crossings 0 and 4 and fills columns 0..3 of rows 0..3.
        const int from = int(std::max(std::ceil(crossings[i] - 0.5), 0.0));
        for (int x = from; x + 0.5 <= crossings[i + 1] && x < canvas_.width; ++x) Plot(p, x, y);
      }
    }
  }

  void Ellipse(const Paint& p, int cx, int cy, int rx, int ry) {
    // The extra half pixel makes the shape 2 * rx + 1 columns wide and keeps radius 0 from
    // dividing by zero. With both radii 2, offset (2, 1) gives 0.64 + 0.16 and is in, while (2, 2)
    // gives 1.28 and is out. A negative radius draws nothing.
    const double ax = rx + 0.5, ay = ry + 0.5;
    for (int y = std::max(cy - ry, 0); y <= std::min(cy + ry, canvas_.height - 1); ++y) {
      for (int x = std::max(cx - rx, 0); x <= std::min(cx + rx, canvas_.width - 1); ++x) {
        const double dx = (x - cx) / ax, dy = (y - cy) / ay;
        if (dx * dx + dy * dy <= 1.0) Plot(p, x, y);
      }
    }
  }

  // Bresenham's line in whole numbers, with `a`, a copy, as the moving point and dy kept negative.
  // From 0,0 to 4,2 it plots (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2).
  void Line(const Paint& p, Point a, Point b) {
    const int dx = std::abs(b.x - a.x), dy = -std::abs(b.y - a.y);
    const int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Plot(p, a.x, a.y);
      if (a.x == b.x && a.y == b.y) return;
      // Both tests use the error from before this step, so one pass may move in x and in y, which
      // makes a diagonal step.
      const int e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        a.x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        a.y += sy;
      }
    }
  }

  // The top line's row at a column: linear (or eased) between neighbouring points, rounded
  // half up.
  static bool TopAt(const std::vector<Point>& points, int x, bool eased, int* top) {
    for (size_t i = 1; i < points.size(); ++i) {
      // The first stretch that covers x wins. Stretches may run right to left, hence the min and
      // max below.
      const Point a = points[i - 1], b = points[i];
      if (x < std::min(a.x, b.x) || x > std::max(a.x, b.x)) continue;
      // A vertical stretch has no slope to divide by; its upper end, the smaller row, is taken.
      if (a.x == b.x) {
        *top = std::min(a.y, b.y);
      } else {
        double t = double(x - a.x) / double(b.x - a.x);
        // t still runs from 0 to 1 but starts and ends level, so neighbouring stretches meet
        // without a kink. From row 40 to row 20, a quarter of the way along, the linear top is 35
        // and the eased one 37.
        if (eased) t = (1.0 - std::cos(t * 3.14159265358979)) / 2.0;
        *top = int(std::floor(a.y + t * (b.y - a.y) + 0.5));
      }
      return true;
    }
    return false;
  }

  void Terrain(const Paint& p, const std::vector<Point>& points, int from, int to, bool toBottomRow, bool eased) {
    int left = points[0].x, right = points[0].x;
    for (const Point& q : points) {
      left = std::min(left, q.x);
      right = std::max(right, q.x);
    }
    for (int x = std::max(left, 0); x <= std::min(right, canvas_.width - 1); ++x) {
      int top;
      if (!TopAt(points, x, eased, &top)) continue;
      // With the top at row 60, a band from 2 to 5 paints rows 62..65; a negative FROM starts
      // above the line.
      const int y0 = toBottomRow ? top : top + from;
      const int y1 = toBottomRow ? to : top + to;
      for (int y = std::max(y0, 0); y <= std::min(y1, canvas_.height - 1); ++y) Plot(p, x, y);
    }
  }

  void Speckle(const Paint& p, int count, uint32_t seed, int x0, int y0, int x1, int y1, const std::vector<int>& on) {
    const uint32_t w = uint32_t(x1 - x0 + 1), h = uint32_t(y1 - y0 + 1);
    if (x1 < x0 || y1 < y0) return;
    // Unsigned arithmetic wraps in a defined way, so the same seed and rectangle pick the same
    // positions on each run.
    uint32_t s = seed * 2654435761u + 1;
    for (int i = 0; i < count; ++i) {
      s = s * 1664525u + 1013904223u;
      // The upper 24 bits are scaled to the width: for w = 320, the value 2^23 gives 160 and the
      // largest gives 319, so x stays within x0..x1. The product can pass 32 bits, hence the
      // 64-bit cast.
      const int x = x0 + int((uint64_t(s >> 8) * w) >> 24);
      s = s * 1664525u + 1013904223u;
      const int y = y0 + int((uint64_t(s >> 8) * h) >> 24);
      // This test must stand before Get. A skipped position has already used its two numbers and
      // one of the count, so clipping or an 'on' list does not shift later dots, and the count is
      // an upper bound on the pixels painted.
      if (x < 0 || y < 0 || x >= canvas_.width || y >= canvas_.height) continue;
      if (!on.empty() && std::find(on.begin(), on.end(), Get(x, y)) == on.end()) continue;
      Plot(p, x, y);
    }
  }

  void Stamp(const std::string& file, int x, int y, bool mirror) {
    PixelMap map;
    // The loader's message is kept whole, and Run puts the script's own line in front of it, so a
    // mistake in a stamp shows both places.
    const std::string error = loadStamp_(file, legend_, &map);
    if (!error.empty()) {
      error_ = error;
      return;
    }
    for (int r = 0; r < map.height; ++r) {
      for (int c = 0; c < map.width; ++c) {
        const int source = mirror ? map.width - 1 - c : c;
        const uint8_t v = map.pixels[size_t(r) * size_t(map.width) + size_t(source)];
        if (v == pcxfile::kTransparentIndex) continue;
        Paint solid;
        solid.first = solid.second = v;
        Plot(solid, x + c, y + r);
      }
    }
  }

  const Legend& legend_;
  const StampLoader& loadStamp_;
  PixelMap canvas_;
  std::string error_;
};

}  // namespace

std::string RunSceneScript(std::string_view text, const std::string& name, const Legend& legend,
                           const StampLoader& loadStamp, PixelMap* canvas) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  Painter painter(legend, loadStamp);
  const std::string error = painter.Run(lines, name);
  // The caller's map is written only after a run without a mistake; otherwise it stays as it was.
  if (!error.empty()) return error;
  *canvas = painter.TakeCanvas();
  return "";
}
