// The real program in a virtual X display (Xvfb), driven with xdotool, looked at through
// screenshots (ImageMagick's import) and listened to through SDL's disk sound driver: the
// window's size and icon, the scaling modes pixel by pixel, pause and mute, and a window that
// another program destroys. Each case has a display of its own and waits for what it needs to
// see (with generous limits) instead of sleeping for fixed times.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pcxfile/png_file.h"
#include "support/files.h"
#include "support/process.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 30s;  // for anything that should happen within a second or two

using testsupport::Environment;
using testsupport::OnPath;
using testsupport::ReadAll;

// Runs a helper to its end and returns what it printed (nullopt if it failed; `why` then
// gets its error output and how it ended).
std::optional<std::string> Output(const std::vector<std::string>& argv, const Environment& env,
                                  std::string* why = nullptr) {
  testsupport::ProgramOptions options;
  options.environment = env;
  // A screenshot of a window that goes away meanwhile has been seen to wait for ever, with
  // the display grabbed; a helper that takes this long has failed.
  options.timeLimitSeconds = 20;
  testsupport::ProgramRun run = testsupport::RunProgram(argv, options);
  if (run.exitCode != 0) {
    if (why != nullptr) {
      *why = argv[0] + " exited with code " + std::to_string(run.exitCode) +
             (run.signal != 0 ? " (signal " + std::to_string(run.signal) + ")" : "") + ": " + run.err;
    }
    return std::nullopt;
  }
  return std::move(run.out);
}

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  bool operator==(const Image& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
  double Brightness() const {
    double sum = 0;
    for (uint8_t v : rgb) sum += v;
    return rgb.empty() ? 0 : sum / double(rgb.size());
  }
};

// A binary PPM (P6, maxval 255).
std::optional<Image> ParsePpm(const std::string& data) {
  std::istringstream in(data);
  std::string magic;
  int maxval = 0;
  Image image;
  in >> magic >> image.width >> image.height >> maxval;
  if (magic != "P6" || maxval != 255 || image.width <= 0 || image.height <= 0) return std::nullopt;
  in.get();
  image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
  in.read(reinterpret_cast<char*>(image.rgb.data()), std::streamsize(image.rgb.size()));
  if (size_t(in.gcount()) != image.rgb.size()) return std::nullopt;
  return image;
}

// ---- what the screenshots must show -----------------------------------------------------------

struct Rect {
  int x, y, width, height;
};

// The 320 x 200 frame read back from a picture of whole blocks (`kx` x `ky` screen pixels
// each); every block must be one colour.
std::optional<Image> ReadBlocks(const Image& shot, Rect r, int kx, int ky, std::string* why) {
  if (r.width != 320 * kx || r.height != 200 * ky || r.x + r.width > shot.width || r.y + r.height > shot.height) {
    *why = "the picture area does not fit the screenshot";
    return std::nullopt;
  }
  Image frame;
  frame.width = 320;
  frame.height = 200;
  frame.rgb.resize(320 * 200 * 3);
  for (int by = 0; by < 200; ++by) {
    for (int bx = 0; bx < 320; ++bx) {
      const uint32_t colour = shot.At(r.x + bx * kx, r.y + by * ky);
      for (int dy = 0; dy < ky; ++dy) {
        for (int dx = 0; dx < kx; ++dx) {
          if (shot.At(r.x + bx * kx + dx, r.y + by * ky + dy) != colour) {
            *why = "picture pixel " + std::to_string(bx) + "," + std::to_string(by) + " is not one solid block";
            return std::nullopt;
          }
        }
      }
      uint8_t* p = &frame.rgb[(size_t(by) * 320 + size_t(bx)) * 3];
      p[0] = uint8_t(colour >> 16);
      p[1] = uint8_t(colour >> 8);
      p[2] = uint8_t(colour);
    }
  }
  return frame;
}

bool BarsBlack(const Image& shot, Rect r) {
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const bool inside = x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
      if (!inside && shot.At(x, y) != 0) return false;
    }
  }
  return true;
}

// One axis of a scaled picture: its lines (columns or rows), the runs of identical lines,
// and which runs are solid picture lines and which are blended seams.
struct Axis {
  std::vector<int> solidStart, solidEnd;  // per run of identical frame lines (groups)
  std::vector<int> groupOfFrameLine;      // frame line -> group
  std::vector<int> groupFirstLine;        // group -> first frame line
};

using LineEqual = std::function<bool(int, int)>;
// Channel values of line `i` (all pixels, all channels) for the blend check.
using LineValues = std::function<std::vector<int>(int)>;

// Groups of identical neighbouring lines; result[i] is the group of line i.
std::vector<int> Groups(int count, const LineEqual& same) {
  std::vector<int> group(size_t(count), 0);
  for (int i = 1; i < count; ++i) group[size_t(i)] = group[size_t(i - 1)] + (same(i - 1, i) ? 0 : 1);
  return group;
}

