// PNG files through libpng's classic interface: errors come back by longjmp and become
// messages here.
#include "pcxfile/png_file.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace pcxfile {

namespace {

// Lives in the frame of WritePng or ReadPng, so the text is still there after the jump back. The
// fixed array means the handler allocates nothing; a longer message is cut to 255 characters.
struct ErrorText {
  char text[256] = {};
};

// libpng requires that an error handler never returns. The message is copied into the caller's
// ErrorText first, then the jump lands at the setjmp in WritePng or ReadPng.
void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

// Replaces libpng's default of printing to stderr; a picture that only draws warnings is still
// read or written.
void OnPngWarning(png_structp, png_const_charp) {}

// Owns one stdio stream and closes it on every way out of a function. Copying is deleted because
// two owners would close the same stream twice. A failed open leaves get() null, which callers
// test while errno still holds the reason.
class File {
 public:
  File(const std::string& path, const char* mode) : file_(std::fopen(path.c_str(), mode)) {}
  ~File() {
    if (file_) std::fclose(file_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  std::FILE* get() const { return file_; }
  // Closes now and reports whether everything written reached the file.
  bool Close() {
    // fclose flushes the last buffered bytes, so a full disk may show up only here. The stream is
    // gone even when this fails, hence the null that keeps the destructor from closing it again.
    // Needs an open file.
    const bool ok = std::fclose(file_) == 0;
    file_ = nullptr;
    return ok;
  }

 private:
  std::FILE* file_;
};

// Rows are handed to libpng as pointers into one block.
std::vector<png_bytep> RowPointers(uint8_t* data, int32_t height, size_t rowBytes) {
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  // With rowBytes 12, row 2 starts at data + 24. The pointers hold only as long as the block is
  // neither resized nor freed.
  for (int32_t y = 0; y < height; ++y) rows[size_t(y)] = data + size_t(y) * rowBytes;
  return rows;
}

// Writes 8-bit samples, with rowBytes from one row to the next, and returns "" or a message. The
// stream stays open for the caller. A null palette writes no PLTE, and a transparentIndex outside
// 0..255 writes no tRNS.
std::string WritePng(std::FILE* file, int32_t width, int32_t height, int colourType, uint8_t* data, size_t rowBytes,
                     const std::array<uint8_t, 768>* palette, int transparentIndex) {
  ErrorText error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (!png) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return "out of memory";
  }
  // Built before setjmp, so an error jump neither skips the vector's destructor nor finds it half
  // changed.
  std::vector<png_bytep> rows = RowPointers(data, height, rowBytes);
  // Returns 0 when first called and nonzero when OnPngError jumps here. If the stream itself
  // failed, the system's reason is given in place of libpng's general message.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return std::ferror(file) ? std::string(std::strerror(errno)) : std::string(error.text);
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, colourType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    png_color entries[256];
    for (int i = 0; i < 256; ++i) {
      entries[i] = {(*palette)[3 * i], (*palette)[3 * i + 1], (*palette)[3 * i + 2]};
    }
    png_set_PLTE(png, info, entries, 256);
    if (transparentIndex >= 0 && transparentIndex <= 255) {
      png_byte alpha[256];
      std::memset(alpha, 255, sizeof alpha);
      alpha[transparentIndex] = 0;
      // Palette entries beyond the end of tRNS count as opaque, so the table stops at the
      // transparent one: index 5 writes six entries, five of 255 and then a 0.
      png_set_tRNS(png, info, alpha, transparentIndex + 1, nullptr);
    }
  }
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::ferror(file) ? std::strerror(errno) : "";
}

// The same into a file of that name.
std::string WritePngFile(const std::string& path, int32_t width, int32_t height, int colourType, uint8_t* data,
                         size_t rowBytes, const std::array<uint8_t, 768>* palette, int transparentIndex) {
  File file(path, "wb");
  if (!file.get()) return std::strerror(errno);
  const std::string error = WritePng(file.get(), width, height, colourType, data, rowBytes, palette, transparentIndex);
  if (!error.empty()) return error;
  // Success is reported only after the close, since WritePng may leave its last bytes in the stdio
  // buffer.
  if (!file.Close()) return std::strerror(errno);
  return "";
}

}  // namespace

std::string ReadPng(const std::string& path, RgbaImage* image) {
  File file(path, "rb");
  if (!file.get()) return std::strerror(errno);
  return ReadPng(file.get(), image);
}

