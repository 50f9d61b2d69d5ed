// Packing a song into an AMD module and reading one back: fixed header, instrument records,
// order list, pattern table and the packed tracks with their skip items.
#include "songtext/song_pack.h"

#include "music/amd_format.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>

namespace song {
namespace {

// Byte offsets of the module layout, as the player reads it.
constexpr uint32_t kHeaderOffset = amd::kHeaderText;
constexpr uint32_t kInstrumentOffset = amd::kInstruments;
constexpr uint32_t kInstrumentRecordBytes = amd::kInstrumentBytes;
constexpr uint32_t kSongLengthOffset = amd::kSongLength;
constexpr uint32_t kLastPatternOffset = amd::kLastPattern;
constexpr uint32_t kOrderOffset = amd::kOrderList;
constexpr uint32_t kPatternTableOffset = amd::kPatternTable;
constexpr uint32_t kPatternTableEntryBytes = amd::kPatternBytes;
// Bit 7 set marks a skip byte, whose low seven bits count the rows to pass over. A run of at most
// 64 rows fits there, and a parameter of at most 127 never sets the bit.
constexpr uint8_t kSkipFlag = 0x80;

// Low byte first, the order in which Word reads it back.
void PutWord(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(uint8_t(value & 0xFF));
  out.push_back(uint8_t(value >> 8));
}

// Copies the text without padding or a length check. The caller must have zero-filled the field
// and tested the length, or the text would run into the next field.
void PutText(std::vector<uint8_t>& out, uint32_t offset, const std::string& text) {
  std::memcpy(out.data() + offset, text.data(), text.size());
}

// Does not check the range: the caller makes sure that offset + 1 lies inside the data.
uint16_t Word(std::span<const uint8_t> data, uint32_t offset) {
  return uint16_t(data[offset] | (data[offset + 1] << 8));
}

// The bytes up to the last non-zero one: the writer pads its texts with zero bytes.
std::string TextField(std::span<const uint8_t> data, uint32_t offset, uint32_t size) {
  // Zero bytes in the middle of a text are kept. A field filled to its last byte needs no
  // terminator, and one of zeros alone gives an empty string.
  uint32_t length = size;
  while (length > 0 && data[offset + length - 1] == 0) --length;
  return std::string(reinterpret_cast<const char*>(data.data() + offset), length);
}

// File offsets in messages, in upper case with an h behind: 1084 becomes "43Ch".
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%Xh", value);
  return text;
}

// Names the first field out of range, or nothing. PackTrack masks its fields, so without this test
// note 17 would be stored as note 1. The fields of an absent cell are not looked at.
std::optional<std::string> CellProblem(const Cell& cell) {
  if (!cell.present) return std::nullopt;
  if (cell.note > 12) return "note " + std::to_string(cell.note) + " out of range 0..12";
  if (cell.octave > 7) return "octave " + std::to_string(cell.octave) + " out of range 0..7";
  if (cell.instrument > kInstrumentCount) {
    return "instrument " + std::to_string(cell.instrument) + " out of range 0..26";
  }
  if (cell.effect > 15) return "effect " + std::to_string(cell.effect) + " out of range 0..15";
  if (cell.parameter > kMaxParameter) {
    return "parameter " + std::to_string(cell.parameter) + " out of range 0..127";
  }
  return std::nullopt;
}

// Returns false so that a caller can report and leave in one statement. The whole problem is
// overwritten, so a place left out is reset to -1.
bool Fail(PackProblem& problem, std::string message, int pattern = -1, int channel = -1) {
  problem = PackProblem{std::move(message), pattern, channel};
  return false;
}

}  // namespace