// Checks one axis of a sharp-scaled picture of `outputSize` lines against the frame's
// `frameSize` lines: every run of identical screen lines is one group of identical frame
// lines, the runs are separated by at most one blended line, a blended line is a mix of its
// two neighbours only, and each frame line gets the same number of screen lines within one.
bool CheckSharpAxis(int outputSize, int frameSize, const LineEqual& screenSame, const LineValues& screenLine,
                    const LineEqual& frameSame, Axis* axis, std::string* why) {
  const std::vector<int> frameGroups = Groups(frameSize, frameSame);
  const int groups = frameGroups.back() + 1;
  axis->groupOfFrameLine = frameGroups;
  axis->groupFirstLine.assign(size_t(groups), -1);
  for (int i = frameSize - 1; i >= 0; --i) axis->groupFirstLine[size_t(frameGroups[size_t(i)])] = i;
  std::vector<int> groupLines(size_t(groups), 0);
  for (int g : frameGroups) groupLines[size_t(g)]++;

  struct Run {
    int start, end;
  };
  std::vector<Run> runs;
  for (int i = 0; i < outputSize;) {
    int j = i + 1;
    while (j < outputSize && screenSame(i, j)) ++j;
    runs.push_back({i, j});
    i = j;
  }
  // Solid runs are at least two lines long here (the test sizes give three or more screen
  // lines per frame line); single lines between them are the blended seams.
  std::vector<double> sizes;
  std::vector<Run> solid;
  // The share of the next group in the seam line after each solid run (-1: no seam line), as
  // the range of weights its values allow.
  std::vector<double> blendToNext, blendLow, blendHigh;
  for (size_t r = 0; r < runs.size(); ++r) {
    const Run run = runs[r];
    const bool single = run.end - run.start == 1;
    if (!single || r == 0 || r + 1 == runs.size()) {
      if (!solid.empty() && blendToNext.size() < solid.size()) {  // no seam line
        blendToNext.push_back(-1);
        blendLow.push_back(0);
        blendHigh.push_back(0);
      }
      solid.push_back(run);
      continue;
    }
    if (blendToNext.size() == solid.size()) {
      *why = "two single lines in a row at screen line " + std::to_string(run.start);
      return false;
    }
    // The blend: a mix of the runs on either side, with one weight for the whole line. Each
    // channel value allows the weights that give it within one level; some weight must suit
    // them all.
    const std::vector<int> a = screenLine(runs[r - 1].start), b = screenLine(run.start), c = screenLine(runs[r + 1].start);
    double low = 0, high = 1;
    for (size_t k = 0; k < a.size() && low <= high; ++k) {
      const int span = c[k] - a[k], rise = b[k] - a[k];
      if (span == 0) {
        if (std::abs(rise) > 1) high = -1;
        continue;
      }
      const double w1 = double(rise - 1) / span, w2 = double(rise + 1) / span;
      low = std::max(low, std::min(w1, w2));
      high = std::min(high, std::max(w1, w2));
    }
    if (low > high) {
      *why = "screen line " + std::to_string(run.start) + " is not a mix of its two neighbours";
      return false;
    }
    blendToNext.push_back((low + high) / 2);
    blendLow.push_back(low);
    blendHigh.push_back(high);
  }
  if (int(solid.size()) != groups) {
    *why = std::to_string(solid.size()) + " solid runs for " + std::to_string(groups) + " groups of frame lines";
    return false;
  }
  // Each group covers its share of the screen: its solid lines and its parts of the seams
  // (nearest-neighbour would be off by most of a line here and there), and gets the same
  // number of screen lines as any other, within one (a seam line counted for its larger part).
  const double perLine = double(outputSize) / frameSize;
  for (int g = 0; g < groups; ++g) {
    double size = solid[size_t(g)].end - solid[size_t(g)].start;
    double coverLow = size, coverHigh = size;
    const size_t after = size_t(g), before = size_t(g - 1);
    if (after < blendToNext.size() && blendToNext[after] >= 0) {
      coverLow += 1 - blendHigh[after];
      coverHigh += 1 - blendLow[after];
      size += blendToNext[after] < 0.5 ? 1 : 0;
    }
    if (g > 0 && blendToNext[before] >= 0) {
      coverLow += blendLow[before];
      coverHigh += blendHigh[before];
      size += blendToNext[before] >= 0.5 ? 1 : 0;
    }
    const double share = groupLines[size_t(g)] * perLine;
    if (std::fabs(size - share) > 1.0 + 1e-9 || coverHigh < share - 0.3 || coverLow > share + 0.3) {
      *why = "frame line group " + std::to_string(g) + " covers " + std::to_string(coverLow) + " to " +
             std::to_string(coverHigh) + " screen lines (" + std::to_string(int(size)) + " counted whole), " +
             std::to_string(share) + " expected";
      return false;
    }
    axis->solidStart.push_back(solid[size_t(g)].start);
    axis->solidEnd.push_back(solid[size_t(g)].end);
  }
  return true;
}

bool CheckSharp(const Image& shot, Rect r, const Image& frame, std::string* why) {
  if (r.x + r.width > shot.width || r.y + r.height > shot.height) {
    *why = "screenshot too small";
    return false;
  }
  auto column = [&](int x) {
    std::vector<int> v;
    for (int y = 0; y < r.height; ++y) {
      const uint32_t p = shot.At(r.x + x, r.y + y);
      v.insert(v.end(), {int(p >> 16), int(p >> 8 & 0xFF), int(p & 0xFF)});
    }
    return v;
  };
  auto row = [&](int y) {
    std::vector<int> v;
    for (int x = 0; x < r.width; ++x) {
      const uint32_t p = shot.At(r.x + x, r.y + y);
      v.insert(v.end(), {int(p >> 16), int(p >> 8 & 0xFF), int(p & 0xFF)});
    }
    return v;
  };
  auto sameColumns = [&](int a, int b) {
    for (int y = 0; y < r.height; ++y) {
      if (shot.At(r.x + a, r.y + y) != shot.At(r.x + b, r.y + y)) return false;
    }
    return true;
  };
  auto sameRows = [&](int a, int b) {
    return std::memcmp(&shot.rgb[(size_t(r.y + a) * size_t(shot.width) + size_t(r.x)) * 3],
                       &shot.rgb[(size_t(r.y + b) * size_t(shot.width) + size_t(r.x)) * 3], size_t(r.width) * 3) == 0;
  };
  auto frameColumns = [&](int a, int b) {
    for (int y = 0; y < 200; ++y) {
      if (frame.At(a, y) != frame.At(b, y)) return false;
    }
    return true;
  };
  auto frameRows = [&](int a, int b) {
    return std::memcmp(&frame.rgb[size_t(a) * 960], &frame.rgb[size_t(b) * 960], 960) == 0;
  };
  Axis across, down;
  std::string axisWhy;
  if (!CheckSharpAxis(r.width, 320, sameColumns, column, frameColumns, &across, &axisWhy)) {
    *why = "columns: " + axisWhy;
    return false;
  }
  if (!CheckSharpAxis(r.height, 200, sameRows, row, frameRows, &down, &axisWhy)) {
    *why = "rows: " + axisWhy;
    return false;
  }
  // Every solid block shows its frame pixel.
  for (size_t gy = 0; gy < down.solidStart.size(); ++gy) {
    for (size_t gx = 0; gx < across.solidStart.size(); ++gx) {
      const uint32_t want = frame.At(across.groupFirstLine[gx], down.groupFirstLine[gy]);
      for (int y = down.solidStart[gy]; y < down.solidEnd[gy]; ++y) {
        for (int x = across.solidStart[gx]; x < across.solidEnd[gx]; ++x) {
          if (shot.At(r.x + x, r.y + y) != want) {
            *why = "screen pixel " + std::to_string(x) + "," + std::to_string(y) + " is not its frame pixel";
            return false;
          }
        }
      }
    }
  }
  return true;
}

