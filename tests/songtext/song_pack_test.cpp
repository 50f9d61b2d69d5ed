// The AMD packer: the byte layout it writes, the modules it refuses to read, and round trips
// of generated songs through module bytes and text.
#include "songtext/song_pack.h"

#include <gtest/gtest.h>

#include <cstring>

#include "songtext/song_generator.h"
#include "songtext/song_text.h"

namespace {

using song::Cell;
using song::PackProblem;
using song::Song;
using song::Track;

// Sets present, so even Note(0, 0, 0) is a stored event of three bytes and not an empty row.
Cell Note(uint8_t note, uint8_t octave, uint8_t instrument, uint8_t effect = 0,
          uint8_t parameter = 0) {
  return Cell{true, note, octave, instrument, effect, parameter};
}

// Uses EXPECT_TRUE because the ASSERT macros need a void function. After a failed pack the test is
// marked failed but still goes on with whatever bytes came back.
std::vector<uint8_t> Pack(const Song& s) {
  std::vector<uint8_t> bytes;
  PackProblem problem;
  EXPECT_TRUE(song::PackSong(s, bytes, problem)) << problem.message;
  return bytes;
}

// Two patterns; pattern 1 plays on channel 3 the track that pattern 0 plays on channel 0.
Song SmallSong() {
  Song s;
  s.name = "Kluvenor";
  s.author = "me";
  s.instruments[0] = {"lead", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}};
  // Register 10 is the last of the eleven, so this value must land on the last byte of the
  // instrument area, just before the song length. The instrument has no name, yet its registers
  // still have to be written.
  s.instruments[25].registers[10] = 0x0E;
  // Pattern 1 plays first and twice, while track numbers follow pattern and channel order. The
  // layout test would notice a packer that numbered tracks in playing order.
  s.order = {1, 0, 1};
  s.patterns.resize(2);
  s.patterns[0].channels[0][0] = Note(1, 4, 1, 7, 6);  // C-4, instrument 1, speed 6
  // A copy with equal cells is what makes a shared track: the packer has to find it by content and
  // write it once.
  s.patterns[1].channels[3] = s.patterns[0].channels[0];
  return s;
}

// An item with the top bit set skips the number of rows in its low seven bits; with the top bit
// clear it starts a three-byte event. An event holds the parameter, then instrument low nibble and
// effect, then note, octave and the instrument's fifth bit.
TEST(SongPack, TrackItemsCoverSixtyFourRowsWithOneSkipPerEmptyRun) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, Cell>> events;
    std::vector<uint8_t> items;
  };
  // Packs as 0x06 (parameter 6), 0x17 (instrument 1, effect 7) and 0x18 (note 1 << 4 | octave 4 <<
  // 1).
  const Cell c4 = Note(1, 4, 1, 7, 6);
  // All fields zero but present, so it costs three zero bytes and splits the skip around it: 10
  // rows, the event, then 53 rows make 64.
  const Cell null{true, 0, 0, 0, 0, 0};
  const std::vector<Case> cases = {
      {"empty", {}, {0xC0}},
      {"event on row 0", {{0, c4}}, {0x06, 0x17, 0x18, 0xBF}},
      {"event on row 63", {{63, c4}}, {0xBF, 0x06, 0x17, 0x18}},
      {"null event between runs", {{10, null}}, {0x8A, 0x00, 0x00, 0x00, 0xB5}},
      {"B-7, instrument 26, effect 15, parameter 127",
       {{0, Note(12, 7, 26, 15, 127)}},
       {0x7F, 0xAF, 0xCF, 0xBF}},
  };
  for (const Case& c : cases) {
    Track track{};
    for (const auto& [row, cell] : c.events) track[row] = cell;
    EXPECT_EQ(song::PackTrack(track), c.items) << c.name;
  }
  Track full{};
  full.fill(c4);
  EXPECT_EQ(song::PackTrack(full).size(), 64u * 3) << "no skip items in a full track";
}

