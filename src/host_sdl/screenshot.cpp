// Screenshots: two PNG files per press, under names that are never used twice.
#include "host_sdl/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pc/host.h"
#include "pcxfile/png_file.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr int kBlockWidth = 5, kBlockHeight = 6;  // 1600 x 1200, 4:3

// Opens a new file `stem` + `suffix` + ".png" in `folder` (or the stem with -2, -3, ...
// when that name is taken); never replaces a file. Sets `name` to the name used.
std::FILE* CreateNew(const std::string& folder, const std::string& stem, const std::string& suffix,
                     std::string* name, int* error) {
  // Tries up to 999 names. With the stem flameshow-t0042 and no suffix these are
  // flameshow-t0042.png, then flameshow-t0042-2.png and so on; when all are taken the caller gets
  // EEXIST.
  for (int n = 1; n < 1000; ++n) {
    std::string candidate = stem + (n > 1 ? "-" + std::to_string(n) : "") + suffix + ".png";
    const std::string path = folder.empty() ? candidate : folder + "/" + candidate;
    // O_EXCL makes the test for an existing name and the creation one step, so a file that another
    // process creates meanwhile is not overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      *name = path;
      std::FILE* file = ::fdopen(fd, "wb");
      // On success the stream owns the descriptor. On failure it is still ours to close, and errno
      // is kept first because close and unlink may change it.
      if (file == nullptr) {
        *error = errno;
        ::close(fd);
        ::unlink(path.c_str());
      }
      return file;
    }
    // Only a taken name is worth another number; a missing folder or a lack of permission would
    // fail the same way again.
    if (errno != EEXIST) {
      *error = errno;
      return nullptr;
    }
  }
  *error = EEXIST;
  return nullptr;
}

// Writes one picture through `write`; "" or the reason.
template <typename WriteFn>
std::string WriteFile(const std::string& folder, const std::string& stem, const std::string& suffix,
                      std::string* name, WriteFn write) {
  int error = 0;
  std::FILE* file = CreateNew(folder, stem, suffix, name, &error);
  if (file == nullptr) {
    std::error_code ec;
    const std::string where = folder.empty() ? std::filesystem::current_path(ec).string() : folder;
    return (where.empty() ? std::string(".") : where) + ": " + std::strerror(error);
  }
  std::string why = write(file);
  // fflush hands the stream's buffer to the system and fsync waits for the disk, so a full disk
  // shows up here and not after success was reported.
  const bool flushed = std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
  const int flushError = errno;
  // fclose stands first in the condition so that it runs even when a reason is already known; the
  // earlier reason is kept.
  if (std::fclose(file) != 0 && why.empty()) why = std::strerror(errno);
  if (!flushed && why.empty()) why = std::strerror(flushError);
  // A file that failed part way is removed, so no truncated picture stays behind.
  if (!why.empty()) {
    ::unlink(name->c_str());
    return *name + ": " + why;
  }
  return "";
}

}  // namespace

// Relative or unset variables are skipped. The empty entry comes last, so the list is never empty.
std::vector<std::string> ScreenshotWriter::FolderChoices() {
  std::vector<std::string> folders;
  if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures != nullptr && pictures[0] == '/') {
    folders.push_back(std::string(pictures) + "/flameshow");
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    folders.push_back(std::string(home) + "/Pictures/flameshow");
  }
  folders.push_back("");
  return folders;
}

// Destroying a std::thread that is still joinable would terminate the program.
ScreenshotWriter::~ScreenshotWriter() { Finish(); }

void ScreenshotWriter::Finish() {
  if (thread_.joinable()) thread_.join();
}

bool ScreenshotWriter::Save(const uint8_t* screen, const uint8_t* dac, int32_t frameTime) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (busy_) return false;
    busy_ = true;
  }
  if (thread_.joinable()) thread_.join();  // long finished: busy_ was cleared at its end
  // The thread works on copies, so the caller may reuse both buffers as soon as this returns.
  std::vector<uint8_t> pixels(screen, screen + kWidth * kHeight);
  std::array<uint8_t, 768> palette{};
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = pc::DacToEightBits(dac[i]);
  thread_ = std::thread(&ScreenshotWriter::Write, this, std::move(pixels), palette, frameTime);
  return true;
}

std::optional<ScreenshotWriter::Result> ScreenshotWriter::TakeResult() {
  std::lock_guard<std::mutex> guard(lock_);
  std::optional<Result> result = std::move(result_);
  // A moved-from optional still holds a value; without the reset the same result would be handed
  // out again.
  result_.reset();
  return result;
}

// Runs on the writer thread and shares just result_ and busy_ with the other side, both set under
// lock_ at the end. The first folder that takes both files wins.
void ScreenshotWriter::Write(std::vector<uint8_t> screen, std::array<uint8_t, 768> palette, int32_t frameTime) {
  char stem[32];
  std::snprintf(stem, sizeof stem, "flameshow-t%04d", int(frameTime));
  Result result;
  std::string why;
  for (const std::string& folder : FolderChoices()) {
    std::error_code ec;
    if (!folder.empty()) {
      std::filesystem::create_directories(folder, ec);
      if (ec) {
        why = folder + ": " + ec.message();
        continue;
      }
    }
    std::string small, large;
    why = WriteFile(folder, stem, "", &small, [&](std::FILE* file) {
      return pcxfile::WriteIndexedPng(file, kWidth, kHeight, screen, palette, -1);
    });
    if (!why.empty()) continue;
    // The large one after the small one's name, so that the two go together.
    const std::string smallStem = std::filesystem::path(small).stem().string();
    // If the small picture became flameshow-t0042-2.png, this one starts from
    // flameshow-t0042-2-1600x1200.png.
    why = WriteFile(folder, smallStem, "-1600x1200", &large, [&](std::FILE* file) {
      pcxfile::RgbaImage image;
      image.width = kWidth * kBlockWidth;
      image.height = kHeight * kBlockHeight;
      image.rgba.resize(size_t(image.width) * size_t(image.height) * 4);
      for (int y = 0; y < image.height; ++y) {
        uint8_t* out = &image.rgba[size_t(y) * size_t(image.width) * 4];
        // Integer division repeats the source pixels: output rows 0 to 5 show picture row 0, and
        // output column 1599 shows picture column 319.
        const uint8_t* row = &screen[size_t(y / kBlockHeight) * kWidth];
        for (int x = 0; x < image.width; ++x, out += 4) {
          const uint8_t* colour = &palette[size_t(row[x / kBlockWidth]) * 3];
          out[0] = colour[0];
          out[1] = colour[1];
          out[2] = colour[2];
          out[3] = 255;
        }
      }
      return pcxfile::WriteRgbaPng(file, image);
    });
    // The two files are kept as a pair: without the large one the small one goes too, and the next
    // folder is tried.
    if (!why.empty()) {
      ::unlink(small.c_str());
      continue;
    }
    result.ok = true;
    result.text = small;
    break;
  }
  // The reason is that of the last folder tried.
  if (!result.ok) result.text = "flameshow: no screenshot saved (" + why + ")";
  std::lock_guard<std::mutex> guard(lock_);
  result_ = std::move(result);
  busy_ = false;
}
