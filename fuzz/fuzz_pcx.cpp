// Fuzz target: one picture file through the PCX reader, then, with the reader's state left
// from that first read, through the sprite loader and a few clipped drawings. Each read must
// either give a picture or end in one of the reader's German messages (exit code 1), or, for
// a failed file operation, an I/O stop without a German message. Either stop adds exactly one
// line on standard error that names the file.
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "image/pcx.h"
#include "image/picture_stop.h"
#include "image/sprite_bank.h"
#include "pc/host.h"
#include "render/frame.h"
#include "render/palette.h"
#include "vga/vga.h"

namespace {

constexpr const char* kDosName = "GFX\\FUZZ.PCX";
std::vector<std::string> Lines;
std::vector<std::string> ErrorLines;

bool KnownMessage(const std::vector<std::string>& lines) {
  static const std::set<std::vector<std::string>> known = {
      {std::string(kFileMissingText)},
      {std::string(kNotPcxText)},
      {std::string(kWrongKindText), std::string(kWrongKindHintText)},
      {std::string(kReadFailedText)},
  };
  return known.count(lines) == 1;
}

// Runs one read; true if it returned with a picture.
template <typename Action>
bool Read(Action action) {
  Lines.clear();
  ErrorLines.clear();
  try {
    action();
  } catch (const fuzz::Halted& halt) {
    if (halt.code == 0) fuzz::Broken("a picture stop with exit code 0");
    if (halt.code == kPictureFailure && !KnownMessage(Lines)) fuzz::Broken("a picture stop without a known message");
    if (halt.code != kPictureFailure && !Lines.empty()) fuzz::Broken("I/O stop that wrote a German message");
    if (ErrorLines.size() != 1 || ErrorLines[0].rfind(std::string("flameshow: ") + kDosName + ": ", 0) != 0) {
      fuzz::Broken("a stop without one line that names the file");
    }
    return false;
  }
  if (!Lines.empty() || !ErrorLines.empty()) fuzz::Broken("a picture that loaded wrote a message");
  return true;
}

void CheckPicture(const uint8_t* target, const std::array<uint8_t, 768>& palette) {
  for (int row = 0; row < kScreenHeight; ++row) {
    if (target[row * kScreenWidth + kScreenWidth - 1] != 0) fuzz::Broken("column 319 of a picture is not 0");
  }
  for (uint8_t component : palette) {
    if (component > 63) fuzz::Broken("a palette component above 63");
  }
}

void CheckSprite(const SpriteSlot& slot) {
  if (slot.width < 1 || slot.width > kScreenWidth || slot.height < 1 || slot.height > kScreenHeight ||
      slot.width * slot.height > 65535) {
    fuzz::Broken("a sprite slot of a size the bank cannot hold");
  }
  for (int32_t r = 0; r < slot.height; ++r) {
    if (slot.pixels[r * slot.width + slot.width - 1] != 0) fuzz::Broken("the last column of a sprite is not transparent");
  }
  // Partly outside, wholly inside and mirrored: clipping must keep every write in the frame.
  DrawSprite(1, -5, -7, 0);
  DrawSprite(1, 0, 0, 1);
  DrawSprite(1, 318, 195, 0);
  DrawSprite(1, -slot.width + 1, 199, 1);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::filesystem::create_directories(fuzz::WorkFolder() / "GFX");
  pc::ResetMachine();
  pc::SetShowDirectory(fuzz::WorkFolder().string());
  fuzz::CatchProgramStops();
  pc::SetConsoleSink([](std::string_view line) { Lines.emplace_back(line); });
  pc::SetErrorSink([](std::string_view line) { ErrorLines.emplace_back(line); });
  FrameBuffer = static_cast<uint8_t*>(pc::Allocate(kFrameBufferBytes));
  SetVideoMode(0x13);
  ReadPalette(MasterPalette);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteInput(fuzz::WorkFolder() / "GFX" / "FUZZ.PCX", data, size);
  ResetPcxReader();
  ClearSpriteBank();

  std::vector<uint8_t> target(kFrameBufferBytes);  // a block of its own, so overruns show
  std::array<uint8_t, 768> palette{};
  if (Read([&] { LoadPcx(target.data(), palette.data(), kDosName, 1); })) CheckPicture(target.data(), palette);

  // The second read sees the header, palette and decode mode the first one left behind.
  if (Read([&] { LoadSprite(1, kDosName); })) CheckSprite(SpriteBank[1]);
  ClearSpriteBank();
  return 0;
}