TEST(SongPack, LaysOutHeaderInstrumentsOrderPatternTableAndSharedTracks) {
  const std::vector<uint8_t> bytes = Pack(SmallSong());
  // Header, then 2 patterns of 9 two-byte track numbers, the track count, track 0 (number, one
  // event, one skip) and track 1 (number, one skip): 1119 bytes.
  ASSERT_EQ(bytes.size(), 1072u + 2 * 18 + 2 + (2 + 4) + (2 + 1));
  EXPECT_EQ(std::memcmp(bytes.data(), "Kluvenor", 8), 0);
  EXPECT_EQ(bytes[8], 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 24, "me\0", 3), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 48, "lead\0", 5), 0);
  // An instrument takes 34 bytes from offset 48 on: 23 for the name, then the 11 registers.
  for (int r = 0; r < 11; ++r) EXPECT_EQ(bytes[48 + 23 + r], r + 1) << "R" << r;
  EXPECT_EQ(bytes[48 + 34 * 25 + 23 + 10], 0x0E) << "C0h byte of instrument 26";
  EXPECT_EQ(bytes[932], 3) << "song length";
  EXPECT_EQ(bytes[933], 1) << "last pattern";
  EXPECT_EQ((std::vector<uint8_t>(bytes.begin() + 934, bytes.begin() + 938)),
            (std::vector<uint8_t>{1, 0, 1, 0}));
  // The three order entries end at 936; the rest of the 138-byte order area up to the pattern
  // table must be zero.
  for (size_t i = 937; i < 1072; ++i) ASSERT_EQ(bytes[i], 0) << i;
  // Track 0 is first met on pattern 0 channel 0, track 1 (empty) on channel 1.
  const std::vector<uint16_t> expectedTable = {0, 1, 1, 1, 1, 1, 1, 1, 1,
                                               1, 1, 1, 0, 1, 1, 1, 1, 1};
  for (size_t i = 0; i < expectedTable.size(); ++i) {
    EXPECT_EQ(bytes[1072 + 2 * i] | (bytes[1073 + 2 * i] << 8), expectedTable[i]) << i;
  }
  const std::vector<uint8_t> tail(bytes.begin() + 1108, bytes.end());
  // Little-endian words: two tracks, then number 0 with its event and a skip of 63 rows, then
  // number 1 with a single skip of all 64.
  EXPECT_EQ(tail, (std::vector<uint8_t>{2, 0, 0, 0, 0x06, 0x17, 0x18, 0xBF, 1, 0, 0xC0}));
}