// Nearest-neighbour: no blending, every screen row is a whole frame row, 4 or 5 tall at 960.
bool CheckNearest(const Image& shot, Rect r, const Image& frame, std::string* why) {
  std::vector<int> heights;
  int frameRow = 0, height = 0;
  for (int y = 0; y < r.height; ++y) {
    auto matches = [&](int fr) {
      for (int x = 0; x < r.width; ++x) {
        if (shot.At(r.x + x, r.y + y) != frame.At(x * 320 / r.width, fr)) return false;
      }
      return true;
    };
    if (matches(frameRow)) {
      ++height;
    } else if (frameRow + 1 < 200 && matches(frameRow + 1)) {
      heights.push_back(height);
      ++frameRow;
      height = 1;
    } else {
      *why = "screen row " + std::to_string(y) + " is not frame row " + std::to_string(frameRow) + " or the next";
      return false;
    }
  }
  heights.push_back(height);
  if (frameRow != 199) {
    *why = "ended at frame row " + std::to_string(frameRow);
    return false;
  }
  return true;
}

// The CRT look with two screen rows per scan line: rows 4r and 4r + 2 show picture row r (each
// picture pixel solid at the middle of its columns), rows 4r + 1 and 4r + 3 are the same row
// dimmed to between a quarter and a half in every channel.
bool CheckCrt(const Image& shot, Rect r, const Image& frame, std::string* why) {
  if (r.height != 800 || r.x + r.width > shot.width || r.y + r.height > shot.height) {
    *why = "the picture area does not fit the screenshot";
    return false;
  }
  for (int row = 0; row < 200; ++row) {
    const int bright = r.y + 4 * row;
    for (int x = 0; x < r.width; ++x) {
      const uint32_t light = shot.At(r.x + x, bright);
      if (shot.At(r.x + x, bright + 2) != light || shot.At(r.x + x, bright + 3) != shot.At(r.x + x, bright + 1)) {
        *why = "scan lines of picture row " + std::to_string(row) + " differ at column " + std::to_string(x);
        return false;
      }
      const uint32_t gap = shot.At(r.x + x, bright + 1);
      for (int shift : {0, 8, 16}) {
        const int l = int(light >> shift & 0xFF), g = int(gap >> shift & 0xFF);
        if (g * 4 < l - 4 || g * 2 > l + 2) {
          *why = "the gap below picture row " + std::to_string(row) + " at column " + std::to_string(x) + " is " +
                 std::to_string(g) + " under " + std::to_string(l);
          return false;
        }
      }
    }
    for (int px = 0; px < 320; ++px) {
      const int centre = (px * r.width + r.width / 2) / 320;
      if (shot.At(r.x + centre, bright) != frame.At(px, row)) {
        *why = "picture pixel " + std::to_string(px) + "," + std::to_string(row) + " is not its frame pixel";
        return false;
      }
    }
  }
  return true;
}

// ---- the display and the program ---------------------------------------------------------------

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;  // the window's inside, on the screen
  int left = 0, right = 0, top = 0, bottom = 0;  // its frame
};

// The number after `key` in `text` (xwininfo's "  Width: 1404").
std::optional<int> NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(text.c_str() + at + key.size());
}

