// Small fixtures for the effect tests: glow buffers and frames that the test owns, and a
// palette with known duplicates and the fire ramp on top.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "render/frame.h"
#include "render/glow.h"
#include "render/palette.h"

// A glow buffer whose pixels belong to the test.
struct TestGlow {
  TestGlow(int32_t width, int32_t height) : pixels(size_t(width * height), 0) {
    glow.width = width;
    glow.height = height;
    glow.pixels = pixels.data();
  }
  uint8_t& at(int32_t row, int32_t column) { return pixels[size_t(row * glow.width + column)]; }
  std::vector<uint8_t> pixels;
  GlowBuffer glow;
};

// Points FrameBuffer at a block of the test's own, filled with one colour.
struct TestFrame {
  explicit TestFrame(uint8_t fill = 0) : pixels(kFrameBufferBytes, fill) { FrameBuffer = pixels.data(); }
  ~TestFrame() { FrameBuffer = nullptr; }
  uint8_t& at(int32_t x, int32_t y) { return pixels[size_t(y * kScreenWidth + x)]; }
  std::vector<uint8_t> pixels;
};

inline void SetEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
  MasterPalette[3 * index] = red;
  MasterPalette[3 * index + 1] = green;
  MasterPalette[3 * index + 2] = blue;
}

// Entries 1..64 are the reds (v, 0, 0) for v = 0..63, so a blend that stays red lands on
// entry v + 1 exactly. Entry 0 repeats entry 1, entry 100 repeats entry 70, entry 120 is the
// first white; 80 and 90 hold the colours of a worked example. Entries 128..255: the ramp.
inline void SetTestPalette() {
  for (int v = 0; v < 64; ++v) SetEntry(1 + v, uint8_t(v), 0, 0);
  for (int k = 65; k < 128; ++k) SetEntry(k, uint8_t(k * 7 % 64), uint8_t(k * 13 % 64), uint8_t(50 + k % 13));
  SetEntry(0, 0, 0, 0);
  SetEntry(70, 12, 34, 56);
  SetEntry(100, 12, 34, 56);
  SetEntry(80, 0, 0, 42);
  SetEntry(90, 45, 45, 12);
  SetEntry(120, 63, 63, 63);
  for (int i = 0; i < 32; ++i) {
    SetEntry(128 + i, uint8_t(2 * i), 0, 0);
    SetEntry(160 + i, 63, uint8_t(2 * i), 0);
    SetEntry(192 + i, 63, 63, uint8_t(2 * i));
    SetEntry(224 + i, 63, 63, 63);
  }
}