TEST(SongPack, RefusesSongsBeyondTheFormatsLimits) {
  struct Case {
    const char* name;
    void (*change)(Song&);
    const char* message;
    // Index of the pattern the problem is reported for, or -1 when it belongs to no single
    // pattern.
    int pattern;
  };
  const std::vector<Case> cases = {
      {"no patterns", [](Song& s) { s.patterns.clear(); }, "no patterns", -1},
      {"256 patterns", [](Song& s) { s.patterns.resize(256); }, "more than 255 patterns", 255},
      {"empty order", [](Song& s) { s.order.clear(); }, "order list is empty", -1},
      {"139 positions", [](Song& s) { s.order.assign(139, 0); }, "longer than 138", -1},
      {"order beyond patterns", [](Song& s) { s.order[1] = 2; }, "names pattern 2", -1},
      {"long name", [](Song& s) { s.name.assign(25, 'x'); }, "song name longer", -1},
      {"note 13", [](Song& s) { s.patterns[1].channels[4][9] = Note(13, 0, 0); }, "note 13", 1},
      {"577 tracks",
       [](Song& s) {
         s.patterns.resize(65);
         for (int t = 0; t < 577; ++t) {
           // Row t % 64 and note 1 + t / 64 together differ for each t, so no two tracks can be
           // shared. The last one, t = 576, has note 10 on row 0 of pattern 64, channel 0, which
           // is the pattern the error must name.
           s.patterns[t / 9].channels[t % 9][t % 64] = Note(uint8_t(1 + t / 64), 0, 0);
         }
       },
       "more than 576 different tracks", 64},
      {"over 65535 bytes",
       [](Song& s) {
         // 40 patterns of nine different full tracks, 194 bytes each: the 329th track
         // (pattern 36) no longer fits.
         s.patterns.resize(40);
         for (size_t k = 0; k < s.patterns.size(); ++k) {
           for (int c = 0; c < 9; ++c) {
             // The instrument tells the channels apart and the parameter the patterns, so nothing
             // is shared. Header, table and count take 1072 + 40 * 18 + 2 = 1794 bytes; 328 tracks
             // bring that to 65426, and one more would make 65620.
             s.patterns[k].channels[c].fill(Note(1, 0, uint8_t(c + 1), 0, uint8_t(k)));
           }
         }
       },
       "larger than 65535 bytes", 36},
  };
  for (const Case& c : cases) {
    // A fresh valid song for each case, so that its change is the only reason to refuse.
    Song s = SmallSong();
    c.change(s);
    std::vector<uint8_t> bytes;
    PackProblem problem;
    EXPECT_FALSE(song::PackSong(s, bytes, problem)) << c.name;
    EXPECT_NE(problem.message.find(c.message), std::string::npos)
        << c.name << ": " << problem.message;
    EXPECT_EQ(problem.pattern, c.pattern) << c.name;
  }
}

TEST(SongPack, RefusesModulesThatAreNotPlayable) {
  // Offsets in the small song's module: 1108 track count, 1110 number of track 0, 1112 its
  // event, 1115 its skip item.
  struct Case {
    const char* name;
    void (*change)(std::vector<uint8_t>&);
    const char* message;
  };
  // The offsets hold only for SmallSong's exact layout; a change to that song moves them. Values
  // are split as the format stores them: 0x40 and 2 give track number 576, and 0xB7 with 0x19
  // gives instrument 11 + 16 = 27 while effect, note and octave stay as they were.
  const std::vector<Case> cases = {
      {"short file", [](std::vector<uint8_t>& b) { b.resize(1000); }, "too short"},
      {"last pattern 255", [](std::vector<uint8_t>& b) { b[933] = 255; },
       "last pattern number 255"},
      {"song length 0", [](std::vector<uint8_t>& b) { b[932] = 0; }, "song length 0"},
      {"song length 139", [](std::vector<uint8_t>& b) { b[932] = 139; }, "above 138"},
      {"order entry beyond", [](std::vector<uint8_t>& b) { b[935] = 2; },
       "beyond the last pattern"},
      {"no tracks", [](std::vector<uint8_t>& b) { b[1108] = 0; }, "no tracks"},
      {"track number 576", [](std::vector<uint8_t>& b) { b[1110] = 0x40, b[1111] = 2; },
       "above 575"},
      {"cut inside a track", [](std::vector<uint8_t>& b) { b.resize(1114); }, "ends inside track"},
      {"cut before a track", [](std::vector<uint8_t>& b) { b.resize(1116); },
       "ends before track 2"},
      {"skip of zero rows", [](std::vector<uint8_t>& b) { b[1115] = 0x80; }, "zero rows"},
      {"note 13", [](std::vector<uint8_t>& b) { b[1114] = 0xD8; }, "note 13"},
      {"instrument 27", [](std::vector<uint8_t>& b) { b[1113] = 0xB7, b[1114] = 0x19; },
       "instrument 27"},
      {"played pattern names a missing track", [](std::vector<uint8_t>& b) { b[1072 + 18] = 5; },
       "names track 5"},
  };
  const std::vector<uint8_t> good = Pack(SmallSong());
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.change(bytes);
    Song s;
    PackProblem problem;
    EXPECT_FALSE(song::UnpackSong(bytes, s, problem)) << c.name;
    // Looks for a part of the message only, so the rest of its wording may change without breaking
    // the test.
    EXPECT_NE(problem.message.find(c.message), std::string::npos)
        << c.name << ": " << problem.message;
  }
}

