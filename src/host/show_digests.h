// Digests of what the show puts out, one text line per frame and per timer tick, so two runs
// (or a run and a stored reference) can be compared as text and the first moved frame or
// tick found at a glance.
//
// Every digest is 64-bit FNV-1a (offset basis cbf29ce484222325, prime 100000001b3), written
// as 16 lower-case hex digits. The lines:
//
//   frame F time T screen S dac D
//     F the frame number from 0, T the show clock while the frame was shown, S the digest of
//     the 64000 screen bytes, D the digest of the 768 DAC bytes (entry 0 red first).
//   tick K samples N sound A writes W
//     K the tick number from 0, N the chip samples rendered after it, A the digest of those
//     samples as 16-bit little-endian bytes, W the register writes that reached the chip
//     since the previous tick line (they shape this tick's samples).
//
// Lines starting with '#' are comments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace digests {

constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// FNV-1a over `count` bytes, continuing from `digest`.
uint64_t Fnv1a(const uint8_t* bytes, size_t count, uint64_t digest = kFnvOffsetBasis);
// FNV-1a over 16-bit samples, each as its low byte, then its high byte.
uint64_t Fnv1aSamples(const int16_t* samples, size_t count, uint64_t digest = kFnvOffsetBasis);

// How many buffers Fnv1aLanes digests side by side.
constexpr size_t kFnvLanes = 8;
// digests[i] = Fnv1a(first + i * Bytes, Bytes) for the `lanes` (at most kFnvLanes) buffers of
// Bytes bytes each that follow each other from `first`. Each byte of a digest waits for the
// multiplication of the byte before, so one buffer at a time leaves the processor mostly
// idle; a whole group of buffers side by side keeps it busy (fewer are taken one by one).
template <size_t Bytes>
void Fnv1aLanes(const uint8_t* first, size_t lanes, uint64_t* digests) {
  if (lanes < kFnvLanes) {
    for (size_t lane = 0; lane < lanes; ++lane) digests[lane] = Fnv1a(first + lane * Bytes, Bytes);
    return;
  }
  uint64_t h[kFnvLanes];
  for (uint64_t& digest : h) digest = kFnvOffsetBasis;
  // A constant distance between the buffers lets one index reach all of them.
  for (size_t i = 0; i < Bytes; ++i) {
    for (size_t lane = 0; lane < kFnvLanes; ++lane) h[lane] = (h[lane] ^ first[lane * Bytes + i]) * kFnvPrime;
  }
  for (size_t lane = 0; lane < kFnvLanes; ++lane) digests[lane] = h[lane];
}

// The opening comment lines of a digest file (each ends in a line end).
std::string FileHeader();
// One line each, without the line end.
std::string FrameLine(uint64_t frame, int32_t showClock, const uint8_t* screen, const uint8_t* dac);
// The same line from the digests of the screen and the DAC.
std::string FrameLineOf(uint64_t frame, int32_t showClock, uint64_t screenDigest, uint64_t dacDigest);
std::string TickLine(uint64_t tick, const int16_t* samples, size_t count, uint64_t chipWrites);

}  // namespace digests