class WindowTest : public ::testing::Test {
 protected:
  void ScreenshotAgainstCapture(bool last, bool* same);  // below, beside its test
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool", "import", "xprop"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
    const fs::path data(FLAMESHOW_DATA_DIR);
    if (!fs::exists(data / "GFX" / "HINTER~2.PCX") || !fs::exists(data / "KLUVENOR.AMD")) {
      GTEST_SKIP() << "the show's data is not built in " << data;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = fs::temp_directory_path() / ("flameshow-window-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }

  void TearDown() override {
    if (show_ > 0) {
      ::kill(show_, SIGKILL);
      ::waitpid(show_, nullptr, 0);
    }
    StopDisplay();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // A virtual screen of its own, on a display number Xvfb picks, once it answers.
  void StartDisplay(int width, int height) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (TryDisplay(width, height)) return;
      StopDisplay();
    }
    FAIL() << "no virtual display could be started";
  }

  bool TryDisplay(int width, int height) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    testsupport::ProgramOptions options;
    options.keepOpen = {fds[1]};  // where Xvfb writes its display number
    xvfb_ = testsupport::StartProgram({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                       std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"},
                                      options, null, null);
    ::close(fds[1]);
    ::close(null);
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    while (::poll(&p, 1, 20000) > 0) {
      char c;
      if (::read(fds[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    ::close(fds[0]);
    if (number.empty()) return false;
    display_ = {"DISPLAY", ":" + number};
    return WaitFor([&] { return Tool({"xdotool", "getdisplaygeometry"}).has_value(); }, 20s);
  }

  // openbox on the display, once it has finished starting. It announces itself on the root
  // window early, but a window mapped during the rest of its start may go unmanaged (never
  // framed, never even mapped): it is ready once it answers a request to change the desktop.
  // A fresh display may refuse the first connection (see Launch); an openbox that ends so is
  // started again. One that is merely slow (a busy machine) is waited for.
  void StartWindowManager() {
    int starts = 0;
    bool ended = true, switched = false;
    const bool up = WaitFor(
        [&] {
          if (ended) {
            if (starts == 3) return true;
            ++starts;
            const int said = ::open((dir_ / "wm.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            testsupport::ProgramOptions options;
            options.environment = {display_};
            wm_ = testsupport::StartProgram({"openbox"}, options, said, said);
            ::close(said);
            ended = switched = false;
          }
          if (::waitpid(wm_, nullptr, WNOHANG) == wm_) {
            wm_ = 0;
            ended = true;
            return false;
          }
          // Asked until it is done: a request that comes while it is starting may be lost.
          const std::string desktop = switched ? "0" : "1";
          if (!Tool({"xdotool", "set_desktop", desktop})) return false;
          const auto now = Tool({"xprop", "-root", "_NET_CURRENT_DESKTOP"});
          if (now && now->find("= " + desktop) != std::string::npos) {
            if (switched) return true;
            switched = true;
          }
          return false;
        },
        3 * kPatience);
    if (!up || ended) FAIL() << "openbox did not start (" << starts << " starts): " << WindowManagerState();
  }

  // The window and its frame as the window manager has put them (nullopt until it has framed
  // the window).
  std::optional<Geometry> Look() {
    const auto info = Tool({"xwininfo", "-id", window_});
    const auto extents = Tool({"xprop", "-id", window_, "_NET_FRAME_EXTENTS"});
    if (!info || !extents || extents->find('=') == std::string::npos) return std::nullopt;
    Geometry g;
    g.x = NumberAfter(*info, "Absolute upper-left X:").value_or(-1);
    g.y = NumberAfter(*info, "Absolute upper-left Y:").value_or(-1);
    g.width = NumberAfter(*info, "Width:").value_or(0);
    g.height = NumberAfter(*info, "Height:").value_or(0);
    if (std::sscanf(extents->c_str() + extents->find('=') + 1, " %d, %d, %d, %d", &g.left, &g.right, &g.top,
                    &g.bottom) != 4) {
      return std::nullopt;
    }
    return g;
  }

  // Whether the window, framed and title bar included, lies inside a `width` x `height` screen;
  // `g` gets what was seen.
  bool FramedInside(int width, int height, std::optional<Geometry>* g) {
    *g = Look();
    const Geometry& w = g->value_or(Geometry{});
    return *g && w.top > 0 && w.x - w.left >= 0 && w.y - w.top >= 0 && w.x + w.width + w.right <= width &&
           w.y + w.height + w.bottom <= height;
  }

  // What openbox said and whether it still runs, for a failure's message.
  std::string WindowManagerState() {
    std::string state = wm_ > 0 && ::waitpid(wm_, nullptr, WNOHANG) == 0 ? "openbox runs" : "openbox has ended";
    const std::string said = ReadAll(dir_ / "wm.txt");
    return said.empty() ? state : state + "; it said: " + said;
  }

  void StopDisplay() {
    if (wm_ > 0) {
      ::kill(wm_, SIGTERM);
      ::waitpid(wm_, nullptr, 0);
    }
    wm_ = 0;
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
    }
    xvfb_ = 0;
  }

  // A display and the show in it. On a loaded machine a fresh display has been seen to
  // refuse the show's connection right after it answered xdotool; such a start is tried again.
  void Launch(int width, int height, const Environment& env = {}, const std::vector<std::string>& arguments = {},
              bool windowManager = false) {
    std::string why;
    for (int attempt = 0; attempt < 3; ++attempt) {
      ASSERT_NO_FATAL_FAILURE(StartDisplay(width, height));
      if (windowManager) {
        ASSERT_NO_FATAL_FAILURE(StartWindowManager());
      }
      if (TryShow(env, arguments, &why)) return;
      StopDisplay();
    }
    FAIL() << why;
  }

  bool TryShow(const Environment& extraEnv, const std::vector<std::string>& arguments, std::string* why) {
    audio_ = dir_ / "audio.raw";
    const int out = ::open((dir_ / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open((dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Settings and screenshots of the test's own, never the user's.
    Environment env = {display_,
                       {"SDL_VIDEODRIVER", "x11"},
                       {"SDL_AUDIODRIVER", "disk"},
                       {"SDL_DISKAUDIOFILE", audio_.string()},
                       {"XDG_CONFIG_HOME", (dir_ / "config").string()},
                       {"XDG_PICTURES_DIR", (dir_ / "pictures").string()}};
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());  // later ones win
    testsupport::ProgramOptions options;
    options.environment = env;
    std::vector<std::string> argv = {FLAMESHOW_EXE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    show_ = testsupport::StartProgram(argv, options, out, err);
    ::close(out);
    ::close(err);
    bool ended = false;
    const bool found = WaitFor([&] {
      if (::waitpid(show_, nullptr, WNOHANG) == show_) {
        show_ = 0;
        ended = true;
        return true;
      }
      const auto ids = Tool({"xdotool", "search", "--name", "^flameshow"});
      if (!ids || ids->empty()) return false;
      window_ = ids->substr(0, ids->find('\n'));
      return true;
    });
    if (ended) *why = "the show ended at once: " + ReadAll(dir_ / "err.txt");
    if (!found) *why = "no window";
    return found && !ended;
  }

  std::optional<std::string> Tool(const std::vector<std::string>& argv) { return Output(argv, {display_}); }

  // Presses and releases `key`. A key that ends the show is only pressed: the window may be gone
  // before the release would reach it.
  void Key(const std::string& key, bool endsTheShow = false) {
    ASSERT_FALSE(window_.empty());
    std::string why;
    if (!Output({"xdotool", endsTheShow ? "keydown" : "key", "--window", window_, key}, {display_}, &why)) {
      int status = 0;
      const bool ended = show_ > 0 && ::waitpid(show_, &status, WNOHANG) == show_;
      if (ended) show_ = 0;
      FAIL() << key << ": " << why << "; the show " << (ended ? "ended with status " + std::to_string(status) : "runs")
             << ", its errors: " << ReadAll(dir_ / "err.txt");
    }
  }

  std::string Title() { return Tool({"xdotool", "getwindowname", window_}).value_or(""); }

  bool TitleShows(const std::string& text, bool shows = true) {
    return WaitFor([&] { return (Title().find(text) != std::string::npos) == shows; });
  }

  std::optional<Image> Shot() {
    if (window_.empty()) return std::nullopt;  // import would wait for a click
    const auto data = Tool({"import", "-window", window_, "-depth", "8", "ppm:-"});
    return data ? ParsePpm(*data) : std::nullopt;
  }

  // A screenshot that two takes in a row agree on (the window has finished drawing).
  std::optional<Image> SettledShot(int width, int height) {
    std::optional<Image> last, now;
    WaitFor([&] {
      last = now;
      now = Shot();
      return now && last && *now == *last && now->width == width && now->height == height && now->Brightness() > 1;
    });
    return now;
  }

  // Waits until the fade-in from black is over.
  void WaitForPicture() {
    ASSERT_TRUE(WaitFor([&] {
      const auto shot = Shot();
      return shot && shot->Brightness() > 60;
    })) << "the picture did not come up";
  }

  uintmax_t AudioBytes() {
    std::error_code ec;
    const uintmax_t n = fs::file_size(audio_, ec);
    return ec ? 0 : n;
  }

  // True if the device stream holds only silence from byte `from` to byte `to`.
  bool Silent(uintmax_t from, uintmax_t to) {
    const std::string bytes = ReadAll(audio_);
    if (to > bytes.size() || from > to) return false;
    for (uintmax_t i = from; i < to; ++i) {
      if (bytes[i] != 0) return false;
    }
    return true;
  }
  bool SoundAfter(uintmax_t from) {
    const std::string bytes = ReadAll(audio_);
    for (uintmax_t i = from; i < bytes.size(); ++i) {
      if (bytes[i] != 0) return true;
    }
    return false;
  }

  // The program's end: its exit code, or -1 if it did not end in time.
  int WaitForExit() {
    int status = 0;
    const bool ended = WaitFor([&] { return ::waitpid(show_, &status, WNOHANG) == show_; });
    if (!ended) return -1;
    show_ = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Whether the window shows something else than `shot` now.
  bool Changed(const Image& shot) {
    const auto now = Shot();
    return now && !(*now == shot);
  }

  // One ESC ends the main scene, the next one the finale: it starts from white and fades to its
  // dark flame letters, unlike anything of the main scene once the picture is up.
  // `quiet`: nothing on standard error either.
  void EndWithEscape(bool quiet = true) {
    ASSERT_NO_FATAL_FAILURE(Key("Escape"));
    ASSERT_NO_FATAL_FAILURE(WaitForFinale());
    ASSERT_NO_FATAL_FAILURE(Key("Escape", true));
    EXPECT_EQ(WaitForExit(), 0);
    EXPECT_EQ(ReadAll(dir_ / "out.txt"), "");
    if (quiet) {
      EXPECT_EQ(ReadAll(dir_ / "err.txt"), "");
    }
  }

  // After the ESC that ends the main scene: the finale, seen white or already dark (a slow
  // screenshot on a busy machine may miss the white).
  void WaitForFinale() {
    int status = 0;
    bool ended = false;
    const bool finale = WaitFor([&] {
      const auto shot = Shot();
      if (shot && (shot->Brightness() > 200 || shot->Brightness() < 30)) return true;
      ended = ::waitpid(show_, &status, WNOHANG) == show_;
      return ended;
    });
    if (ended) show_ = 0;
    ASSERT_FALSE(ended) << "the show ended on one ESC with status " << status << ": " << ReadAll(dir_ / "err.txt");
    ASSERT_TRUE(finale) << "no finale";
  }

  fs::path dir_;
  fs::path audio_;
  Environment::value_type display_;  // DISPLAY, naming the virtual screen of this test
  std::string window_;
  pid_t xvfb_ = 0;
  pid_t wm_ = 0;
  pid_t show_ = 0;
};

TEST_F(WindowTest, OpensAt1600x1200WithTheIconInEverySize) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200));
  const auto geometry = Tool({"xdotool", "getwindowgeometry", window_});
  ASSERT_TRUE(geometry);
  EXPECT_NE(geometry->find("Geometry: 1600x1200"), std::string::npos) << *geometry;
  const auto icon = Tool({"xprop", "-id", window_, "-notype", "32c", "_NET_WM_ICON"});
  ASSERT_TRUE(icon);
  // "_NET_WM_ICON = 16, 16, <256 pixels>, 32, 32, ...": walk the sizes.
  std::vector<long> values;
  std::string text = icon->substr(icon->find('=') + 1);
  for (char& c : text) {
    if (c == ',') c = ' ';
  }
  std::istringstream in(text);
  for (long v; in >> v;) values.push_back(v);
  std::vector<long> sizes;
  for (size_t i = 0; i + 1 < values.size(); i += 2 + size_t(values[i] * values[i + 1])) {
    EXPECT_EQ(values[i], values[i + 1]);
    sizes.push_back(values[i]);
  }
  EXPECT_EQ(sizes, (std::vector<long>{16, 32, 48, 64, 128, 256}));
  ASSERT_NO_FATAL_FAILURE(EndWithEscape());
}

TEST_F(WindowTest, OnASmallerScreenOpensAtTheLargest4x3SizeThatFits) {
  ASSERT_NO_FATAL_FAILURE(Launch(1280, 1024));
  const auto geometry = Tool({"xdotool", "getwindowgeometry", window_});
  ASSERT_TRUE(geometry);
  EXPECT_NE(geometry->find("Geometry: 1280x960"), std::string::npos) << *geometry;
}

TEST_F(WindowTest, WithoutASoundDeviceOneLineSaysSoAndTheSoundLibraryKeepsQuiet) {
  // ALSA asked for a device that does not exist: it has lines of its own to say about that.
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200, {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "flameshow-no-such-device"}}));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  ASSERT_NO_FATAL_FAILURE(EndWithEscape(false));
  const std::string err = ReadAll(dir_ / "err.txt");
  EXPECT_EQ(err.rfind("flameshow: no sound device (", 0), 0u) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST_F(WindowTest, ScalingModesPixelByPixel) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  Key("Pause");  // one frame to look at in every mode
  ASSERT_TRUE(TitleShows("[paused]"));

  // At 1600 x 1200 every picture pixel is 5 x 6 screen pixels, also in the sharp mode.
  const auto big = SettledShot(1600, 1200);
  ASSERT_TRUE(big);
  std::string why;
  const auto frame = ReadBlocks(*big, {0, 0, 1600, 1200}, 5, 6, &why);
  ASSERT_TRUE(frame) << why;

  // 1280 x 960: sharp is 4 x 4.8, the seams blended.
  ASSERT_TRUE(Tool({"xdotool", "windowsize", window_, "1280", "960"}));
  auto shot = SettledShot(1280, 960);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(CheckSharp(*shot, {0, 0, 1280, 960}, *frame, &why)) << why;

  // Whole multiples: 3 x 4 blocks, 960 x 800, black bars around.
  Key("F10");
  ASSERT_TRUE(TitleShows("scaling: whole multiples"));
  shot = SettledShot(1280, 960);
  ASSERT_TRUE(shot);
  const auto blocks = ReadBlocks(*shot, {160, 80, 960, 800}, 3, 4, &why);
  ASSERT_TRUE(blocks) << why;
  EXPECT_TRUE(*blocks == *frame);
  EXPECT_TRUE(BarsBlack(*shot, {160, 80, 960, 800}));

  // Nearest: whole frame rows, unevenly tall.
  Key("F10");
  ASSERT_TRUE(TitleShows("scaling: nearest"));
  shot = SettledShot(1280, 960);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(CheckNearest(*shot, {0, 0, 1280, 960}, *frame, &why)) << why;

  // CRT: 400 scan lines of two screen rows each, the second the dark gap, 1066 x 800.
  Key("F10");
  ASSERT_TRUE(TitleShows("scaling: crt"));
  shot = SettledShot(1280, 960);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(CheckCrt(*shot, {107, 80, 1066, 800}, *frame, &why)) << why;
  EXPECT_TRUE(BarsBlack(*shot, {107, 80, 1066, 800}));

  // Back to sharp, and a shape the picture does not fill: bars left and right.
  Key("F10");
  ASSERT_TRUE(TitleShows("scaling: sharp"));
  ASSERT_TRUE(Tool({"xdotool", "windowsize", window_, "1500", "960"}));
  shot = SettledShot(1500, 960);
  ASSERT_TRUE(shot);
  EXPECT_TRUE(CheckSharp(*shot, {110, 0, 1280, 960}, *frame, &why)) << why;
  EXPECT_TRUE(BarsBlack(*shot, {110, 0, 1280, 960}));

  ASSERT_NO_FATAL_FAILURE(EndWithEscape());  // ESC while paused ends the scene as without the pause
}

TEST_F(WindowTest, PauseHoldsTheFrameAndSendsSilenceThenTheShowGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());

  Key("Pause");
  ASSERT_TRUE(TitleShows("[paused]"));
  std::this_thread::sleep_for(500ms);  // a block the device was filling when the key came
  const uintmax_t pausedFrom = AudioBytes();
  const auto before = Shot();
  std::this_thread::sleep_for(1000ms);
  const uintmax_t pausedTo = AudioBytes();
  const auto during = Shot();
  ASSERT_TRUE(before && during);
  EXPECT_TRUE(*before == *during) << "no tick: the show waits where it is";
  EXPECT_GT(pausedTo, pausedFrom) << "the device is fed";
  EXPECT_TRUE(Silent(pausedFrom, pausedTo)) << "with silence";

  Key("alt+Pause");  // the other pause key resumes as well
  ASSERT_TRUE(TitleShows("[paused]", false));
  EXPECT_TRUE(WaitFor([&] { return SoundAfter(pausedTo); })) << "the music goes on";
  EXPECT_TRUE(WaitFor([&] { return Changed(*during); })) << "and so does the show";

  Key("ctrl+F8");
  ASSERT_TRUE(TitleShows("[muted]"));
  std::this_thread::sleep_for(500ms);
  const uintmax_t mutedFrom = AudioBytes();
  const auto mutedShot = Shot();
  std::this_thread::sleep_for(1000ms);
  const uintmax_t mutedTo = AudioBytes();
  ASSERT_TRUE(mutedShot);
  EXPECT_TRUE(Silent(mutedFrom, mutedTo)) << "muted";
  EXPECT_GT(mutedTo, mutedFrom);
  EXPECT_TRUE(WaitFor([&] { return Changed(*mutedShot); })) << "the show goes on while muted";
  Key("ctrl+F8");
  ASSERT_TRUE(TitleShows("[muted]", false));
  EXPECT_TRUE(WaitFor([&] { return SoundAfter(mutedTo); }));

  ASSERT_NO_FATAL_FAILURE(EndWithEscape());
}

TEST_F(WindowTest, ThePointerHidesOverTheWindowAfterAMomentWithoutMovement) {
#ifndef CURSOR_PROBE
  GTEST_SKIP() << "built without the XFixes helper";
#else
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  auto pointer = [&] { return Tool({CURSOR_PROBE}).value_or(""); };
  // Moved over the window: shown (looked at at once; a slow look may come after the moment
  // has passed, so it is tried a few times).
  bool shown = false;
  for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", window_, std::to_string(300 + 40 * attempt), "400"}));
    shown = WaitFor([&] { return pointer() == "shown\n"; }, 500ms);
  }
  EXPECT_TRUE(shown);
  // Still: hidden after a moment.
  EXPECT_TRUE(WaitFor([&] { return pointer() == "hidden\n"; }, 10s));
  ASSERT_NO_FATAL_FAILURE(EndWithEscape());
#endif
}

TEST_F(WindowTest, AWindowDestroyedFromOutsideEndsTheShowAsClosingItDoes) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  ASSERT_TRUE(Tool({"xdotool", "windowclose", window_}));
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(ReadAll(dir_ / "out.txt"), "");
  EXPECT_EQ(ReadAll(dir_ / "err.txt"), "");
}

TEST_F(WindowTest, AWindowDestroyedWhilePausedEndsTheShowToo) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  Key("Pause");
  ASSERT_TRUE(TitleShows("[paused]"));
  ASSERT_TRUE(Tool({"xdotool", "windowclose", window_}));
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(ReadAll(dir_ / "err.txt"), "");
}

// ---- the window on a desktop, the options, the screenshot -----------------------------------

struct ScreenCase {
  int width, height;
  bool fitsWhole;  // 1600 x 1200 with its frame
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class WindowOnADesktop : public WindowTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(WindowOnADesktop, TheWholeWindowFitsTheScreenFrameAndAll) {
  const ScreenCase c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Launch(c.width, c.height, {}, {}, true));
  std::optional<Geometry> g;
  auto inside = [&] { return FramedInside(c.width, c.height, &g); };
  ASSERT_TRUE(WaitFor(inside)) << "frame " << (g ? std::to_string(g->x - g->left) + "," + std::to_string(g->y - g->top) +
                                                       " to " + std::to_string(g->x + g->width + g->right) + "," +
                                                       std::to_string(g->y + g->height + g->bottom)
                                                 : "unknown")
                               << "; " << WindowManagerState();
  std::this_thread::sleep_for(1500ms);  // and it stays so
  ASSERT_TRUE(inside());
  EXPECT_EQ(g->width * 3, g->height * 4) << g->width << "x" << g->height << " is 4:3";
  if (c.fitsWhole) {
    EXPECT_EQ(g->width, 1600);
    EXPECT_EQ(g->height, 1200);
  } else {
    // The largest 4:3 size in steps of 4 x 3: one step more would not fit.
    EXPECT_TRUE(g->width + 4 + g->left + g->right > c.width || g->height + 3 + g->top + g->bottom > c.height)
        << g->width << "x" << g->height;
  }
  EXPECT_EQ(ReadAll(dir_ / "err.txt"), "");
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowOnADesktop,
                         ::testing::Values(ScreenCase{1920, 1080, false}, ScreenCase{1366, 768, false},
                                           ScreenCase{1024, 768, false}, ScreenCase{1920, 1440, true}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) {
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

// The smallest size is a hint to the window manager, which keeps to it. The window is made
// smaller once it has been fitted to its frame: a resize on its way while the program fits
// the window would be overtaken by the program's own.
TEST_F(WindowTest, TheWindowGoesNoSmallerThan320x240) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200, {}, {}, true));
  std::optional<Geometry> g;
  ASSERT_TRUE(WaitFor([&] { return FramedInside(1920, 1200, &g); })) << WindowManagerState();
  ASSERT_TRUE(Tool({"xdotool", "windowsize", window_, "100", "80"}));
  std::string geometry;
  EXPECT_TRUE(WaitFor([&] {
    geometry = Tool({"xdotool", "getwindowgeometry", window_}).value_or("");
    return geometry.find("Geometry: 320x240") != std::string::npos;
  })) << geometry;
}

