// The C interface of flameshow_opl2.h over opl2::Chip.
#include "flameshow_opl2.h"

#include <new>

#include "opl2/opl2.h"

// Holds the C++ chip by value, so creating a handle takes one allocation and C callers see only an
// opaque pointer. The functions below forward to that chip without checking the pointer; only
// freeing accepts null.
struct flameshow_opl2 {
  opl2::Chip chip;
};

// C callers need the figures as macros, so they exist twice; a change to one side alone stops the
// build.
static_assert(FLAMESHOW_OPL2_MASTER_CLOCK_HZ == opl2::kMasterClockHz);
static_assert(FLAMESHOW_OPL2_CLOCKS_PER_SAMPLE == opl2::kMasterClocksPerSample);
static_assert(FLAMESHOW_OPL2_SAMPLE_RATE_HZ == opl2::kSampleRateHz);

extern "C" {

// The nothrow form turns a failed allocation into NULL, so no bad_alloc crosses into C.
flameshow_opl2* flameshow_opl2_create(void) { return new (std::nothrow) flameshow_opl2; }

void flameshow_opl2_free(flameshow_opl2* chip) { delete chip; }

void flameshow_opl2_reset(flameshow_opl2* chip) { chip->chip.Reset(); }

void flameshow_opl2_write(flameshow_opl2* chip, uint8_t reg, uint8_t value) {
  // The address must go first, since WriteData writes to the register last addressed.
  chip->chip.WriteAddress(reg);
  chip->chip.WriteData(value);
}

void flameshow_opl2_write_at_clock(flameshow_opl2* chip, uint8_t reg, uint8_t value, int clock) {
  chip->chip.WriteAddress(reg);
  // There is no upper limit here: clock 100 falls in a later period, and the chip can hold the
  // write until then.
  chip->chip.WriteDataAtClock(value, clock < 0 ? 0 : clock);
}

uint8_t flameshow_opl2_read_status(flameshow_opl2* chip) { return chip->chip.ReadStatus(); }

uint8_t flameshow_opl2_read_status_at_clock(flameshow_opl2* chip, int clock) {
  if (clock < 0) clock = 0;
  // A read must answer now, so it stays within the coming period: 72 becomes 71.
  if (clock >= opl2::kMasterClocksPerSample) clock = opl2::kMasterClocksPerSample - 1;
  return chip->chip.ReadStatusAtClock(clock);
}

void flameshow_opl2_generate(flameshow_opl2* chip, int16_t* out, size_t count) {
  chip->chip.Generate(out, count);
}

uint64_t flameshow_opl2_samples_generated(const flameshow_opl2* chip) {
  return chip->chip.SamplesGenerated();
}

// Includes the queue of pending writes, a fixed array inside Chip.
size_t flameshow_opl2_state_size(void) { return sizeof(flameshow_opl2); }

const char* flameshow_opl2_version(void) { return FLAMESHOW_OPL2_VERSION; }

}  // extern "C"
