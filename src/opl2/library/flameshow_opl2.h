/* flameshow-opl2: the YM3812 (OPL2) emulation of flameshow as a C library.
 *
 * The chip as a sound card's ports see it: register writes in, the values the chip sends to
 * its YM3014 DAC out, one signed 16-bit sample per 72 master clocks (3579545 Hz / 72, about
 * 49715.9 samples a second, mono). It reproduces recordings of a gate-level model of the
 * chip sample for sample, including when within a sample period each write lands.
 *
 * Time passes only in flameshow_opl2_generate: the chip has no clock or thread of its own,
 * and its timers count with the samples made. A chip may be used by one thread at a time;
 * different chips are independent. No function allocates memory but flameshow_opl2_create.
 *
 * Build against it with `pkg-config --cflags --libs flameshow-opl2`, or in CMake with
 * `find_package(flameshow-opl2)` and the target `flameshow::opl2`.
 */
#ifndef FLAMESHOW_OPL2_H
#define FLAMESHOW_OPL2_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What the shared library exports (it exports nothing else). */
#if defined(__GNUC__)
#define FLAMESHOW_OPL2_API __attribute__((visibility("default")))
#else
#define FLAMESHOW_OPL2_API
#endif

/* The chip's master clock, and master clocks per output sample. */
#define FLAMESHOW_OPL2_MASTER_CLOCK_HZ 3579545
#define FLAMESHOW_OPL2_CLOCKS_PER_SAMPLE 72
/* The output rate in whole samples a second (rounded), for WAV headers and sound devices. */
#define FLAMESHOW_OPL2_SAMPLE_RATE_HZ 49716

/* The version of the library, as "MAJOR.MINOR.PATCH". The major number is that of the
 * shared library's SONAME (libflameshow-opl2.so.1). */
#define FLAMESHOW_OPL2_VERSION_MAJOR 1

/* One chip. Its contents are private; it lives from flameshow_opl2_create to
 * flameshow_opl2_free. */
typedef struct flameshow_opl2 flameshow_opl2;

/* A new chip in its power-on state (as after flameshow_opl2_reset), or NULL when there is
 * not enough memory. */
FLAMESHOW_OPL2_API flameshow_opl2* flameshow_opl2_create(void);

/* Frees a chip made by flameshow_opl2_create. NULL is allowed and does nothing. */
FLAMESHOW_OPL2_API void flameshow_opl2_free(flameshow_opl2* chip);

/* The chip's reset (its /IC pin): every register 0, every voice silent, the timers
 * stopped, the sample count at 0. */
FLAMESHOW_OPL2_API void flameshow_opl2_reset(flameshow_opl2* chip);

/* Writes `value` to register `reg` (the address write to port 388h, then the data write to
 * port 389h) at the start of the coming sample period, the one the next call of
 * flameshow_opl2_generate makes first. */
FLAMESHOW_OPL2_API void flameshow_opl2_write(flameshow_opl2* chip, uint8_t reg, uint8_t value);

/* The same write as a bus cycle that starts `clock` master clocks (0 or more) after the
 * start of the coming sample period: its address strobe at `clock`, its data strobe 16
 * clocks later. The chip takes each slot's registers in at its own moment of the period, so
 * where in the period a write falls decides in which sample each voice hears it; clock 72
 * or more places the write in a later period. A real card's write takes 112 master clocks
 * (address strobe, 16 clocks, data strobe, 96 clocks of recovery); to play a stream of
 * writes as a card does, start each at the later of the end of the write before and the
 * time the stream asks for. Negative clocks count as 0. */
FLAMESHOW_OPL2_API void flameshow_opl2_write_at_clock(flameshow_opl2* chip, uint8_t reg, uint8_t value, int clock);

/* The status register (a read of port 388h) at the start of the coming sample period:
 * bit 7 IRQ (a timer flag is up that is not masked), bit 6 timer 1's flag, bit 5 timer 2's
 * flag; bits 4-0 are 0. */
FLAMESHOW_OPL2_API uint8_t flameshow_opl2_read_status(flameshow_opl2* chip);

/* The status register `clock` master clocks (0..71) into the coming sample period; the
 * timers count 4 clocks into a period, so a read from there on sees that period's count. */
FLAMESHOW_OPL2_API uint8_t flameshow_opl2_read_status_at_clock(flameshow_opl2* chip, int clock);

/* Makes the next `count` samples into out[0..count-1]: signed 16-bit values as the chip
 * sends them to its DAC (only values the DAC can represent occur), mono, at
 * FLAMESHOW_OPL2_MASTER_CLOCK_HZ / FLAMESHOW_OPL2_CLOCKS_PER_SAMPLE samples a second. The
 * timers advance with them. */
FLAMESHOW_OPL2_API void flameshow_opl2_generate(flameshow_opl2* chip, int16_t* out, size_t count);

/* Samples made since the last reset. */
FLAMESHOW_OPL2_API uint64_t flameshow_opl2_samples_generated(const flameshow_opl2* chip);

/* Bytes one chip's state takes (what flameshow_opl2_create allocates), for a program that
 * budgets its memory or keeps many chips. */
FLAMESHOW_OPL2_API size_t flameshow_opl2_state_size(void);

/* The library's version, "MAJOR.MINOR.PATCH". */
FLAMESHOW_OPL2_API const char* flameshow_opl2_version(void);

#ifdef __cplusplus
}
#endif

#endif /* FLAMESHOW_OPL2_H */
