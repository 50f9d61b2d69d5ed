// Loading modules: the files refused, the odd ones played safely, and the track index.
#include <functional>

#include "music/amd_format.h"
#include "music_fixture.h"

namespace musictest {
namespace {

// One damaged file and the reason expected for its refusal. The bytes come from a function, so
// each file is built only when its case runs, and `problem` is matched as a substring of the
// loader's message.
struct Refusal {
  const char* name;
  std::function<std::vector<uint8_t>()> bytes;
  const char* problem;  // a part of the reason given
};

// Takes its own copy of the bytes; `at()` throws if the offset lies past the end, so a wrong
// offset cannot go unnoticed.
std::vector<uint8_t> WithByte(std::vector<uint8_t> b, size_t at, uint8_t value) {
  b.at(at) = value;
  return b;
}

// Most cases start from EmptySong, which is valid, and break one thing, so that the reason
// reported can only be the one meant.
const Refusal kRefusals[] = {
    {"empty file", [] { return std::vector<uint8_t>(); }, "ends inside the instrument records"},
    {"truncated in the instruments", [] { return std::vector<uint8_t>(500, 0); }, "ends inside the instrument records"},
    {"truncated in the pattern table",
     [] {
       auto b = EmptySong().Bytes();
       // The order list ends at 1072 and the one pattern takes 18 bytes up to 1090, so this cut
       // falls inside the pattern table.
       b.resize(1080);
       return b;
     },
     "ends inside the order list or the pattern table"},
    {"pattern count wraps", [] { return WithByte(EmptySong().Bytes(), 933, 255); }, "pattern count wraps"},
    {"track count 0",
     [] {
       TestModule m = EmptySong();
       m.trackCount = 0;
       return m.Bytes();
     },
     "track count is 0"},
    {"track number 576",
     [] {
       TestModule m = EmptySong();
       m.AddTrack(576, Track().Skip(64));
       return m.Bytes();
     },
     "has the number 576"},
    {"track runs past the end",
     [] {
       TestModule m = EmptySong();
       // One event row and ten skipped rows make 11 of the 64 rows, and the file ends there.
       m.AddTrack(9, Track().Event(C, 4, 1, 0, 0).Skip(10));
       return m.Bytes();
     },
     "track 9 runs past the end"},
    {"event cut by the end",
     [] {
       TestModule m = EmptySong();
       // The skip leaves only row 63 for the event, whose third byte is then removed.
       m.AddTrack(9, Track().Skip(63).Event(C, 4, 1, 0, 0));
       auto b = m.Bytes();
       b.pop_back();
       return b;
     },
     "track 9 runs past the end"},
    {"fewer tracks than counted",
     [] {
       TestModule m = EmptySong();
       // The file holds nine tracks, so the search for the tenth meets the end.
       m.trackCount = 10;
       return m.Bytes();
     },
     "ends before track 10 of 10"},
    {"order entry beyond the last pattern",
     [] {
       TestModule m = EmptySong();
       // The song length follows the order list and becomes 2, while the only pattern is number 0.
       m.order = {0, 1};
       return m.Bytes();
     },
     "order position 1 names pattern 1, but the last pattern is 0"},
    {"length 0 with a bad first entry",
     [] {
       TestModule m = EmptySong();
       m.order = {3};
       // Position 0 is checked even at length 0, because such a song still plays it.
       m.songLength = 0;
       return m.Bytes();
     },
     "order position 0 names pattern 3"},
    {"note 13",
     [] {
       TestModule m = EmptySong();
       // The five skipped rows put the bad note on row 5, the row the message must name.
       m.AddTrack(9, Track().Skip(5).Event(13, 4, 1, 0, 0).Skip(58));
       return m.Bytes();
     },
     "track 9, row 5: note 13"},
    {"instrument 27",
     [] {
       TestModule m = EmptySong();
       m.AddTrack(9, Track().Event(C, 4, 27, 0, 0).Skip(63));
       return m.Bytes();
     },
     "instrument 27 does not exist"},
    {"more than 65535 bytes",
     [] {
       auto b = EmptySong().Bytes();
       // One byte more than the largest size accepted.
       b.resize(65536, 0);
       return b;
     },
     "more than 65535"},
};

TEST_F(PlayerTest, FilesThePlayerCannotPlaySafelyAreRefused) {
  for (const Refusal& r : kRefusals) {
    SCOPED_TRACE(r.name);
    WriteFile(dir_ / "BAD.AMD", r.bytes());
    Module m;
    m.fileName = "BAD.AMD";
    // Set beforehand, so that the 0 expected below must come from LoadModule.
    m.loaded = 1;
    LoadModule(m);
    EXPECT_EQ(m.loaded, 0);
    EXPECT_NE(ModuleLoadProblem().find(r.problem), std::string::npos) << ModuleLoadProblem();
    EXPECT_EQ(m.size, 0);
    EXPECT_EQ(m.data, nullptr);
    EXPECT_EQ(m.playerState, nullptr);
  }
}

TEST_F(PlayerTest, AMissingFileLeavesTheRecordAsItWas) {
  Module m;
  m.fileName = "NONE.AMD";
  m.size = 77;
  m.loaded = 1;
  LoadModule(m);
  EXPECT_EQ(m.loaded, 0);
  // A file that cannot be opened clears only `loaded` here; the size stays, unlike for a refused
  // file, where it becomes 0.
  EXPECT_EQ(m.size, 77);
  EXPECT_NE(ModuleLoadProblem().find("DOS error 2"), std::string::npos);
}

TEST_F(PlayerTest, LoadingKeepsTheWholeFileAndFreeingReleasesItOnce) {
  const auto bytes = EmptySong().Bytes();
  Load(EmptySong());
  EXPECT_EQ(module_.size, bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), module_.data));
  EXPECT_EQ(LoadedModuleSize(module_.data), bytes.size());
  uint8_t* data = module_.data;
  FreeModule(module_);
  EXPECT_EQ(module_.loaded, 0);
  EXPECT_EQ(module_.size, 0);
  EXPECT_EQ(module_.data, data) << "the pointers keep their values";
  EXPECT_EQ(LoadedModuleSize(data), 0u);
  // `loaded` is already 0, which also keeps TearDown from freeing the module again.
  FreeModule(module_);  // nothing is released twice
}

