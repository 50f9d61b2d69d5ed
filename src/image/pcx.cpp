// The PCX reader. Only run-length-encoded 256-colour pictures are decoded; 2-, 4- and
// 16-colour files are accepted and left empty. Every problem stops the program.
#include "image/pcx.h"

#include <algorithm>
#include <cstring>

#include "image/picture_stop.h"
#include "pc/pc.h"
#include "vga/vga.h"

PcxHeaderRecord PcxHeader;

namespace {

constexpr uint32_t kTargetBytes = 65536;
constexpr size_t kNameLength = 80;
constexpr uint16_t kReadBlockBytes = 4096;
constexpr size_t kReadBufferBytes = 4097;
constexpr int32_t kLineBufferBytes = 4001;
constexpr uint32_t kPaletteBlockBytes = 769;  // the marker byte 12 and 256 x (R, G, B)
constexpr uint8_t kPaletteMarker = 12;
constexpr uint32_t kImageDataOffset = 128;
constexpr std::string_view kLineTooLong = "a scan line longer than the reader's line buffer";
// The decode mode set by a 256-colour header (19, the number of the 256-colour video mode).
constexpr int16_t kDecode256Colours = 19;

// What the reader keeps from one file to the next.
uint8_t ReaderPalette[768];
int16_t DecodeMode = 0;
int16_t LastLine = 0;

// The open file and the two work buffers of one call. Buffers that no read has filled read
// as 0. If a test catches the program stop, unwinding gives everything back; a real stop
// leaves it to the operating system.
struct PcxFile {
  std::string_view name;  // as the show opens it, for messages
  pc::FileHandle handle = 0;
  bool open = false;
  uint8_t* readBuffer = nullptr;
  uint16_t readPosition = 0;
  uint8_t* lineBuffer = nullptr;