TEST(SongPack, ReadsWhatThePlayerReadsInFilesFromElsewhere) {
  const std::vector<uint8_t> good = Pack(SmallSong());
  auto read = [](const std::vector<uint8_t>& bytes) {
    Song s;
    PackProblem problem;
    EXPECT_TRUE(song::UnpackSong(bytes, s, problem)) << problem.message;
    return s;
  };
  {
    std::vector<uint8_t> bytes = good;
    // Skips 127 rows after the event on row 0, where 63 are left.
    bytes[1115] = 0xFF;  // the last skip runs past row 64: the track still ends there
    bytes[937] = 7;      // an order byte past the song length is not read
    EXPECT_EQ(read(bytes), SmallSong());
  }
  {
    std::vector<uint8_t> bytes = good;
    // Octave 4 with note 0: the reader drops the octave, so the expected cells have 0 there. Both
    // patterns change because they share the track.
    bytes[1114] = 0x08;  // an event without a note but with octave bits
    Song expected = SmallSong();
    expected.patterns[0].channels[0][0] = Note(0, 0, 1, 7, 6);
    expected.patterns[1].channels[3][0] = Note(0, 0, 1, 7, 6);
    EXPECT_EQ(read(bytes), expected);
  }
  {
    // A later track with the same number replaces the earlier one.
    std::vector<uint8_t> bytes = good;
    // The count has to grow with the appended track, which has number 0 and one skip of 64 rows.
    // It empties both places that play track 0.
    bytes[1108] = 3;
    bytes.insert(bytes.end(), {0, 0, 0xC0});
    Song expected = SmallSong();
    expected.patterns[0].channels[0] = Track{};
    expected.patterns[1].channels[3] = Track{};
    EXPECT_EQ(read(bytes), expected);
  }
  {
    // A pattern that is never played may name a missing track: it reads as empty.
    std::vector<uint8_t> bytes = good;
    // With a song length of 1 only pattern 1 is played. Pattern 0 is still read, since the last
    // pattern number stays 1, but its channel 0 now names track 9, which does not exist.
    bytes[932] = 1;
    bytes[934] = 1;
    bytes[1072] = 9;
    Song expected = SmallSong();
    expected.order = {1};
    expected.patterns[0].channels[0] = Track{};
    EXPECT_EQ(read(bytes), expected);
  }
}

// Random damage must end in one of two ways: a refusal with a message, or a song that survives the
// trip through text and module unchanged. Fixed seeds make a failing round repeatable by its
// number n.
TEST(SongPack, DamagedModulesAreRefusedOrReadAsSongsThatPackAgain) {
  SongGenerator generator(7);
  const std::vector<uint8_t> good = Pack(generator.Make({3, 5, 10, 30}));
  SongGenerator damage(8);
  int refused = 0;
  for (int n = 0; n < 3000; ++n) {
    std::vector<uint8_t> bytes = good;
    // One to four bytes are overwritten; a byte may be hit twice or get the value it already had.
    for (int i = 1 + damage.Below(4); i > 0; --i) {
      bytes[size_t(damage.Below(int(bytes.size())))] = uint8_t(damage.Below(256));
    }
    // About one module in five is also cut short, possibly down to no bytes at all.
    if (damage.Below(5) == 0) bytes.resize(size_t(damage.Below(int(bytes.size()))));
    Song read;
    PackProblem problem;
    if (!song::UnpackSong(bytes, read, problem)) {
      EXPECT_FALSE(problem.message.empty());
      ++refused;
      continue;
    }
    std::vector<uint8_t> rebuilt;
    std::vector<song::TextProblem> problems;
    ASSERT_TRUE(song::BuildModuleFromText(song::PrintSongText(read), rebuilt, problems))
        << n << ": " << problems[0].message;
    Song again;
    ASSERT_TRUE(song::UnpackSong(rebuilt, again, problem)) << n << ": " << problem.message;
    // Compares songs and not bytes, because reading drops details such as stray octave bits or an
    // overlong last skip, which the rebuilt module then lacks.
    EXPECT_EQ(again, read) << n;
  }
  // Both outcomes must occur, otherwise one half of the loop would have tested nothing.
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 3000);
}

