/* The library's C interface, from C99: every log of the given folders rendered through it
 * with a card's bus timing must match its recording sample for sample (at the best lag
 * within +-4 samples), and every status read its recorded status (bits 7-5).
 * usage: c_api_test FOLDER...   (prints one line per log; exit 0 when all match) */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include "flameshow_opl2.h"

/* Checks the interface's own calls on one chip, then takes each folder's logs in name order and
   gives every log a fresh chip. A log's text becomes timed writes, reads and generate calls, while
   its recording is unpacked separately, and the two sample buffers are compared at nine
   alignments. Both buffers pass to the comparing function, which frees them. A mismatch only
   raises a shared failure count, so the remaining logs still run and the exit code reflects the
   whole run. */
typedef struct {
  int16_t* data;
  size_t count, room;
} Samples;

/* One status read: the samples the log had waited when it was made, and the full status byte;
   masking is left to the comparison. */
typedef struct {
  uint64_t sample;
  unsigned status;
} Read;

static int failures;

static void Fail(const char* what, const char* name) {
  printf("FAIL %s: %s\n", name, what);
  ++failures;
}

static void Push(Samples* s, const int16_t* from, size_t n) {
  /* Growing to twice the needed size keeps block-by-block appending cheap: a first push of 4096
     samples reserves 8192. */
  if (s->count + n > s->room) {
    s->room = 2 * (s->count + n);
    s->data = realloc(s->data, s->room * sizeof *s->data);
    if (s->data == NULL) abort();
  }
  memcpy(s->data + s->count, from, n * sizeof *from);
  s->count += n;
}

/* Renders a log: a write starts at the later of the end of the write before (112 clocks
 * each) and 72 clocks per sample waited so far; the render has as many samples as the waits
 * add up to. Status reads go to `reads`. */
static Samples Render(FILE* log, Read* reads, size_t* readCount, size_t maxReads) {
  Samples out = {NULL, 0, 0};
  flameshow_opl2* chip = flameshow_opl2_create();
  int16_t block[4096];
  uint64_t made = 0, waited = 0, busFree = 0;
  char line[512];
  *readCount = 0;
  while (fgets(line, sizeof line, log) != NULL) {
    unsigned reg, value;
    unsigned long samples;
    /* Three writes without a wait start at clocks 0, 112 and 224. The second first needs 112 / 72
       = 1 sample generated and lands at clock 40 of the next; the third needs 3 and lands at clock
       8. */
    uint64_t start = waited * 72 > busFree ? waited * 72 : busFree;
    uint64_t until = start / 72;
    char kind = 0;
    /* Cuts a trailing comment. A line left blank keeps kind 0 and is skipped below, whereas a
       malformed command is reported. */
    line[strcspn(line, "#")] = '\0';
    if (sscanf(line, " w %x %x", &reg, &value) == 2) {
      kind = 'w';
    } else if (sscanf(line, " s %lu", &samples) == 1) {
      kind = 's';
      waited += samples;
      /* Writes may already have pushed generation past this point; the loop below then makes
         nothing and the wait is absorbed. */
      until = waited;
    } else if (sscanf(line, " %c", &kind) == 1 && kind != 'r') {
      Fail("not a log command", line);
      continue;
    }
    if (kind == 0) continue;
    while (made < until) {
      size_t n = until - made < 4096 ? (size_t)(until - made) : 4096;
      flameshow_opl2_generate(chip, block, n);
      Push(&out, block, n);
      made += n;
    }
    if (kind == 'w') {
      /* Since the start never moves backwards and generation has just reached its sample, the
         clock offset stays within 0 to 71. */
      flameshow_opl2_write_at_clock(chip, (uint8_t)reg, (uint8_t)value, (int)(start - made * 72));
      busFree = start + 112;
    } else if (kind == 'r') {
      /* A read waits for the bus like a write but does not occupy it, so busFree stays as it was. */
      unsigned status = flameshow_opl2_read_status_at_clock(chip, (int)(start - made * 72));
      if (*readCount < maxReads) reads[*readCount] = (Read){waited, status};
      ++*readCount;
    }
  }
  /* Writes after the last wait can force extra samples out; these are dropped to keep the length
     equal to the waits. */
  if (out.count > waited) out.count = (size_t)waited;
  if (flameshow_opl2_samples_generated(chip) != made) Fail("samples_generated", "render");
  flameshow_opl2_free(chip);
  return out;
}

/* A .rec file: a gzip stream of zig-zag coded differences, low bytes first, then high. */
static Samples ReadRecording(const char* path) {
  Samples out = {NULL, 0, 0};
  gzFile in = gzopen(path, "rb");
  unsigned char* bytes = NULL;
  size_t have = 0, room = 0;
  int n = 1;
  if (in == NULL) return out;
  while (n > 0) {
    if (have == room) {
      room = room ? 2 * room : 1 << 20;
      bytes = realloc(bytes, room);
      if (bytes == NULL) abort();
    }
    n = gzread(in, bytes + have, (unsigned)(room - have));
    if (n > 0) have += (size_t)n;
  }
  gzclose(in);
  /* The first half of the bytes holds the low bytes, the second half the high bytes of the same
     samples. */
  out.count = out.room = have / 2;
  /* The extra element keeps the request above zero bytes for an empty recording. */
  out.data = malloc((out.count + 1) * sizeof *out.data);
  {
    uint16_t previous = 0;
    size_t i;
    for (i = 0; i < out.count; ++i) {
      uint16_t z = (uint16_t)(bytes[i] | bytes[out.count + i] << 8);
      /* Even codes are positive steps, odd ones negative: 2 gives +1, 1 gives -1. The sum wraps at
         16 bits, so 32767 followed by code 2 becomes -32768. */
      previous = (uint16_t)(previous + ((z >> 1) ^ (uint16_t)-(z & 1)));
      out.data[i] = (int16_t)previous;
    }
  }
  free(bytes);
  return out;
}