  PcxFile() {
    readBuffer = static_cast<uint8_t*>(pc::Allocate(kReadBufferBytes));
    lineBuffer = static_cast<uint8_t*>(pc::Allocate(kLineBufferBytes));
    std::memset(readBuffer, 0, kReadBufferBytes);
    std::memset(lineBuffer, 0, kLineBufferBytes);
  }
  ~PcxFile() {
    if (open) pc::DosClose(handle);
    FreeBuffers();
  }
  void FreeBuffers() {
    pc::Release(readBuffer);
    pc::Release(lineBuffer);
    readBuffer = lineBuffer = nullptr;
  }
};

// A failed file operation outside the image data stops like the run-time environment does:
// with its I/O error number and no German message (one line of the remake's own says what
// failed).
void Check(const PcxFile& file, int error, std::string_view what) {
  if (error != 0) StopOnPictureIoError(file.name, error, what);
}

void CloseFile(PcxFile& file) {
  file.open = false;
  Check(file, pc::DosClose(file.handle), "the file cannot be closed");
}

// Reads exactly `count` bytes; a short read is a read error.
void ReadExactly(PcxFile& file, void* buffer, uint32_t count, std::string_view what) {
  uint32_t got = 0;
  Check(file, pc::DosRead(file.handle, buffer, count, &got), what);
  if (got != count) StopOnPictureIoError(file.name, pc::kReadError, what);
}

[[noreturn]] void RefuseHeader(PcxFile& file, std::string_view problem) {
  CloseFile(file);
  StopWithPictureMessage(file.name, {kNotPcxText}, problem);
}

[[noreturn]] void RefuseKind(PcxFile& file, std::string_view problem) {
  CloseFile(file);
  StopWithWrongKindMessage(file.name, problem);
}

// The data cases write their message before closing the file.
[[noreturn]] void RefuseData(PcxFile& file, std::string_view problem) {
  ShowPictureMessage({kReadFailedText});
  CloseFile(file);
  StopAfterPictureMessage(file.name, problem);
}

// The palette block sits in the last 769 bytes. A file shorter than that makes the offset wrap
// far past the end, and the read there fails.
void ReadPcxPalette256(PcxFile& file) {
  uint32_t size = 0;
  Check(file, pc::DosFileSize(file.handle, &size), "its size cannot be read");
  Check(file, pc::DosSeek(file.handle, size - kPaletteBlockBytes), "its 256-colour palette block cannot be reached");
  uint8_t marker = 0;
  ReadExactly(file, &marker, 1, "too short for the 256-colour palette block at its end");
  if (marker == kPaletteMarker) {
    uint8_t palette[768];
    ReadExactly(file, palette, sizeof palette, "its 256-colour palette block cannot be read");
    std::memcpy(ReaderPalette, palette, sizeof palette);
  }
  // Without the marker the reader palette keeps the previous file's colours, but the image
  // data is still read from its own start, not from the palette block.
  Check(file, pc::DosSeek(file.handle, kImageDataOffset), "its image data cannot be reached");
}

void ReadPcxHeader(PcxFile& file) {
  uint32_t got = 0;
  Check(file, pc::DosRead(file.handle, &PcxHeader, sizeof PcxHeader, &got), "its header cannot be read");
  if (got != sizeof PcxHeader) RefuseHeader(file, "too short for a PCX header");
  const PcxHeaderRecord& header = PcxHeader;
  if (header.manufacturer != 10 || header.encoding != 1) RefuseHeader(file, "not a run-length encoded PCX picture");

  const bool sixteenColours = header.planes == 4 && header.bitsPerPixel == 1;
  const bool fourOrTwoColours = header.planes == 1 && (header.bitsPerPixel == 1 || header.bitsPerPixel == 2);
  const bool colours256 = header.planes == 1 && header.bitsPerPixel == 8;
  if (sixteenColours || fourOrTwoColours) {
    // Once a 256-colour file has been read, the decode mode stays set, and such a file would
    // go through the 256-colour decoder and past the bottom of the target.
    if (DecodeMode == kDecode256Colours) RefuseKind(file, "a 2-, 4- or 16-colour picture after a 256-colour one");
    const int16_t span = int16_t(header.ymax - header.ymin);  // 16-bit, as the reader keeps it
    LastLine = sixteenColours ? (span > 349 ? 479 : 349) : 199;
  } else if (colours256) {
    // A window above row 0 or narrower than empty cannot be placed in the target.
    const int16_t width = int16_t(header.xmax - header.xmin + 1);
    if (header.ymin < 0 || width < 0 || int32_t(header.xmax) < int32_t(header.xmin) - 1) {
      RefuseHeader(file, "a picture window that does not fit the screen");
    }
    LastLine = 199;
    DecodeMode = kDecode256Colours;
    if (header.version == 5) ReadPcxPalette256(file);
  } else {
    RefuseKind(file, "neither a 2-, 4-, 16- nor a 256-colour picture");
  }
  file.readPosition = kReadBlockBytes;  // the first byte request fills the buffer
}

// Hands out the file one byte at a time from 4096-byte blocks. A block that comes back short
// or empty is no error: the rest of the buffer still holds what the previous block left there.
uint8_t NextPcxByte(PcxFile& file) {
  if (file.readPosition == kReadBlockBytes) {
    uint32_t got = 0;
    if (pc::DosRead(file.handle, file.readBuffer, kReadBlockBytes, &got) != 0) {
      RefuseData(file, "its image data cannot be read");
    }
    file.readPosition = 0;
  }
  const uint8_t current = file.readBuffer[file.readPosition];
  file.readPosition = uint16_t(file.readPosition + 1);
  return current;
}

// One scan line into the line buffer. A run may go on past the line's end; its excess is
// decoded and dropped, so runs never carry over into the next line. A count byte of exactly
// 192 swallows the byte after it and writes nothing. Data that would run off the end of the
// line buffer is refused.
void DecodePcxLine(PcxFile& file) {
  const int16_t lineLength = int16_t(PcxHeader.planes * PcxHeader.bytesPerLine);  // 16-bit
  int32_t index = 0;
  while (index < lineLength) {
    const uint8_t b = NextPcxByte(file);
    if (b >= 192) {
      const int32_t count = b & 63;
      const uint8_t value = NextPcxByte(file);
      if (index + count > kLineBufferBytes) RefuseData(file, kLineTooLong);
      std::memset(file.lineBuffer + index, value, size_t(count));
      index += count;
    } else {
      if (index >= kLineBufferBytes) RefuseData(file, kLineTooLong);
      file.lineBuffer[index] = b;
      index += 1;
    }
  }
}

// Each scan line keeps its own row number but starts at column 0, whatever xmin is. Rows
// past 199 are never read.
void DecodePcxImage(PcxFile& file, uint8_t* target) {
  const PcxHeaderRecord& header = PcxHeader;
  const int16_t lastRow = std::min(LastLine, header.ymax);
  if (header.ymin > lastRow) return;
  const int16_t width = std::min<int16_t>(int16_t(header.xmax - header.xmin + 1), 320);
  for (int32_t y = header.ymin; y <= lastRow; ++y) {
    DecodePcxLine(file);
    std::memcpy(target + y * 320, file.lineBuffer, size_t(width));
  }
}

}  // namespace

void LoadPcx(uint8_t* target, uint8_t* palette, std::string_view fileName, uint8_t uploadFlag) {
  std::memset(target, 0, kTargetBytes);
  PcxFile file;
  file.name = fileName.substr(0, kNameLength);
  if (int error = pc::DosOpen(file.name, &file.handle)) StopWithMissingFile(file.name, error);
  file.open = true;
  ReadPcxHeader(file);
  // The reader palette is shifted in place, so a file without its own palette hands out the
  // previous one shifted once more.
  if (PcxHeader.version == 5 && DecodeMode == kDecode256Colours) {
    for (uint8_t& component : ReaderPalette) component = uint8_t(component >> 2);
    if (uploadFlag == 1) UploadPalette(ReaderPalette);
    std::memcpy(palette, ReaderPalette, sizeof ReaderPalette);
  }
  if (DecodeMode == kDecode256Colours) DecodePcxImage(file, target);
  CloseFile(file);
  for (int row = 0; row < 200; ++row) target[row * 320 + 319] = 0;
  file.FreeBuffers();
}

void ResetPcxReader() {
  PcxHeader = PcxHeaderRecord{};
  std::memset(ReaderPalette, 0, sizeof ReaderPalette);
  DecodeMode = 0;
  LastLine = 0;
}