// A size the user gave the window before the window manager framed it stays, even where the
// frame then does not fit the screen: the program fits only the size it opened the window at.
TEST_F(WindowTest, AWindowResizedBeforeItsFrameIsKnownKeepsItsSize) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200));
  ASSERT_TRUE(Tool({"xdotool", "windowsize", window_, "1500", "1190"}));
  // The program takes its events in order: once it has seen the key, it has seen the size.
  Key("Pause");
  ASSERT_TRUE(TitleShows("[paused]"));
  ASSERT_NO_FATAL_FAILURE(StartWindowManager());
  ASSERT_TRUE(WaitFor([&] {
    const auto extents = Tool({"xprop", "-id", window_, "_NET_FRAME_EXTENTS"});
    return extents && extents->find('=') != std::string::npos;
  })) << WindowManagerState();
  // And once it has seen the next key, it has seen the frame and done what it does about it.
  Key("Pause");
  ASSERT_TRUE(TitleShows("[paused]", false));
  const auto geometry = Tool({"xdotool", "getwindowgeometry", window_});
  ASSERT_TRUE(geometry);
  EXPECT_NE(geometry->find("Geometry: 1500x1190"), std::string::npos) << *geometry;
  EXPECT_EQ(ReadAll(dir_ / "err.txt"), "");
}

