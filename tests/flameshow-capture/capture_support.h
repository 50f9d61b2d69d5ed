// Running flameshow-capture as a process, and reading back what it wrote: PNG frames,
// file digests, ffprobe's view of a file, and a folder's listing.
#pragma once

#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "flameshow-capture/show_folder.h"
#include "support/process.h"

namespace capturetest {

namespace fs = std::filesystem;

// Runs the tool with `args`, its standard output discarded; `path` replaces PATH when given
// (to hide ffmpeg).
inline testsupport::ProgramRun RunTool(const std::vector<std::string>& args, const std::string* path = nullptr) {
  std::vector<std::string> argv = {FLAMESHOW_CAPTURE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ProgramOptions options;
  options.output = "/dev/null";
  if (path != nullptr) options.environment = {{"PATH", *path}};
  return testsupport::RunProgram(argv, options);
}

// A temporary folder of the test's own, removed at the end.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name)
      : path_(fs::temp_directory_path() / ("flameshow-capture-" + name + "-" + std::to_string(::getpid()))) {
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~ScratchFolder() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// Every file and folder under `folder` (hidden ones too), with file sizes.
inline std::map<std::string, uintmax_t> Listing(const fs::path& folder) {
  std::map<std::string, uintmax_t> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? entry.file_size() : 0;
  }
  return names;
}

// A 64-bit FNV-1a digest of a file's bytes: enough to tell two captures apart.
inline uint64_t FileDigest(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> buffer(1 << 20);
  uint64_t h = 14695981039346656037ull;
  while (in) {
    in.read(buffer.data(), std::streamsize(buffer.size()));
    for (std::streamsize i = 0; i < in.gcount(); ++i) h = (h ^ uint8_t(buffer[size_t(i)])) * 1099511628211ull;
  }
  return h;
}

inline std::map<std::string, uint64_t> FolderDigests(const fs::path& folder) {
  std::map<std::string, uint64_t> digests;
  for (const auto& entry : fs::directory_iterator(folder)) digests[entry.path().filename().string()] = FileDigest(entry);
  return digests;
}

// One PNG frame as the tool wrote it.
struct PngFrame {
  bool ok = false;
  int width = 0, height = 0, bitDepth = 0, colourType = -1;
  std::vector<uint8_t> pixels;   // palette indices, row-major
  std::vector<uint8_t> palette;  // 8-bit R, G, B per entry
};

inline PngFrame ReadPngFrame(const std::string& path) {
  PngFrame frame;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return frame;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    frame.ok = false;
    return frame;
  }
  png_init_io(png, file);
  png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  frame.width = int(png_get_image_width(png, info));
  frame.height = int(png_get_image_height(png, info));
  frame.bitDepth = png_get_bit_depth(png, info);
  frame.colourType = png_get_color_type(png, info);
  png_colorp colours = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &colours, &count) != 0) {
    for (int i = 0; i < count; ++i) frame.palette.insert(frame.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
  }
  png_bytepp rows = png_get_rows(png, info);
  if (frame.bitDepth == 8 && frame.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int y = 0; y < frame.height; ++y) frame.pixels.insert(frame.pixels.end(), rows[y], rows[y] + frame.width);
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  frame.ok = true;
  return frame;
}

inline std::string FramePath(const std::string& folder, int index) {
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%05d.png", index);
  return folder + name;
}

// ffprobe's key=value lines for `entries` of the first stream of a file; empty without ffprobe.
inline std::map<std::string, std::string> Probe(const std::string& file, const std::string& entries,
                                                bool countFrames = false) {
  std::vector<std::string> argv = {"ffprobe", "-v", "error"};
  if (countFrames) argv.push_back("-count_frames");
  argv.insert(argv.end(), {"-select_streams", "0", "-show_entries", "stream=" + entries, "-of",
                           "default=noprint_wrappers=1", file});
  std::map<std::string, std::string> values;
  std::istringstream lines(testsupport::RunProgram(argv).out);
  for (std::string text; std::getline(lines, text);) {
    if (!text.empty() && text.back() == '\r') text.pop_back();
    const size_t eq = text.find('=');
    if (eq != std::string::npos) values[text.substr(0, eq)] = text.substr(eq + 1);
  }
  return values;
}

}  // namespace capturetest
