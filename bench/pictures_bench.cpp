// Timing of the start-up picture work: loading the sprite bank (read, decode, crop, remap all
// 25 pictures) and the 32768 nearest-colour searches the blend table needs.
// Uses the show's pictures from the build's data folder when they are there, otherwise 25
// generated pictures of about the show's sizes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/pcx.h"
#include "image/pcx_writer.h"
#include "image/sprite_bank.h"
#include "pc/host.h"
#include "render/frame.h"
#include "render/palette.h"
#include "vga/vga.h"

namespace fs = std::filesystem;

namespace {

struct PictureSize {
  int width, height;
};

// The background and sprites of roughly the show's sizes, by slot.
constexpr PictureSize kPictureSizes[kSpriteSlotCount + 1] = {
    {0, 0},   {320, 200}, {32, 48}, {32, 48}, {32, 48}, {32, 48}, {32, 48}, {32, 48}, {32, 48},
    {32, 48}, {40, 32},   {40, 32}, {40, 32}, {40, 32}, {80, 30}, {60, 24}, {56, 24}, {56, 24},
    {56, 24}, {56, 24},   {56, 24}, {56, 24}, {64, 40}, {64, 40}, {40, 40}, {40, 40},
};

bool HasAllPictures(const std::string& directory) {
  pc::SetShowDirectory(directory);
  std::string path;
  for (int32_t slot = 1; slot <= kSpriteSlotCount; ++slot) {
    if (pc::ResolveDosPath(SpriteFiles[slot], &path) != 0) return false;
  }
  return true;
}

// Bands of colour with some noise, so runs are short in places and long in others.
std::string GeneratePictures() {
  const fs::path root = fs::temp_directory_path() / ("flameshow-bench-pictures-" + std::to_string(::getpid()));
  uint32_t noise = 1;
  for (int32_t slot = 1; slot <= kSpriteSlotCount; ++slot) {
    const PictureSize& p = kPictureSizes[slot];
    auto pixel = [&](int x, int y) {
      noise = noise * 1103515245u + 12345u;
      if ((noise >> 28) == 0) return uint8_t(noise >> 16);
      return uint8_t(p.width == 320 ? y / 4 : (x / 6 + y / 5) % 16 == 0 ? 255 : 20 + (x + y) % 40);
    };
    pcxtest::WritePcx(root / "GFX" / SpritePictureName(slot), pcxtest::MakePicture(p.width, p.height, pixel));
  }
  return root.string();
}

struct Pictures {
  Pictures() : frame(kFrameBufferBytes) {
    generated = !HasAllPictures(FLAMESHOW_DATA_DIR);
    directory = generated ? GeneratePictures() : std::string(FLAMESHOW_DATA_DIR);
    pc::ResetMachine();
    pc::SetShowDirectory(directory);
    FrameBuffer = frame.data();
    SetVideoMode(0x13);
    ReadPalette(MasterPalette);
  }
  ~Pictures() {
    if (generated) fs::remove_all(directory);
  }
  std::vector<uint8_t> frame;
  std::string directory;
  bool generated = false;
};

Pictures& Shared() {
  static Pictures pictures;
  return pictures;
}

void BM_LoadSpriteBank(benchmark::State& state) {
  Pictures& pictures = Shared();
  state.SetLabel(pictures.generated ? "25 generated pictures" : "the show's pictures");
  for (auto _ : state) {
    LoadSpriteBank();
    benchmark::DoNotOptimize(SpriteBank[25].pixels);
    ClearSpriteBank();
  }
}
BENCHMARK(BM_LoadSpriteBank)->Unit(benchmark::kMillisecond);

// As many searches as the blend table makes, over the palette start-up ends with.
void BM_NearestColour32768(benchmark::State& state) {
  Shared();
  BuildFireRamp();
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int i = 0; i < 32768; ++i) {
      sum += NearestColour(uint8_t(i & 63), uint8_t((i >> 6) & 63), uint8_t((i * 7) & 63));
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_NearestColour32768)->Unit(benchmark::kMillisecond);

}  // namespace