TEST_F(PlayerTest, TheTrackIndexFollowsTheItemsAsTheyAreMeasured) {
  TestModule m = EmptySong();
  // 80h counts no rows; a skip that overshoots row 64 ends its track.
  m.AddTrack(20, Track().Event(C, 4, 1, 0, 0).Raw(0x80).Skip(63));
  // 60 + 10 rows overshoot 64, yet both bytes belong to the track; the next track's number follows
  // them.
  m.AddTrack(21, Track().Skip(60).Skip(10));
  m.AddTrack(22, Track().Skip(64));
  m.AddTrack(21, Track().Skip(32).Skip(32));  // replaces the first track 21
  Load(m);
  Start();
  const uint32_t tracksAt = amd::TrackCountOffset(0) + 2;
  // Nine empty tracks of three bytes each (number and one skip) come first, then track 20's own
  // number. Index entries point behind the number, at the first item.
  const uint32_t track20 = tracksAt + 9 * 3 + 2;
  EXPECT_EQ(State().trackIndex[0], tracksAt + 2);
  EXPECT_EQ(State().trackIndex[20], track20);
  EXPECT_EQ(State().trackIndex[22], track20 + 5 + 2 + 2 + 2);
  // Added up from track 20: its 5 item bytes, number and 2 items of the first track 21, number and
  // 1 item of track 22, then the number of the second track 21.
  EXPECT_EQ(State().trackIndex[21], track20 + 5 + 2 + 2 + 2 + 1 + 2);
  EXPECT_EQ(State().trackIndex[23], 0);
}

TEST_F(PlayerTest, OddButSafeFilesPlay) {
  // Length 0 plays position 0 over and over; bytes after the tracks are not read.
  TestModule m = EmptySong();
  m.songLength = 0;
  auto bytes = m.Bytes();
  bytes.insert(bytes.end(), {1, 2, 3});
  LoadBytes(bytes);
  Start();
  // At six ticks a row this is two passes through the pattern, the five countdown ticks included.
  Ticks(6 * 64 * 2);
  EXPECT_EQ(State().orderPosition, 0);
}

TEST_F(PlayerTest, AMissingTrackPlaysAsAnEmptyTrack) {
  TestModule m;
  m.Pattern({100, 1, 600, 3, 4, 5, 6, 7, 8});  // 100 is not in the file, 600 cannot be
  m.AddTrack(1, Track().Event(C, 4, 1, 1, 3).Skip(63));
  for (uint16_t t = 3; t < 9; ++t) m.AddTrack(t, Track().Skip(64));
  Play(m);
  ToFirstRow();
  const Writes row = Tick();
  EXPECT_FALSE(row.empty());
  // Channel 1's registers only (operators 21h and 24h, A1h, B1h, C1h).
  for (const Write& w : row) {
    // B1h needs its own test, since its low five bits are 11h; A1h and C1h pass with the operator
    // registers ending in 01h.
    EXPECT_TRUE(w.first == 0xB1 || (w.first & 0x1F) == 0x01 || (w.first & 0x1F) == 0x04) << std::hex << int(w.first);
  }
  // The set top bit marks a running skip, as for a track that is really empty.
  EXPECT_EQ(State().skipCount[0] & 0x80, 0x80);
  EXPECT_EQ(State().skipCount[2] & 0x80, 0x80);
  // Only channel 1's slide is heard on the ticks of the row.
  EXPECT_EQ(Tick(), PitchWrites(1, 1377 + 6));  // C4 plus two steps of 3
}

}  // namespace
}  // namespace musictest
