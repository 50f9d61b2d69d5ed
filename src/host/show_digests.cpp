// Digest lines of the show's frames and ticks.
#include "host/show_digests.h"

#include <cinttypes>
#include <cstdio>

#include "pc/pc.h"

namespace digests {

uint64_t Fnv1a(const uint8_t* bytes, size_t count, uint64_t digest) {
  // With a count of zero the digest comes back unchanged, and a buffer digested in pieces, each
  // call given the last result, ends at the same value as in one call.
  for (size_t i = 0; i < count; ++i) digest = (digest ^ bytes[i]) * kFnvPrime;
  return digest;
}

uint64_t Fnv1aSamples(const int16_t* samples, size_t count, uint64_t digest) {
  for (size_t i = 0; i < count; ++i) {
    // Going through uint16_t keeps sign bits out of the shift below: -2 becomes 0xFFFE and feeds
    // in 0xFE, then 0xFF. Taking the bytes by shifting also makes the digest independent of the
    // machine's byte order.
    const uint16_t bits = uint16_t(samples[i]);
    digest = (digest ^ (bits & 0xFF)) * kFnvPrime;
    digest = (digest ^ (bits >> 8)) * kFnvPrime;
  }
  return digest;
}

std::string FileHeader() {
  return "# flameshow digests: 64-bit FNV-1a in hex\n"
         "# frame F time FRAMETIME screen DIGEST(64000 bytes) dac DIGEST(768 bytes)\n"
         "# tick K samples N sound DIGEST(N samples, 16-bit little-endian) writes CHIPWRITES\n";
}

std::string FrameLine(uint64_t frame, int32_t showClock, const uint8_t* screen, const uint8_t* dac) {
  return FrameLineOf(frame, showClock, Fnv1a(screen, pc::kScreenBytes), Fnv1a(dac, 768));
}

std::string FrameLineOf(uint64_t frame, int32_t showClock, uint64_t screenDigest, uint64_t dacDigest) {
  char line[128];
  // With every number at its longest the line is 88 characters, so it fits the buffer uncut; zero
  // padding keeps each digest 16 digits wide.
  std::snprintf(line, sizeof line, "frame %" PRIu64 " time %" PRId32 " screen %016" PRIx64 " dac %016" PRIx64, frame,
                showClock, screenDigest, dacDigest);
  return line;
}

std::string TickLine(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites) {
  char line[128];
  std::snprintf(line, sizeof line, "tick %" PRIu64 " samples %zu sound %016" PRIx64 " writes %" PRIu64, tick, count,
                Fnv1aSamples(samples, count), chipWrites);
  return line;
}

}  // namespace digests
