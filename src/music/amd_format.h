// The AMD module file as the player reads it: fixed offsets, records and packed track items.
#pragma once

#include <cstdint>

namespace amd {

constexpr uint32_t kHeaderText = 0;       // 48 bytes: song name and author; the player ignores it
constexpr uint32_t kHeaderTextBytes = 48;
constexpr uint32_t kInstruments = 48;     // records 1..26, 34 bytes each
constexpr uint32_t kInstrumentBytes = 34;
constexpr uint32_t kInstrumentNameBytes = 23;
constexpr uint32_t kInstrumentCount = 26;
constexpr uint32_t kSongLength = 932;     // order positions 0..L-1 are played
constexpr uint32_t kLastPattern = 933;    // patterns 0..n
constexpr uint32_t kOrderList = 934;
constexpr uint32_t kOrderListBytes = 138;
constexpr uint32_t kPatternTable = 1072;  // 9 track numbers (16 bits) per pattern
constexpr uint32_t kPatternBytes = 18;
constexpr uint32_t kMaxModuleBytes = 65535;

// Offset of register byte R0..R10 of instrument 1..26.
constexpr uint32_t InstrumentRegisterOffset(uint32_t instrument, uint32_t reg) {
  return kInstruments + kInstrumentBytes * (instrument - 1) + kInstrumentNameBytes + reg;
}

// Where the track count stands: after the pattern table of (last pattern + 1) patterns,
// a count taken in 8 bits (255 + 1 wraps to 0).
constexpr uint32_t TrackCountOffset(uint8_t lastPattern) {
  return kPatternTable + kPatternBytes * uint8_t(lastPattern + 1);
}

// A track item: a skip byte (bit 7 set, low 7 bits = rows) or a 3-byte event.
constexpr bool IsSkipItem(uint8_t b) { return (b & 0x80) != 0; }

struct Event {
  uint8_t parameter;   // 0..127
  uint8_t effect;      // 0..15
  uint8_t instrument;  // 0 = none, 1..26
  uint8_t octave;      // 0..7
  uint8_t note;        // 0 = none, 1..12 = C..B
};

constexpr Event DecodeEvent(uint8_t b0, uint8_t b1, uint8_t b2) {
  const uint16_t w = uint16_t(b1 | (b2 << 8));
  return Event{uint8_t(b0 & 0x7F), uint8_t(w & 0x0F), uint8_t((w >> 4) & 0x1F),
               uint8_t((w >> 9) & 0x07), uint8_t(w >> 12)};
}

}  // namespace amd