// Reads from the stream's current position and leaves the stream open. The picture is built in a
// local and moved out at the very end, so on failure *image keeps what it had.
std::string ReadPng(std::FILE* in, RgbaImage* image) {
  png_byte signature[8];
  if (std::fread(signature, 1, 8, in) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    return "not a PNG file";
  }
  ErrorText error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (!png) return "out of memory";
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return "out of memory";
  }
  RgbaImage result;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return error.text;
  }
  png_init_io(png, in);
  // The signature check above has already consumed these eight bytes; without this call libpng
  // would look for them again.
  png_set_sig_bytes(png, 8);
  // The sizes are checked here, before anything is allocated for the pixels (libpng's own
  // limit would only say "Invalid IHDR data").
  png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  if (width > kLargestPngSide || height > kLargestPngSide) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "the picture is " + std::to_string(width) + " x " + std::to_string(height) + ", larger than " +
           std::to_string(kLargestPngSide) + " x " + std::to_string(kLargestPngSide);
  }
  // Deflate packs at most 1032 bytes into one: a file too small to hold the filtered rows
  // ends early, which is said before a buffer of the whole picture is made for it.
  struct stat st {};
  // Must come before the conversions below, while the row size is still that of the stored format;
  // the extra 1 is each row's filter byte. A 1000 x 1000 8-bit grey picture needs 1,001,000 bytes,
  // so a file of 969 bytes is refused and one of 970 goes on. Only regular files are tested, as a
  // pipe has no useful size.
  const uint64_t filtered = uint64_t(height) * (uint64_t(png_get_rowbytes(png, info)) + 1);
  if (::fstat(::fileno(in), &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) * 1032 < filtered) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "the image data (a file of " + std::to_string(st.st_size) + " bytes) is too short for a " +
           std::to_string(width) + " x " + std::to_string(height) + " picture";
  }
  const int colourType = png_get_color_type(png, info);
  // Everything becomes 8-bit RGBA: palettes and small greys expanded, tRNS to alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  // Adds an opaque alpha only where the picture has none: RGB 10, 20, 30 becomes 10, 20, 30, 255.
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The buffer below has exactly four bytes per pixel, so a wider row from libpng would run past
  // its end.
  if (png_get_rowbytes(png, info) != size_t(width) * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return "unsupported PNG layout";
  }
  result.width = int32_t(width);
  result.height = int32_t(height);
  result.rgba.resize(size_t(width) * size_t(height) * 4);
  rows = RowPointers(result.rgba.data(), result.height, size_t(width) * 4);
  png_read_image(png, rows.data());
  // Reads the chunks after the pixels; an error there still fails the whole read.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  *image = std::move(result);
  return "";
}

namespace {

std::string IndexedPng(int32_t width, int32_t height, const std::vector<uint8_t>& indices,
                       std::vector<uint8_t>* data) {
  // The sides are tested first, so a negative one never reaches the cast to size_t. A 4 x 3
  // picture needs exactly 12 indices.
  if (width < 1 || height < 1 || indices.size() != size_t(width) * size_t(height)) return "no picture to write";
  *data = indices;
  // WritePng takes a pointer to non-const bytes, so it is given a copy and the caller's indices
  // stay const.
  return "";
}

std::string RgbaPng(const RgbaImage& image, std::vector<uint8_t>* data) {
  if (image.width < 1 || image.height < 1 || image.rgba.size() != size_t(image.width) * size_t(image.height) * 4) {
    return "no picture to write";
  }
  *data = image.rgba;
  return "";
}

}  // namespace

std::string WriteIndexedPng(std::FILE* out, int32_t width, int32_t height, const std::vector<uint8_t>& indices,
                            const std::array<uint8_t, 768>& palette, int transparentIndex) {
  std::vector<uint8_t> data;
  std::string error = IndexedPng(width, height, indices, &data);
  if (error.empty()) {
    // One byte per index, so a row is as many bytes as the picture is wide.
    error = WritePng(out, width, height, PNG_COLOR_TYPE_PALETTE, data.data(), size_t(width), &palette, transparentIndex);
  }
  return error;
}

std::string WriteIndexedPng(const std::string& path, int32_t width, int32_t height,
                            const std::vector<uint8_t>& indices, const std::array<uint8_t, 768>& palette,
                            int transparentIndex) {
  std::vector<uint8_t> data;
  // Checked before WritePngFile opens the path: mode "wb" empties an existing file, which a wrong
  // size must not cause.
  std::string error = IndexedPng(width, height, indices, &data);
  if (error.empty()) {
    error = WritePngFile(path, width, height, PNG_COLOR_TYPE_PALETTE, data.data(), size_t(width), &palette,
                         transparentIndex);
  }
  return error;
}

std::string WriteRgbaPng(std::FILE* out, const RgbaImage& image) {
  std::vector<uint8_t> data;
  std::string error = RgbaPng(image, &data);
  if (error.empty()) {
    // Transparency is in the pixels' own alpha here, so there is no palette and -1 turns tRNS off.
    error = WritePng(out, image.width, image.height, PNG_COLOR_TYPE_RGB_ALPHA, data.data(), size_t(image.width) * 4,
                     nullptr, -1);
  }
  return error;
}

std::string WriteRgbaPng(const std::string& path, const RgbaImage& image) {
  std::vector<uint8_t> data;
  // As with indexed pictures, a size that doesn't match is turned down before the file is touched.
  std::string error = RgbaPng(image, &data);
  if (error.empty()) {
    error = WritePngFile(path, image.width, image.height, PNG_COLOR_TYPE_RGB_ALPHA, data.data(),
                         size_t(image.width) * 4, nullptr, -1);
  }
  return error;
}

}  // namespace pcxfile
