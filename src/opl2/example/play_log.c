/* play_log: plays a register log through the flameshow-opl2 library and writes the chip's
 * samples to standard output, signed 16-bit little-endian mono at 49716 Hz.
 *
 *   cc -std=c99 play_log.c $(pkg-config --cflags --libs flameshow-opl2) -o play_log
 *   ./play_log < song.log > song.raw        (or: ./play_log song.log > song.raw)
 *   sox -t raw -r 49716 -e signed -b 16 -c 1 song.raw song.wav
 *
 * A log has one command a line, '#' starts a comment: "w RR VV" writes hex value VV to hex
 * register RR, "s N" lets N samples pass, "r" reads the status register. The writes go over
 * the bus as on a sound card: each takes 112 master clocks and starts at the later of the
 * end of the write before and the time the waits so far ask for. The output has exactly as
 * many samples as the waits add up to. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <flameshow_opl2.h>

enum { kClocksPerWrite = 112, kClocksPerSample = FLAMESHOW_OPL2_CLOCKS_PER_SAMPLE };

static flameshow_opl2* chip;
static uint64_t made;     /* samples the chip has made */
static uint64_t written;  /* samples written out */
static uint64_t waited;   /* samples the waits add up to so far */
static int16_t* ahead;    /* samples made from `written` on, not yet written */
static size_t room;

/* Writes the samples before the end of the waits so far: no later write reaches back. */
static void WriteOut(void) {
  size_t n = (size_t)((made < waited ? made : waited) - written);
  for (size_t i = 0; i < n; ++i) {
    putchar(ahead[i] & 0xFF);
    putchar((uint16_t)ahead[i] >> 8);
  }
  if (made - written > n) memmove(ahead, ahead + n, (size_t)(made - written - n) * sizeof *ahead);
  written += n;
}

/* Makes samples until `count` exist (while writes are on the bus, beyond the waits). */
static int GenerateTo(uint64_t count) {
  if (count <= made) {
    WriteOut();
    return 1;
  }
  size_t need = (size_t)(count - written);
  if (need > room) {
    int16_t* more = realloc(ahead, need * sizeof *ahead);
    if (more == NULL) return 0;
    ahead = more;
    room = need;
  }
  flameshow_opl2_generate(chip, ahead + (made - written), (size_t)(count - made));
  made = count;
  WriteOut();
  return 1;
}

/* One line of a log: 'w' with its register and value, 's' with its samples, 'r', ' ' for
 * a blank line or a comment, '?' for anything else. */
static char ParseLine(char* line, unsigned* reg, unsigned* value, unsigned long* samples) {
  char tail, digit[2];
  line[strcspn(line, "#")] = '\0';
  if (sscanf(line, " %c", &tail) != 1) return ' ';
  if (sscanf(line, " w %2x %2x %c", reg, value, &tail) == 2) return 'w';
  if (sscanf(line, " s %1[0-9]", digit) == 1 && sscanf(line, " s %lu %c", samples, &tail) == 1) return 's';
  if (sscanf(line, " r %c", &tail) == EOF) return 'r';
  return '?';
}

int main(int argc, char** argv) {
  FILE* in = stdin;
  if (argc > 2 || (argc == 2 && strcmp(argv[1], "--help") == 0)) {
    fprintf(stderr, "usage: play_log [LOG] > SAMPLES.raw\n");
    return 2;
  }
  if (argc == 2 && (in = fopen(argv[1], "r")) == NULL) {
    perror(argv[1]);
    return 1;
  }
  chip = flameshow_opl2_create();
  int ok = chip != NULL;
  uint64_t busFree = 0; /* the master clock at which the bus is free again */
  char line[256];
  unsigned long number = 0;
  while (ok && fgets(line, sizeof line, in) != NULL) {
    unsigned reg, value;
    unsigned long samples;
    uint64_t start = waited * kClocksPerSample; /* where a write or a read would start */
    if (start < busFree) start = busFree;
    ++number;
    switch (ParseLine(line, &reg, &value, &samples)) {
      case 'w':
        /* Every sample period that begins before the write has been made first. */
        ok = GenerateTo(start / kClocksPerSample);
        flameshow_opl2_write_at_clock(chip, (uint8_t)reg, (uint8_t)value,
                                      (int)(start - made * kClocksPerSample));
        busFree = start + kClocksPerWrite;
        break;
      case 's':
        waited += samples;
        ok = GenerateTo(waited);
        break;
      case 'r':
        ok = GenerateTo(start / kClocksPerSample);
        (void)flameshow_opl2_read_status_at_clock(chip, (int)(start - made * kClocksPerSample));
        break;
      case ' ':
        break;
      default:
        fprintf(stderr, "play_log: line %lu: not a log command\n", number);
        return 1;
    }
  }
  if (!ok) {
    fprintf(stderr, "play_log: out of memory\n");
    return 1;
  }
  if (ferror(in)) {
    perror("play_log: reading the log");
    return 1;
  }
  GenerateTo(waited);
  flameshow_opl2_free(chip);
  free(ahead);
  if (fflush(stdout) != 0 || ferror(stdout)) {
    perror("play_log: writing the samples");
    return 1;
  }
  return 0;
}
