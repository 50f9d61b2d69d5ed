// A show folder for the capture tests: the real data when the build has made it, otherwise
// 25 small made-up pictures under the show's file names.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

#include "image/pcx_writer.h"
#include "image/sprite_bank.h"

namespace capturetest {

// Writes the made-up pictures into `folder`/GFX: the background 320 x 200 with bands of
// colour, the others small blocks with a transparent border.
inline void WriteMadeUpShow(const std::filesystem::path& folder) {
  for (int32_t slot = 1; slot <= kSpriteSlotCount; ++slot) {
    const int width = slot == 1 ? 320 : 12 + slot;
    const int height = slot == 1 ? 200 : 8 + slot / 2;
    pcxtest::PcxFile file = pcxtest::MakePicture(width, height, [slot](int x, int y) {
      if (slot == 1) return uint8_t(1 + (x / 20 + y / 25 * 3) % 200);
      return uint8_t(x == 0 || y == 0 ? 0 : 10 + (slot * 7 + x + y) % 100);
    });
    for (int i = 0; i < 768; ++i) file.palette[size_t(i)] = uint8_t((i * 37 + slot) % 256);
    pcxtest::WritePcx(folder / "GFX" / SpritePictureName(slot), file);
  }
}

// True if `folder`/GFX holds all 25 pictures.
inline bool HoldsAllPictures(const std::filesystem::path& folder) {
  for (int32_t slot = 1; slot <= kSpriteSlotCount; ++slot) {
    if (!std::filesystem::is_regular_file(folder / "GFX" / SpritePictureName(slot))) return false;
  }
  return true;
}

// The folder the capture tests run the show from: the built data if all its pictures are
// there, else the made-up pictures, with the built song if there is one.
inline std::string ShowFolder() {
  static const std::string folder = [] {
    const std::filesystem::path data(FLAMESHOW_DATA_DIR);
    if (HoldsAllPictures(data)) return data.string();
    // Test processes may run at once: each makes its own copy and only the first is kept.
    const std::filesystem::path made = std::filesystem::path(FLAMESHOW_BINARY_DIR) / "tests" / "capture-show";
    const std::filesystem::path mine = made.string() + "-" + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::remove_all(mine, ec);
    WriteMadeUpShow(mine);
    std::filesystem::copy_file(data / "KLUVENOR.AMD", mine / "KLUVENOR.AMD", ec);
    std::filesystem::rename(mine, made, ec);
    if (ec) std::filesystem::remove_all(mine, ec);
    return made.string();
  }();
  return folder;
}

}  // namespace capturetest
