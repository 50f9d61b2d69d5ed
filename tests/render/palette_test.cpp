// The master palette's fire ramp and the nearest-colour search.
#include <gtest/gtest.h>

#include <cstring>

#include "pc/host.h"
#include "render/palette.h"
#include "vga/vga.h"

namespace {

void SetEntry(int k, uint8_t r, uint8_t g, uint8_t b) {
  MasterPalette[3 * k] = r;
  MasterPalette[3 * k + 1] = g;
  MasterPalette[3 * k + 2] = b;
}

// A palette far from every colour the tests ask for, so only the entries a test sets matter.
void FillFarAway() {
  for (int k = 0; k < 256; ++k) SetEntry(k, 200, 200, 200);
}

struct Query {
  const char* what;
  uint8_t r, g, b;
  uint8_t expected;
};

TEST(NearestColour, CityBlockDistanceTiesToTheLowestIndexAndSkipsEntries0And255) {
  FillFarAway();
  SetEntry(0, 10, 10, 10);
  SetEntry(255, 20, 20, 20);
  SetEntry(9, 12, 10, 10);   // 2 from (10, 10, 10)
  SetEntry(30, 20, 20, 21);  // 1 from (20, 20, 20)
  SetEntry(40, 5, 5, 5);
  SetEntry(41, 5, 5, 5);     // the same colour again
  SetEntry(50, 30, 0, 0);    // 10 from (40, 0, 0) ...
  SetEntry(60, 50, 0, 0);    // ... and so is this
  SetEntry(70, 3, 3, 3);     // (0, 0, 0): 9 by city block, 27 squared
  SetEntry(71, 8, 0, 0);     // (0, 0, 0): 8 by city block, 64 squared
  SetEntry(254, 100, 0, 100);
  const Query queries[] = {
      {"equals entry 0 only", 10, 10, 10, 9},
      {"equals entry 255 only", 20, 20, 20, 30},
      {"equals two entries", 5, 5, 5, 40},
      {"equally far from two entries", 40, 0, 0, 50},
      {"sum of differences, not of squares", 0, 0, 0, 71},
      {"entry 254 takes part", 100, 0, 100, 254},
  };
  for (const Query& q : queries) {
    EXPECT_EQ(NearestColour(q.r, q.g, q.b), q.expected) << q.what;
  }
}

TEST(NearestColour, ResultIsAlways1To254EvenForAUniformPalette) {
  for (int k = 0; k < 256; ++k) SetEntry(k, 7, 7, 7);
  EXPECT_EQ(NearestColour(7, 7, 7), 1);
  EXPECT_EQ(NearestColour(255, 0, 255), 1);
}

TEST(NearestColour, ComponentsAbove63AreComparedAsTheyAre) {
  for (int k = 0; k < 256; ++k) SetEntry(k, 0, 0, 0);
  SetEntry(3, 63, 63, 63);
  for (int k = 4; k < 256; ++k) SetEntry(k, 250, 0, 0);
  // Scaled down to 63, white would match entry 3 exactly; as it stands it is 576 away from
  // entry 3 and 5 + 255 + 255 = 515 from entry 4.
  EXPECT_EQ(NearestColour(255, 255, 255), 4);
  EXPECT_EQ(NearestColour(63, 63, 63), 3);
}

TEST(FireRamp, FourRunsFromBlackThroughRedAndYellowToWhite) {
  for (int i = 0; i < 768; ++i) MasterPalette[i] = uint8_t(i);
  const uint8_t* dacBefore = pc::DacEntries();
  uint8_t dac[768];
  std::memcpy(dac, dacBefore, sizeof dac);
  BuildFireRamp();
  for (int k = 0; k < 128; ++k) {
    for (int c = 0; c < 3; ++c) ASSERT_EQ(MasterPalette[3 * k + c], uint8_t(3 * k + c)) << "entry " << k;
  }
  for (int i = 0; i < 32; ++i) {
    const uint8_t up = uint8_t(2 * i);
    const uint8_t runs[4][3] = {{up, 0, 0}, {63, up, 0}, {63, 63, up}, {63, 63, 63}};
    for (int run = 0; run < 4; ++run) {
      const int k = 128 + 32 * run + i;
      for (int c = 0; c < 3; ++c) EXPECT_EQ(MasterPalette[3 * k + c], runs[run][c]) << "entry " << k;
    }
  }
  EXPECT_EQ(std::memcmp(dac, pc::DacEntries(), sizeof dac), 0) << "the DAC is not touched";
}

TEST(FireRamp, OverTheAdaptersPaletteBlackAndWhiteFindTheirLowestEntries) {
  pc::ResetMachine();
  SetVideoMode(0x13);
  ReadPalette(MasterPalette);
  BuildFireRamp();
  // The lowest entry of each colour wins, which lies in 1..127 when the adapter has it there.
  uint8_t firstBlack = 128, firstWhite = 224;
  for (int k = 127; k >= 1; --k) {
    const uint8_t* e = &MasterPalette[3 * k];
    if (e[0] == 0 && e[1] == 0 && e[2] == 0) firstBlack = uint8_t(k);
    if (e[0] == 63 && e[1] == 63 && e[2] == 63) firstWhite = uint8_t(k);
  }
  EXPECT_EQ(NearestColour(0, 0, 0), firstBlack);
  EXPECT_EQ(NearestColour(63, 63, 63), firstWhite);
  EXPECT_EQ(NearestColour(255, 255, 255), firstWhite);
  EXPECT_LE(firstBlack, 128);
  EXPECT_LE(firstWhite, 224);
}

}  // namespace
