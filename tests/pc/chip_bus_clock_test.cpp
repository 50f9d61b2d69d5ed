// The chip's bus clock over a host that raises ticks and never renders: it stops at a far
// limit instead of running past the largest int (an amdtool writes listing of millions of
// ticks got there).
#include <gtest/gtest.h>

#include <climits>

#include "opl2/opl2.h"
#include "pc/machine_state.h"
#include "pc/host.h"

TEST(ChipBusClockTest, AccessesWithoutRenderingStopAtALimit) {
  opl2::Chip chip;
  pc::AttachOpl(&chip);
  pc::detail::ChipBusClock() = INT_MAX - 2;
  pc::OutPort(0x388, 0xB0);
  pc::OutPort(0x389, 0x20);
  (void)pc::InPort(0x388);
  const int bus = pc::detail::ChipBusClock();
  EXPECT_GT(bus, 1 << 29);
  EXPECT_LE(bus, INT_MAX - 2);
  // Rendering still uses the time up, down to the start of the next period.
  int16_t samples[64];
  pc::RenderChip(samples, 64);
  EXPECT_EQ(pc::detail::ChipBusClock(), bus - 64 * opl2::kMasterClocksPerSample);
  pc::AttachOpl(nullptr);
  EXPECT_EQ(pc::detail::ChipBusClock(), 0);
}
