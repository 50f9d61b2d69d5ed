// Small AMD modules put together item by item, for tests and benchmarks.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace musictest {

enum Note : uint8_t { C = 1, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };

// The packed items of one track.
class Track {
 public:
  Track& Event(uint8_t note, uint8_t octave, uint8_t instrument, uint8_t effect, uint8_t parameter) {
    const uint16_t w = uint16_t(effect | (instrument & 0x1F) << 4 | (octave & 7) << 9 | note << 12);
    bytes_.insert(bytes_.end(), {uint8_t(parameter & 0x7F), uint8_t(w & 0xFF), uint8_t(w >> 8)});
    return *this;
  }
  // An event without note or instrument: only the effect.
  Track& Effect(uint8_t effect, uint8_t parameter) { return Event(0, 0, 0, effect, parameter); }
  Track& Skip(uint8_t rows) {
    bytes_.push_back(uint8_t(0x80 | rows));
    return *this;
  }
  Track& Raw(uint8_t b) {
    bytes_.push_back(b);
    return *this;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Instrument registers R0..R10.
using Instrument = std::array<uint8_t, 11>;
// Frequency-modulated: modulator level 0Ah with key-scale bits 80h, carrier level 05h with 40h.
constexpr Instrument kFmInstrument = {0x01, 0x8A, 0xF2, 0x53, 0x00, 0x02, 0x45, 0xE3, 0x64, 0x01, 0x0E};
// Additive: both operators heard.
constexpr Instrument kAdditiveInstrument = {0x21, 0x4C, 0xF1, 0x52, 0x02, 0x22, 0xC3, 0xE2, 0x63, 0x03, 0x01};

struct TestModule {
  std::string header = "test song";
  std::array<Instrument, 26> instruments{};
  std::vector<uint8_t> order = {0};
  std::optional<uint8_t> songLength;     // default: order.size()
  std::optional<uint8_t> lastPattern;    // default: patterns.size() - 1
  std::vector<std::array<uint16_t, 9>> patterns;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> tracks;
  std::optional<uint16_t> trackCount;    // default: tracks.size()

  TestModule() {
    instruments[0] = kFmInstrument;
    instruments[1] = kAdditiveInstrument;
  }
  // A pattern whose channel c plays track `first + c`, or the given numbers.
  TestModule& Pattern(std::array<uint16_t, 9> tracksOfChannels) {
    patterns.push_back(tracksOfChannels);
    return *this;
  }
  TestModule& AddTrack(uint16_t number, const Track& track) {
    tracks.emplace_back(number, track.Bytes());
    return *this;
  }

  std::vector<uint8_t> Bytes() const {
    std::vector<uint8_t> b(1072, 0);
    for (size_t i = 0; i < header.size() && i < 48; ++i) b[i] = uint8_t(header[i]);
    for (size_t i = 0; i < 26; ++i) {
      for (size_t r = 0; r < 11; ++r) b[48 + 34 * i + 23 + r] = instruments[i][r];
    }
    b[932] = songLength.value_or(uint8_t(order.size()));
    b[933] = lastPattern.value_or(uint8_t(patterns.size() - 1));
    for (size_t p = 0; p < order.size() && p < 138; ++p) b[934 + p] = order[p];
    for (const auto& pattern : patterns) {
      for (uint16_t t : pattern) {
        b.push_back(uint8_t(t & 0xFF));
        b.push_back(uint8_t(t >> 8));
      }
    }
    const uint16_t count = trackCount.value_or(uint16_t(tracks.size()));
    b.push_back(uint8_t(count & 0xFF));
    b.push_back(uint8_t(count >> 8));
    for (const auto& [number, items] : tracks) {
      b.push_back(uint8_t(number & 0xFF));
      b.push_back(uint8_t(number >> 8));
      b.insert(b.end(), items.begin(), items.end());
    }
    return b;
  }
};

// Nine empty tracks 0..8 (one skip of 64 rows each) and one pattern using them.
inline TestModule EmptySong() {
  TestModule m;
  m.Pattern({0, 1, 2, 3, 4, 5, 6, 7, 8});
  for (uint16_t t = 0; t < 9; ++t) m.AddTrack(t, Track().Skip(64));
  return m;
}

// Patterns given by the tracks of some channels (the others empty); pattern k's channel c
// plays track 9k + c. The order list plays the patterns once, in their order.
inline TestModule SongOf(std::initializer_list<std::map<int, Track>> patterns) {
  TestModule m;
  m.order.clear();
  uint16_t k = 0;
  for (const auto& channels : patterns) {
    std::array<uint16_t, 9> numbers;
    for (int c = 0; c < 9; ++c) {
      numbers[c] = uint16_t(9 * k + c);
      auto it = channels.find(c);
      m.AddTrack(numbers[c], it != channels.end() ? it->second : Track().Skip(64));
    }
    m.Pattern(numbers);
    m.order.push_back(uint8_t(k));
    ++k;
  }
  return m;
}

// A song as busy as the player gets: nine channels with a new note and an effect on every
// row of two patterns (arpeggio, slides, tone portamento, volume slides).
inline TestModule BusySong() {
  const uint8_t effects[9][2] = {{0, 37}, {1, 3}, {2, 3}, {8, 20}, {9, 22}, {9, 32}, {0, 47}, {4, 50}, {3, 57}};
  TestModule m;
  m.order = {0, 1};
  for (uint16_t k = 0; k < 2; ++k) {
    std::array<uint16_t, 9> numbers;
    for (int c = 0; c < 9; ++c) {
      numbers[c] = uint16_t(9 * k + c);
      Track t;
      for (int row = 0; row < 64; ++row) {
        const uint8_t note = uint8_t(1 + (row * 5 + c * 7 + k) % 12);
        t.Event(note, uint8_t(2 + (row + c) % 4), uint8_t(1 + (row + c) % 2), effects[c][0], effects[c][1]);
      }
      m.AddTrack(numbers[c], t);
    }
    m.Pattern(numbers);
  }
  return m;
}

}  // namespace musictest