// Events at rows 0 and 4 alone give 3 bytes, the skip 83h for rows 1..3, 3 bytes, and BBh for the
// last 59 rows: 8 bytes in all. A track without events is the single byte C0h. Values must be in
// range already.
std::vector<uint8_t> PackTrack(const Track& track) {
  std::vector<uint8_t> items;
  int emptyRun = 0;
  for (const Cell& cell : track) {
    if (!cell.present) {
      ++emptyRun;
      continue;
    }
    // The pending run has to go out before the event that ends it. A run of zero writes nothing,
    // because UnpackSong refuses a skip of zero rows.
    if (emptyRun > 0) items.push_back(uint8_t(kSkipFlag | emptyRun));
    emptyRun = 0;
    // Byte 0: parameter (bit 7 clear marks an event); bytes 1-2: a 16-bit word of
    // effect (bits 0-3), instrument (4-8), octave (9-11) and note (12-15).
    const uint8_t octave = cell.note == 0 ? 0 : cell.octave;
    // C-4 with instrument 1 and effect 0 gives 1000h + 800h + 10h = 1810h, stored as the bytes 10h
    // 18h.
    const uint16_t word = uint16_t((cell.effect & 0x0F) | ((cell.instrument & 0x1F) << 4) |
                                   ((octave & 0x07) << 9) | ((cell.note & 0x0F) << 12));
    items.push_back(uint8_t(cell.parameter & 0x7F));
    PutWord(items, word);
  }
  // The empty rows at the end are written too. A track has no end mark, so its items must add up
  // to 64 rows for a reader to know where the next track starts.
  if (emptyRun > 0) items.push_back(uint8_t(kSkipFlag | emptyRun));
  return items;
}

// Every limit is tested before the first byte is written, so on failure the caller's module is
// unchanged.
bool PackSong(const Song& song, std::vector<uint8_t>& module, PackProblem& problem) {
  if (song.name.size() > kSongNameBytes) return Fail(problem, "song name longer than 24 bytes");
  if (song.author.size() > kAuthorBytes) return Fail(problem, "author longer than 24 bytes");
  for (int i = 0; i < kInstrumentCount; ++i) {
    if (song.instruments[i].name.size() > kInstrumentNameBytes) {
      return Fail(problem, "name of instrument " + std::to_string(i + 1) + " longer than 23 bytes");
    }
  }
  if (song.patterns.empty()) return Fail(problem, "the song has no patterns");
  if (song.patterns.size() > size_t(kMaxPatternCount)) {
    // The place reported is pattern 255, the first one too many, since the numbers run from 0 to
    // 254.
    return Fail(problem, "more than 255 patterns (0..254)", kMaxPatternCount);
  }
  if (song.order.empty()) return Fail(problem, "the order list is empty");
  if (song.order.size() > size_t(kMaxOrderLength)) {
    return Fail(problem, "order list longer than 138 positions");
  }
  for (size_t p = 0; p < song.order.size(); ++p) {
    if (song.order[p] >= song.patterns.size()) {
      return Fail(problem, "order position " + std::to_string(p) + " names pattern " +
                               std::to_string(song.order[p]) + ", which does not exist");
    }
  }

  // Number the distinct tracks in the order of their first appearance.
  std::map<std::vector<uint8_t>, uint16_t> numberOfTrack;
  // The map sorts by content, so this list keeps the tracks by number. Its pointers stay valid
  // because later insertions do not move the nodes of a std::map.
  std::vector<const std::vector<uint8_t>*> tracksInOrder;
  std::vector<std::array<uint16_t, kChannelCount>> patternTable(song.patterns.size());
  uint32_t trackBytes = 0;
  // The last 2 bytes are the word with the track count, between the pattern table and the first
  // track.
  const uint32_t fixedBytes =
      kPatternTableOffset + kPatternTableEntryBytes * uint32_t(song.patterns.size()) + 2;
  for (size_t k = 0; k < song.patterns.size(); ++k) {
    for (int c = 0; c < kChannelCount; ++c) {
      const Track& track = song.patterns[k].channels[c];
      for (const Cell& cell : track) {
        // Has to come before PackTrack, which would cut an oversized value down without notice.
        if (auto message = CellProblem(cell)) return Fail(problem, *message, int(k), c);
      }
      std::vector<uint8_t> items = PackTrack(track);
      // Tracks are compared in packed form, so two that differ just in the octave of a cell
      // without a note, or in the fields of an absent cell, share one number.
      auto found = numberOfTrack.find(items);
      if (found == numberOfTrack.end()) {
        // Tested for new content only; a song may name its 576 tracks as often as it likes.
        if (numberOfTrack.size() == size_t(kMaxTrackCount)) {
          return Fail(problem, "more than 576 different tracks", int(k), c);
        }
        // The extra 2 bytes are the track number stored in front of the items.
        trackBytes += 2 + uint32_t(items.size());
        if (fixedBytes + trackBytes > kMaxModuleBytes) {
          return Fail(problem, "the module would be larger than 65535 bytes", int(k), c);
        }
        // Taken before the insertion, so numbering starts at 0 and equals the track's index in
        // tracksInOrder.
        const uint16_t number = uint16_t(numberOfTrack.size());
        found = numberOfTrack.emplace(std::move(items), number).first;
        tracksInOrder.push_back(&found->first);
      }
      patternTable[k][c] = found->second;
    }
  }

  // Fills the fixed part with zeros, which also pads the short texts and the rest of the order
  // list. The vector now ends where the pattern table starts, so the PutWord calls below append in
  // file order.
  module.assign(kPatternTableOffset, 0);
  PutText(module, kHeaderOffset, song.name);
  PutText(module, kHeaderOffset + kSongNameBytes, song.author);
  for (int i = 0; i < kInstrumentCount; ++i) {
    const Instrument& instrument = song.instruments[i];
    const uint32_t record = kInstrumentOffset + kInstrumentRecordBytes * uint32_t(i);
    PutText(module, record, instrument.name);
    std::memcpy(module.data() + record + kInstrumentNameBytes, instrument.registers.data(),
                kRegisterCount);
  }
  module[kSongLengthOffset] = uint8_t(song.order.size());
  // The number of the last pattern, not the count: a song with one pattern stores 0.
  module[kLastPatternOffset] = uint8_t(song.patterns.size() - 1);
  std::memcpy(module.data() + kOrderOffset, song.order.data(), song.order.size());
  for (const auto& entry : patternTable) {
    for (uint16_t number : entry) PutWord(module, number);
  }
  PutWord(module, uint16_t(tracksInOrder.size()));
  for (size_t t = 0; t < tracksInOrder.size(); ++t) {
    PutWord(module, uint16_t(t));
    module.insert(module.end(), tracksInOrder[t]->begin(), tracksInOrder[t]->end());
  }
  return true;
}