static int CompareNames(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

static void CheckLog(const char* folder, const char* name) {
  char path[4096];
  Read reads[2048];
  size_t readCount = 0, best = 0, i;
  int lag, bestLag = 0;
  FILE* log;
  Samples render, recording;
  snprintf(path, sizeof path, "%s/%s", folder, name);
  if ((log = fopen(path, "r")) == NULL) {
    Fail("cannot open the log", name);
    return;
  }
  render = Render(log, reads, &readCount, sizeof reads / sizeof reads[0]);
  fclose(log);
  /* The caller passes only names ending in .log, so the last four characters are the extension. */
  strcpy(path + strlen(path) - 4, ".rec");
  recording = ReadRecording(path);
  if (recording.count == 0) Fail("no recording", name);
  if (recording.count != render.count) Fail("the render's length is not the recording's", name);
  for (lag = -4; lag <= 4; ++lag) {
    size_t same = 0;
    for (i = 0; i < recording.count; ++i) {
      /* At lag 2, recording sample 0 is held against render sample 2. Positions outside the render
         count as 0, so a shifted match is complete only if the recording is silent there. */
      long j = (long)i + lag;
      int ours = j >= 0 && j < (long)render.count ? render.data[j] : 0;
      same += ours == recording.data[i];
    }
    /* The strict comparison keeps the lowest lag among equals. */
    if (same > best) best = same, bestLag = lag;
  }
  printf("%-32s %zu of %zu samples identical at lag %d", name, best, recording.count, bestLag);
  if (best != recording.count) Fail("samples differ", name);
  strcpy(path + strlen(path) - 4, ".status");
  /* The status file is optional; without one the log's reads go unchecked. */
  if ((log = fopen(path, "r")) != NULL) {
    unsigned long long sample;
    unsigned status;
    size_t k = 0, matching = 0;
    while (fscanf(log, "%llu %x", &sample, &status) == 2) {
      matching += k < readCount && reads[k].sample == sample && (reads[k].status & 0xE0) == (status & 0xE0);
      ++k;
    }
    fclose(log);
    printf(", %zu of %zu status reads", matching, k);
    /* Both counts must agree, so a surplus read fails as surely as a lacking one. */
    if (matching != k || k != readCount) Fail("status reads differ", name);
  }
  printf("\n");
  free(render.data);
  free(recording.data);
}

int main(int argc, char** argv) {
  int a;
  size_t logs = 0;
  flameshow_opl2* chip = flameshow_opl2_create();
  int16_t first[4];
  /* The interface itself: a fresh chip is silent, reset brings the sample count back. */
  flameshow_opl2_generate(chip, first, 4);
  if (flameshow_opl2_samples_generated(chip) != 4 || first[0] != 0) Fail("fresh chip", "interface");
  flameshow_opl2_write(chip, 0x04, 0x80);
  if ((flameshow_opl2_read_status(chip) & 0xE0) != 0) Fail("status after reset", "interface");
  flameshow_opl2_reset(chip);
  if (flameshow_opl2_samples_generated(chip) != 0) Fail("reset", "interface");
  flameshow_opl2_free(chip);
  flameshow_opl2_free(NULL);
  if (flameshow_opl2_state_size() == 0) Fail("state size", "interface");
  /* strtol stops at the first character that is not a digit, so only the leading number is
     compared. */
  if (strtol(flameshow_opl2_version(), NULL, 10) != FLAMESHOW_OPL2_VERSION_MAJOR) Fail("version", "interface");

  for (a = 1; a < argc; ++a) {
    DIR* dir = opendir(argv[a]);
    struct dirent* entry;
    char* names[512];
    size_t count = 0, i;
    if (dir == NULL) {
      Fail("cannot list", argv[a]);
      continue;
    }
    while ((entry = readdir(dir)) != NULL && count < 512) {
      size_t length = strlen(entry->d_name);
      if (length > 4 && strcmp(entry->d_name + length - 4, ".log") == 0) names[count++] = strdup(entry->d_name);
    }
    closedir(dir);
    /* readdir promises no order; sorting makes the printed report repeatable. */
    qsort(names, count, sizeof names[0], CompareNames);
    for (i = 0; i < count; ++i) {
      CheckLog(argv[a], names[i]);
      free(names[i]);
    }
    logs += count;
  }
  /* A run that found no logs must not pass as a success. */
  if (logs == 0) Fail("no logs", "folders");
  printf("%zu logs, %d failures\n", logs, failures);
  return failures == 0 ? 0 : 1;
}
