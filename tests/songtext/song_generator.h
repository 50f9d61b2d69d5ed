// Songs made up from a fixed seed for the round-trip tests: odd header bytes, instruments
// used with and without definitions, sparse and full tracks, shared tracks, long order lists.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "songtext/song_model.h"

class SongGenerator {
 public:
  struct Shape {
    int patternCount = 4;
    int orderLength = 6;
    int trackPool = 12;     // distinct tracks the patterns draw from
    int eventPercent = 30;  // chance of an event on a row
  };

  explicit SongGenerator(uint32_t seed) : random_(seed) {}

  int Below(int n) { return int(random_() % uint32_t(n)); }

  // Bytes a name may hold, including ones the text must escape; never ends in a zero byte,
  // since the module pads names with zeros.
  std::string Name(size_t maxBytes) {
    static const char kBytes[] = "abcXYZ 09\"\\;|:-.\t\x01\x7F\x80\xFF";
    static const std::string kAlphabet(kBytes, sizeof kBytes);  // with a zero byte at the end
    std::string name;
    const size_t length = size_t(Below(int(maxBytes) + 1));
    for (size_t i = 0; i < length; ++i) name += kAlphabet[size_t(Below(int(kAlphabet.size())))];
    while (!name.empty() && name.back() == '\0') name.back() = 'z';
    return name;
  }

  song::Cell Event() {
    song::Cell cell;
    cell.present = true;
    switch (Below(4)) {
      case 0:  // the null event, still stored as an event
        return cell;
      case 1:
        cell.note = uint8_t(1 + Below(12));
        cell.octave = uint8_t(Below(8));
        break;
      default:
        cell.note = uint8_t(Below(13));
        cell.octave = cell.note == 0 ? 0 : uint8_t(Below(8));
        cell.instrument = uint8_t(Below(27));
        cell.effect = uint8_t(Below(16));
        cell.parameter = uint8_t(Below(128));
        break;
    }
    return cell;
  }

  song::Track Track(int eventPercent) {
    song::Track track{};
    for (song::Cell& cell : track) {
      if (Below(100) < eventPercent) cell = Event();
    }
    return track;
  }

  song::Song Make(const Shape& shape) {
    song::Song made;
    made.name = Name(song::kSongNameBytes);
    made.author = Name(song::kAuthorBytes);
    for (song::Instrument& instrument : made.instruments) {
      if (Below(3) == 0) continue;  // left empty; may still be used by events
      instrument.name = Name(song::kInstrumentNameBytes);
      for (uint8_t& r : instrument.registers) r = uint8_t(Below(256));
    }
    std::vector<song::Track> pool;
    for (int t = 0; t < shape.trackPool; ++t) {
      pool.push_back(Track(shape.eventPercent));
      // A mark that keeps the pool's tracks apart (up to 768 of them).
      pool.back()[size_t(t % 64)] = song::Cell{true, uint8_t(1 + t / 64), 0, 0, 0, 0};
    }
    made.patterns.resize(size_t(shape.patternCount));
    int next = 0;
    for (song::Pattern& pattern : made.patterns) {
      for (song::Track& track : pattern.channels) {
        // Each pool track is used at least once while the pool lasts, then at random.
        track =
            next < shape.trackPool ? pool[size_t(next++)] : pool[size_t(Below(shape.trackPool))];
      }
    }
    for (int p = 0; p < shape.orderLength; ++p) {
      made.order.push_back(uint8_t(Below(shape.patternCount)));
    }
    return made;
  }

 private:
  std::mt19937 random_;
};