// Reads into a local song and hands it over at the end, so a failure leaves the caller's song as
// it was.
bool UnpackSong(std::span<const uint8_t> data, Song& song, PackProblem& problem) {
  const uint32_t size = uint32_t(data.size());
  // Tests the full size_t, not the 32-bit copy above, so a huge input cannot pass by wrapping.
  if (data.size() > kMaxModuleBytes) return Fail(problem, "file larger than 65535 bytes");
  // Once this holds, the header, instrument, song length and order list reads below stay inside
  // the data.
  if (size < kPatternTableOffset) {
    return Fail(problem, "file too short for a module (" + std::to_string(size) + " bytes)");
  }
  Song result;
  result.name = TextField(data, kHeaderOffset, kSongNameBytes);
  result.author = TextField(data, kHeaderOffset + kSongNameBytes, kAuthorBytes);
  for (int i = 0; i < kInstrumentCount; ++i) {
    const uint32_t record = kInstrumentOffset + kInstrumentRecordBytes * uint32_t(i);
    Instrument& instrument = result.instruments[i];
    instrument.name = TextField(data, record, kInstrumentNameBytes);
    std::memcpy(instrument.registers.data(), data.data() + record + kInstrumentNameBytes,
                kRegisterCount);
  }

  const uint8_t length = data[kSongLengthOffset];
  const uint8_t lastPattern = data[kLastPatternOffset];
  if (length == 0) return Fail(problem, "song length 0");
  if (length > kMaxOrderLength) {
    return Fail(problem, "song length " + std::to_string(length) + " above 138");
  }
  if (lastPattern == 0xFF) return Fail(problem, "last pattern number 255 (at most 254)");
  const uint32_t patternCount = uint32_t(lastPattern) + 1;
  result.order.assign(data.begin() + kOrderOffset, data.begin() + kOrderOffset + length);
  // Marks the patterns the order list names. For these a missing track is an error further down.
  std::vector<bool> played(patternCount, false);
  for (uint32_t p = 0; p < length; ++p) {
    if (result.order[p] > lastPattern) {
      return Fail(problem, "order position " + std::to_string(p) + " names pattern " +
                               std::to_string(result.order[p]) + ", beyond the last pattern " +
                               std::to_string(lastPattern));
    }
    played[result.order[p]] = true;
  }

  uint32_t at = kPatternTableOffset + kPatternTableEntryBytes * patternCount;
  // Covers the track count and, with it, each pattern table entry read at the end.
  if (size < at + 2) return Fail(problem, "file ends inside the pattern table");
  const uint16_t trackCount = Word(data, at);
  at += 2;
  if (trackCount == 0) return Fail(problem, "the module holds no tracks");

  // Keyed by number, since a file may store its tracks in another order or with gaps.
  std::map<uint16_t, Track> tracks;
  for (uint32_t i = 0; i < trackCount; ++i) {
    if (size < at + 2) {
      return Fail(problem, "file ends before track " + std::to_string(i + 1) + " of " +
                               std::to_string(trackCount));
    }
    const uint16_t number = Word(data, at);
    if (number >= kMaxTrackCount) {
      return Fail(problem, "track number " + std::to_string(number) + " at offset " + Hex(at) +
                               " above 575");
    }
    at += 2;
    // Every row starts as absent, so a skip has nothing to write and just moves the row on.
    Track track{};
    int row = 0;
    // Row 64 ends the track. A skip may overshoot, as 10 rows from row 60 do; the loop then ends
    // without writing past the array.
    while (row < kRowCount) {
      if (at >= size) return Fail(problem, "file ends inside track " + std::to_string(number));
      const uint8_t b = data[at];
      if (b & kSkipFlag) {
        // A skip of zero rows would stop the channel for the rest of the pattern while its
        // last effect keeps running, which a row-by-row song cannot express.
        if ((b & 0x7F) == 0) {
          return Fail(problem, "skip item of zero rows at offset " + Hex(at) + " in track " +
                                   std::to_string(number));
        }
        row += b & 0x7F;
        ++at;
        continue;
      }
      if (size < at + 3) return Fail(problem, "file ends inside track " + std::to_string(number));
      const amd::Event event = amd::DecodeEvent(b, data[at + 1], data[at + 2]);
      Cell cell;
      cell.present = true;
      cell.parameter = event.parameter;
      cell.effect = event.effect;
      cell.instrument = event.instrument;
      cell.note = event.note;
      // PackTrack stores octave 0 here as well, so a song read back and packed again keeps the
      // same bytes for this event.
      cell.octave = cell.note == 0 ? 0 : event.octave;
      // The 4-bit note field can hold 13..15 and the 5-bit instrument field 27..31, values a song
      // has no meaning for.
      if (cell.note > 12) {
        return Fail(problem, "note " + std::to_string(cell.note) + " at offset " + Hex(at) +
                                 " in track " + std::to_string(number));
      }
      if (cell.instrument > kInstrumentCount) {
        return Fail(problem, "instrument " + std::to_string(cell.instrument) + " at offset " +
                                 Hex(at) + " in track " + std::to_string(number));
      }
      track[row] = cell;
      ++row;
      at += 3;
    }
    // A later track with the same number replaces the earlier one, as for the player.
    tracks[number] = track;
  }

  result.patterns.resize(patternCount);
  for (uint32_t k = 0; k < patternCount; ++k) {
    for (int c = 0; c < kChannelCount; ++c) {
      const uint32_t entry = kPatternTableOffset + kPatternTableEntryBytes * k + 2 * uint32_t(c);
      // Inside the data, because the table's full length was tested before the tracks were read.
      const uint16_t number = Word(data, entry);
      auto found = tracks.find(number);
      if (found != tracks.end()) {
        result.patterns[k].channels[c] = found->second;
      } else if (played[k]) {
        return Fail(problem,
                    "pattern " + std::to_string(k) + " channel " + std::to_string(c) +
                        " names track " + std::to_string(number) + ", which is not in the file",
                    int(k), c);
      }
      // A pattern that is never played may name a missing track; it reads as empty.
    }
  }
  song = std::move(result);
  return true;
}

}  // namespace song