TEST_F(WindowTest, AnUnknownArgumentIsNamedOnceAndTheShowRuns) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200, {}, {"--no-such-option"}));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  ASSERT_NO_FATAL_FAILURE(EndWithEscape(false));
  const std::string err = ReadAll(dir_ / "err.txt");
  EXPECT_EQ(err.rfind("flameshow: unknown argument '--no-such-option'", 0), 0u) << err;
  EXPECT_NE(err.find("--help"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

TEST_F(WindowTest, HelpAndVersionPrintWithoutAWindow) {
  for (const std::string option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    testsupport::ProgramOptions options;
    options.environment = {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}};
    options.timeLimitSeconds = 30;
    const testsupport::ProgramRun run = testsupport::RunProgram({FLAMESHOW_EXE, option, "--fullscreen"}, options);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind(option == "--help" ? "usage: flameshow" : "flameshow ", 0), 0u) << run.out;
  }
}

// F10 and F11 are remembered for the next run; an option wins over what is remembered.
TEST_F(WindowTest, TheScalingIsRememberedAndAnOptionWins) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  Key("F10");
  ASSERT_TRUE(TitleShows("scaling: whole multiples"));
  EXPECT_TRUE(WaitFor([&] { return ReadAll(dir_ / "config" / "flameshow" / "settings") == "scaling = whole\n"; }));
  ASSERT_NO_FATAL_FAILURE(EndWithEscape());
  StopDisplay();

  // Whole multiples at 1600 x 1200: 5 x 6 blocks in both modes, so the look tells nothing;
  // F10 from whole multiples goes to nearest, from crt to sharp.
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  Key("F10");
  ASSERT_TRUE(TitleShows("scaling: nearest"));
  ASSERT_NO_FATAL_FAILURE(EndWithEscape());
  StopDisplay();

  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200, {}, {"--scale", "crt"}));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  Key("F10");
  ASSERT_TRUE(TitleShows("scaling: sharp"));
  ASSERT_NO_FATAL_FAILURE(EndWithEscape());
}

