// The VGA DAC behind its ports and the BIOS default palette of mode 13h.
#include <gtest/gtest.h>

#include "pc/host.h"
#include "vga/vga.h"

namespace {

// Works the palette through index ports 3C8h and 3C7h, data port 3C9h and the helper calls,
// comparing what one route writes with what another reads. The fixture resets the machine before
// each test, because indexes, half-written colours and entries are shared state that outlasts a
// test. The last two tests do without the fixture and set up the state they need themselves.
class DacTest : public ::testing::Test {
 protected:
  void SetUp() override { pc::ResetMachine(); }
};

TEST_F(DacTest, WriteIndexAdvancesAfterEachBlue) {
  pc::OutPort(0x3C8, 10);
  // Entry n starts at byte 3 * n, so six writes fill bytes 30 to 35, entries 10 and 11, and leave
  // the index at 12.
  for (uint8_t v : {1, 2, 3, 4, 5, 6}) pc::OutPort(0x3C9, v);
  const uint8_t* dac = pc::DacEntries();
  EXPECT_EQ(dac[30], 1);
  EXPECT_EQ(dac[32], 3);
  EXPECT_EQ(dac[33], 4);
  EXPECT_EQ(dac[35], 6);
  EXPECT_EQ(pc::InPort(0x3C8), 12);
}

TEST_F(DacTest, EntryChangesOnlyWhenItsBlueArrives) {
  pc::OutPort(0x3C8, 7);
  pc::OutPort(0x3C9, 40);
  pc::OutPort(0x3C9, 41);
  // Byte 21 is the red of entry 7; the 40 is held back until the third write completes the colour.
  EXPECT_EQ(pc::DacEntries()[21], 0);
  pc::OutPort(0x3C9, 42);
  EXPECT_EQ(pc::DacEntries()[21], 40);
}

TEST_F(DacTest, KeepsOnlyTheLowSixBits) {
  // 64 tells masking from clamping: 64 & 63 is 0, while a clamp would give 63.
  SetDacEntry(3, 0xFF, 64, 0x7F);
  uint8_t r, g, b;
  ReadDacEntry(3, r, g, b);
  EXPECT_EQ(r, 63);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(b, 63);
}

TEST_F(DacTest, ReadIndexAdvancesAfterEachBlue) {
  SetDacEntry(200, 1, 2, 3);
  SetDacEntry(201, 4, 5, 6);
  pc::OutPort(0x3C7, 200);
  uint8_t got[6];
  for (auto& v : got) v = pc::InPort(0x3C9);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(DacTest, UploadThenReadGivesTheSamePalette) {
  uint8_t palette[768], back[768];
  // The remainder stays below 64, so the six-bit mask cannot alter a value and the comparison can
  // be exact.
  for (int i = 0; i < 768; ++i) palette[i] = uint8_t((i * 7) % 64);
  UploadPalette(palette);
  ReadPalette(back);
  EXPECT_EQ(0, memcmp(palette, back, 768));
}

struct Entry {
  int index;
  uint8_t r, g, b;
};

// Known entries across every band of the default table.
TEST_F(DacTest, ModeSwitchLoadsTheDefaultPalette) {
  SetVideoMode(0x13);
  uint8_t palette[768];
  ReadPalette(palette);
  const Entry known[] = {
      {0, 0, 0, 0},       {1, 0, 0, 42},      {6, 42, 21, 0},     {7, 42, 42, 42},   {9, 21, 21, 63},
      {15, 63, 63, 63},   {16, 0, 0, 0},      {17, 5, 5, 5},      {23, 24, 24, 24},  {31, 63, 63, 63},
      {32, 0, 0, 63},     {36, 63, 0, 63},    {40, 63, 0, 0},     {44, 63, 63, 0},   {48, 0, 63, 0},
      {52, 0, 63, 63},    {55, 0, 16, 63},    {56, 31, 31, 63},   {64, 63, 31, 31},  {80, 45, 45, 63},
      {103, 45, 49, 63},  {104, 0, 0, 28},    {112, 28, 0, 0},    {128, 14, 14, 28}, {152, 20, 20, 28},
      {176, 0, 0, 16},    {184, 16, 0, 0},    {200, 8, 8, 16},    {224, 11, 11, 16}, {247, 11, 12, 16},
      {248, 0, 0, 0},     {255, 0, 0, 0}};
  for (const Entry& e : known) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(palette[3 * e.index], e.r);
    EXPECT_EQ(palette[3 * e.index + 1], e.g);
    EXPECT_EQ(palette[3 * e.index + 2], e.b);
  }
}

TEST_F(DacTest, ModeSwitchClearsVideoMemory) {
  // The fill makes memory nonzero first; otherwise a mode switch that clears nothing could pass.
  pc::FillScreen(9);
  SetVideoMode(0x13);
  for (size_t i = 0; i < pc::kScreenBytes; i += 997) EXPECT_EQ(pc::VideoMemory()[i], 0);
}

TEST(Ports, UnknownPortsReadFFAndIgnoreWrites) {
  pc::ResetMachine();
  pc::OutPort(0x1234, 5);
  EXPECT_EQ(pc::InPort(0x1234), 0xFF);
  EXPECT_EQ(pc::InPort(0x60), 0xFF);
}

TEST(Ports, NoChipAttachedReadsFF) {
  pc::AttachOpl(nullptr);
  EXPECT_EQ(pc::InPort(0x388), 0xFF);
}

}  // namespace