struct Generated {
  const char* name;
  SongGenerator::Shape shape;
};

// Each shape has at least as many channels (9 per pattern) as pool tracks, so every pool track
// gets used. The last one sits at the limits for positions, patterns and tracks, and fits in 65535
// bytes only because it is sparse: 576 full tracks would need 576 * 194 = 111744.
const std::vector<Generated>& GeneratedShapes() {
  static const std::vector<Generated> shapes = {
      {"one pattern of one track", {1, 1, 1, 0}},
      {"sparse", {4, 6, 12, 10}},
      {"dense", {3, 9, 27, 90}},
      {"every row an event", {2, 3, 18, 100}},
      {"shared tracks", {12, 20, 8, 40}},
      {"138 positions, 255 patterns, 576 tracks", {255, 138, 576, 2}},
  };
  return shapes;
}

TEST(SongPack, GeneratedModulesGiveTheSameBytesThroughText) {
  uint32_t seed = 1;
  for (const Generated& g : GeneratedShapes()) {
    for (int n = 0; n < 4; ++n) {
      // The seed runs on across shapes, so the 24 songs all come from different seeds.
      SongGenerator generator(seed++);
      const Song made = generator.Make(g.shape);
      const std::vector<uint8_t> bytes = Pack(made);
      Song read;
      PackProblem problem;
      ASSERT_TRUE(song::UnpackSong(bytes, read, problem)) << g.name << ": " << problem.message;
      EXPECT_EQ(read, made) << g.name;
      // Offset of the track count, which follows the 18 table bytes of each pattern. The count
      // equals the pool size only if equal tracks were merged and each pool track was used.
      const size_t trackCount = 1072 + 18 * made.patterns.size();
      EXPECT_EQ(bytes[trackCount] | (bytes[trackCount + 1] << 8), g.shape.trackPool) << g.name;
      std::vector<uint8_t> rebuilt;
      std::vector<song::TextProblem> problems;
      ASSERT_TRUE(song::BuildModuleFromText(song::PrintSongText(read), rebuilt, problems))
          << g.name << ": " << (problems.empty() ? "" : problems[0].message);
      // Byte equality works because the packer numbers tracks by first appearance, so equal songs
      // give equal modules.
      EXPECT_EQ(rebuilt, bytes) << g.name;
    }
  }
}

// Starts from text instead of bytes, so whatever the printer writes must survive in the module.
// The generator helps by giving events without a note octave 0, as the reader would drop any
// other.
TEST(SongPack, GeneratedTextsComeBackIdenticalThroughModules) {
  uint32_t seed = 100;
  for (const Generated& g : GeneratedShapes()) {
    SongGenerator generator(seed++);
    const std::string text = song::PrintSongText(generator.Make(g.shape));
    std::vector<uint8_t> bytes;
    std::vector<song::TextProblem> problems;
    ASSERT_TRUE(song::BuildModuleFromText(text, bytes, problems))
        << g.name << ": " << (problems.empty() ? "" : problems[0].message);
    Song read;
    PackProblem problem;
    ASSERT_TRUE(song::UnpackSong(bytes, read, problem)) << g.name << ": " << problem.message;
    EXPECT_EQ(song::PrintSongText(read), text) << g.name;
  }
}

}  // namespace
