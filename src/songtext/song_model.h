// A song as the song-text tools hold it: header texts, 26 instruments, the order list and
// 64-row patterns of nine channels, in plain fields before any packing into an AMD module.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace song {

constexpr int kChannelCount = 9;
constexpr int kRowCount = 64;
constexpr int kInstrumentCount = 26;
constexpr int kRegisterCount = 11;
constexpr int kMaxPatternCount = 255;  // the last pattern number is stored in a byte and 255 wraps
constexpr int kMaxOrderLength = 138;
constexpr int kMaxTrackCount = 576;
constexpr uint8_t kMaxParameter = 127;
constexpr size_t kSongNameBytes = 24;  // header bytes 0..23
constexpr size_t kAuthorBytes = 24;    // header bytes 24..47
constexpr size_t kInstrumentNameBytes = 23;
constexpr uint32_t kMaxModuleBytes = 65535;

// Effects whose parameter is read as two decimal digits, tens T and units U: arpeggio (0),
// operator levels (3) and the extended family (9). All others take a plain number.
constexpr bool IsDigitEffect(uint8_t effect) { return effect == 0 || effect == 3 || effect == 9; }

// One channel on one row. present = false means no event at all (the channel's sound is left
// alone); a present cell with every field 0 is still an event and is stored as one.
struct Cell {
  bool present = false;
  uint8_t note = 0;        // 0 = none, 1..12 = C, C#, D, D#, E, F, F#, G, G#, A, A#, B
  uint8_t octave = 0;      // 0..7; meaningless (and stored as 0) without a note
  uint8_t instrument = 0;  // 0 = none, 1..26
  uint8_t effect = 0;      // 0..15
  uint8_t parameter = 0;   // 0..127
  bool operator==(const Cell&) const = default;
};

using Track = std::array<Cell, kRowCount>;

struct Pattern {
  std::array<Track, kChannelCount> channels{};  // channels[c][row]
  bool operator==(const Pattern&) const = default;
};

// registers are R0..R10: modulator 20h, 40h, 60h, 80h, E0h; carrier 20h, 40h, 60h, 80h, E0h;
// then C0h (feedback and connection).
struct Instrument {
  std::string name;  // raw bytes, at most 23; stored padded with zero bytes
  std::array<uint8_t, kRegisterCount> registers{};
  bool IsEmpty() const {
    if (!name.empty()) return false;
    for (uint8_t r : registers) {
      if (r != 0) return false;
    }
    return true;
  }
  bool operator==(const Instrument&) const = default;
};

struct Song {
  std::string name;                                        // raw bytes, at most 24
  std::string author;                                      // raw bytes, at most 24
  std::array<Instrument, kInstrumentCount> instruments{};  // instrument i at [i - 1]
  std::vector<uint8_t> order;                              // pattern number of each order position
  std::vector<Pattern> patterns;                           // patterns 0..n
  bool operator==(const Song&) const = default;
};

}  // namespace song