// Ctrl+F5: the frame on screen as the 320 x 200 palette picture, which is the capture tool's
// frame of the same show clock, and at 1600 x 1200 in 5 x 6 blocks; the title names it.
// Ctrl+F5 in the show, then the capture of the same moment. `*same`: the small picture equals the
// captured frame; a difference is a failure only when `last`.
void WindowTest::ScreenshotAgainstCapture(bool last, bool* same) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  Key("ctrl+F5");
  ASSERT_TRUE(TitleShows("saved ")) << Title();
  const fs::path folder = dir_ / "pictures" / "flameshow";
  std::vector<fs::path> files;
  ASSERT_TRUE(WaitFor([&] {
    files.clear();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
    return files.size() == 2;
  }));
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
    return a.string().size() < b.string().size();  // the small one first
  });
  const std::string name = files[0].filename().string();  // flameshow-tT.png
  EXPECT_EQ(files[1].filename().string(), files[0].stem().string() + "-1600x1200.png");
  EXPECT_NE(Title().find(name), std::string::npos) << Title();
  int frameTime = 0;
  ASSERT_EQ(std::sscanf(name.c_str(), "flameshow-t%d.png", &frameTime), 1) << name;
  ASSERT_NO_FATAL_FAILURE(EndWithEscape());

  // The capture up to that moment, its frames and the show clock of each.
  const fs::path frames = dir_ / "frames", digests = dir_ / "digests.txt";
  testsupport::ProgramOptions options;
  options.timeLimitSeconds = 120;
  const auto capture = testsupport::RunProgram({FLAMESHOW_CAPTURE_EXE, "--data", FLAMESHOW_DATA_DIR, "--frames",
                                                frames.string(), "--digests", digests.string(), "--frames-max",
                                                std::to_string(frameTime + 40), "--quiet"},
                                               options);
  ASSERT_EQ(capture.exitCode, 0) << capture.err;
  std::istringstream lines(ReadAll(digests));
  int frame = -1;
  for (std::string line; std::getline(lines, line);) {
    int f = 0, t = 0;
    if (std::sscanf(line.c_str(), "frame %d time %d", &f, &t) == 2 && t == frameTime) frame = f;
  }
  ASSERT_GE(frame, 0) << "no captured frame at show clock " << frameTime;
  char captured[32];
  std::snprintf(captured, sizeof captured, "frame_%05d.png", frame);

  pcxfile::RgbaImage shot, expected, large;
  ASSERT_EQ(pcxfile::ReadPng(files[0].string(), &shot), "");
  ASSERT_EQ(pcxfile::ReadPng((frames / captured).string(), &expected), "");
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 200);
  *same = shot.rgba == expected.rgba;
  if (!*same && !last) return;
  EXPECT_TRUE(*same) << name << " against " << captured;
  ASSERT_EQ(pcxfile::ReadPng(files[1].string(), &large), "");
  ASSERT_EQ(large.width, 1600);
  ASSERT_EQ(large.height, 1200);
  int wrong = 0;
  for (int y = 0; y < 1200 && wrong < 5; ++y) {
    for (int x = 0; x < 1600 && wrong < 5; ++x) {
      const uint8_t* p = &large.rgba[(size_t(y) * 1600 + size_t(x)) * 4];
      const uint8_t* q = &shot.rgba[(size_t(y / 6) * 320 + size_t(x / 5)) * 4];
      if (!std::equal(p, p + 4, q)) ++wrong, ADD_FAILURE() << "large pixel " << x << "," << y;
    }
  }
}

