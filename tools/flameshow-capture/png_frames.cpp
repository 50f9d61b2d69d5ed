// Frames as 8-bit paletted PNG files.
#include "png_frames.h"

#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "cli/command_line.h"
#include "cli/output_file.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;

// The write callback of libpng: the io pointer is the vector given to png_set_write_fn, and each
// piece is appended to it.
void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

// libpng reports failures by jumping back to the setjmp point, so nothing with a destructor
// is made in this function after it.
bool Encode(const uint8_t* screen, const png_color* palette, std::vector<uint8_t>* out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  // An error in any later libpng call lands here with a non-zero value, so this one branch frees
  // both structs for every failure. It also serves a failed info struct, as the destroy call
  // accepts a null one.
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendBytes, NoFlush);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  // Index images gain nothing from row filters; a light deflate keeps the files small and
  // the encoding fast.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  for (int y = 0; y < kHeight; ++y) png_write_row(png, screen + size_t(y) * kWidth);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeFramePng(const uint8_t* screen, const uint8_t* dac) {
  png_color palette[256];
  for (int i = 0; i < 256; ++i) {
    palette[i].red = DacToEightBits(dac[3 * i]);
    palette[i].green = DacToEightBits(dac[3 * i + 1]);
    palette[i].blue = DacToEightBits(dac[3 * i + 2]);
  }
  std::vector<uint8_t> out;
  out.reserve(32768);
  // A failed encode may leave part of a file in the buffer. It is emptied because an empty result
  // is how WriteFramePng recognises failure.
  if (!Encode(screen, palette, &out)) out.clear();
  return out;
}

std::string FrameFileName(uint64_t index) {
  char name[40];
  // Five digits are a minimum, not a limit: index 7 gives frame_00007.png and 123456 gives
  // frame_123456.png. The longest 64-bit index has 20 digits, which makes 30 characters and fits.
  std::snprintf(name, sizeof name, "frame_%05llu.png", static_cast<unsigned long long>(index));
  return name;
}

std::string WriteFramePng(const std::string& path, const uint8_t* screen, const uint8_t* dac) {
  const std::vector<uint8_t> png = EncodeFramePng(screen, dac);
  if (png.empty()) return "the frame could not be encoded";
  // The file goes into the frames' temporary folder, which a signal removes whole.
  const int fd = cli::CreateFolderFile(path);
  FILE* file = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
  if (file == nullptr) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    return cli::ErrnoText(error);
  }
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  const int writeErrno = errno;
  if (std::fclose(file) != 0 || !written) return cli::ErrnoText(written ? errno : writeErrno);
  return "";
}

unsigned PngEncoderThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  // Leaves one core free and stops at 8: 4 cores give 3 threads, 16 give 8. An unknown core count
  // is reported as 0 and gives 1.
  return cores > 2 ? std::min(cores - 1, 8u) : 1u;
}