// The show steps each frame's ticks with that frame's time, so its pictures are the capture
// tool's (one tick a frame) only while the window drew a frame for every tick. On a loaded machine
// the window may pass over one before the key, and the picture then differs; such a try is made
// again, and a difference three times over fails.
TEST_F(WindowTest, AScreenshotIsTheCaptureToolsFrameOfThatMoment) {
  for (int attempt = 1;; ++attempt) {
    bool same = false;
    ASSERT_NO_FATAL_FAILURE(ScreenshotAgainstCapture(attempt == 3, &same));
    if (same || attempt == 3) break;
    StopDisplay();
    fs::remove_all(dir_ / "pictures");
    fs::remove_all(dir_ / "frames");
    fs::remove(dir_ / "digests.txt");
  }
}

// --loop: when the show ends, it starts again from its first frame (a fresh program in the
// same state of the window), until the window is closed.
TEST_F(WindowTest, WithLoopTheShowStartsAgainUntilTheWindowIsClosed) {
  ASSERT_NO_FATAL_FAILURE(Launch(1920, 1200, {}, {"--loop", "--scale", "nearest"}));
  ASSERT_NO_FATAL_FAILURE(WaitForPicture());
  ASSERT_NO_FATAL_FAILURE(Key("Escape"));
  ASSERT_NO_FATAL_FAILURE(WaitForFinale());
  ASSERT_NO_FATAL_FAILURE(Key("Escape", true));
  // The start again: a window whose picture fades in from black, in the mode it had.
  bool dark = false;
  const bool again = WaitFor([&] {
    if (::waitpid(show_, nullptr, WNOHANG) == show_) {
      show_ = 0;
      return true;
    }
    const auto ids = Tool({"xdotool", "search", "--name", "^flameshow"});
    if (!ids || ids->empty()) return false;
    window_ = ids->substr(0, ids->find('\n'));
    const auto shot = Shot();
    if (!shot) return false;
    dark = dark || shot->Brightness() < 30;
    return dark && shot->Brightness() > 60;
  });
  ASSERT_NE(show_, 0) << "the show ended: " << ReadAll(dir_ / "err.txt");
  ASSERT_TRUE(again) << "the show did not start again";
  Key("F10");
  EXPECT_TRUE(TitleShows("scaling: crt")) << "F10 from nearest";
  ASSERT_TRUE(Tool({"xdotool", "windowclose", window_}));
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_EQ(ReadAll(dir_ / "err.txt"), "");
}

}  // namespace
