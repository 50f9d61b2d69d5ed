// The amdtool program: refusals, the register-write log, WAV and VGM output, info.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <sstream>
#include <thread>

#include "music/music_fixture.h"
#include "support/files.h"
#include "support/process.h"

namespace musictest {
namespace {

namespace fs = std::filesystem;

using testsupport::ProgramRun;
using testsupport::ReadAll;

// Reads four bytes at `at`, lowest first: 44 AC 00 00 gives 0xAC44 = 44100. Each char goes through
// uint8_t first, because a signed char of 80h or more would otherwise fill the upper bits with
// ones. There is no bounds check, so b must hold at least at + 4 bytes; callers check the file
// size first.
uint32_t Le32(const std::string& b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
         uint32_t(uint8_t(b[at + 3])) << 24;
}

class AmdtoolTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = TempDirectory("amdtool"); }
  // Runs after a failed ASSERT too, so the tests can leave their outputs where they are.
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the full path, ready for a command line. A name with a folder in it needs that folder
  // to exist already.
  std::string Song(const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteFile(dir_ / name, bytes);
    return (dir_ / name).string();
  }
  // "amdtool ARGUMENTS" as a shell runs it (the arguments may redirect its input), with the
  // shell's variable assignments in `environment`.
  static ProgramRun Amdtool(const std::string& arguments, const std::string& environment = "") {
    // The text is parsed by a shell, so a path with characters special to the shell must be quoted
    // by the caller. The assignments stand before the program name and so hold for this one run
    // only.
    return testsupport::RunShell(environment + " " + AMDTOOL + " " + arguments);
  }
  fs::path dir_;
};

// Two patterns at speed 6: 768 ticks a pass.
TestModule TwoPatternSong() {
  // Each track fills its 64 rows exactly: 1 + 31 + 1 + 31 in the first pattern, 1 + 63 in the
  // second. The tick numbers expected in the tests below follow from this layout, so a change here
  // moves them all.
  TestModule m = SongOf({{{0, Track().Event(C, 4, 1, 0, 37).Skip(31).Event(E, 4, 2, 1, 2).Skip(31)}},
                         {{1, Track().Event(G, 3, 1, 9, 23).Skip(63)}}});
  // The 12 letters and 12 zero bytes fill the 24-byte name field, which puts "Somebody" at byte
  // 24, where the author field starts. The zeros are added as a counted string because a plain
  // literal would end at the first of them.
  m.header = std::string("Two Patterns") + std::string(12, '\0') + "Somebody";
  return m;
}

TEST_F(AmdtoolTest, RefusedFilesGiveOneLineAndExitCodeOne) {
  TestModule countZero = EmptySong();
  countZero.trackCount = 0;
  const std::string bad = Song("BAD.AMD", countZero.Bytes());
  const std::string missing = (dir_ / "NONE.AMD").string();
  const struct {
    // A module with broken content, a path that does not exist, and a folder in place of a file.
    std::string file, reason;
  } files[] = {{bad, "the track count is 0"}, {missing, "No such file or directory"}, {dir_.string(), "Is a directory"}};
  for (const auto& f : files) {
    for (const char* command : {"info", "writes --ticks 5", "render -o x.wav", "vgm -o x.vgm", "play"}) {
      SCOPED_TRACE(std::string(command) + " " + f.file);
      std::string words = command;
      // The file goes between the command and its options: "render -o x.wav" becomes "render FILE
      // -o x.wav". A command without a space, such as "info", has no options to move.
      const size_t space = words.find(' ');
      const std::string cmd = space == std::string::npos ? words : words.substr(0, space);
      const std::string rest = space == std::string::npos ? "" : words.substr(space);
      const ProgramRun run = Amdtool(cmd + " " + f.file + rest);
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_TRUE(run.out.empty()) << run.out;
      // Exactly one line end means one complete line of error text, with nothing after it on a
      // line of its own.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find(f.reason), std::string::npos) << run.err;
    }
  }
}

// The commands take host paths: a backslash is part of the name, the case of the name counts,
// and the show's DOS rules (a backslash between folders, any case) never find another file.
TEST_F(AmdtoolTest, FileNamesAreHostPathsNotDosPaths) {
  // This backslash is one character of a file name in dir_, not a folder separator.
  const std::string song = Song("a\\b.amd", TwoPatternSong().Bytes());
  fs::create_directories(dir_ / "a");
  TestModule broken = EmptySong();
  broken.trackCount = 0;
  // The decoy a DOS reading of "a\b.amd" would reach. Its track count is 0, so opening it by
  // mistake turns the expected exit code 0 into 1.
  Song("a/b.amd", broken.Bytes());
  Song("other.amd", broken.Bytes());
  const std::string wav = (dir_ / "x.wav").string(), vgm = (dir_ / "x.vgm").string();
  for (const std::string& command : {std::string("info"), std::string("writes --ticks 5"),
                                     "render -o " + wav + " --seconds 1", "vgm -o " + vgm}) {
    SCOPED_TRACE(command);
    std::string words = command;
    const size_t space = words.find(' ');
    const std::string cmd = words.substr(0, space), rest = space == std::string::npos ? "" : words.substr(space);
    // The single quotes keep the shell from taking the backslash out of the name.
    const ProgramRun run = Amdtool(cmd + " '" + song + "'" + rest);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Clears the outputs so that the next command starts without them; removing a file that was
    // not made is no error.
    fs::remove(wav);
    fs::remove(vgm);
    // A name in other case is another file.
    const ProgramRun other = Amdtool(cmd + " '" + (dir_ / "OTHER.AMD").string() + "'" + rest);
    EXPECT_EQ(other.exitCode, 1);
    // The exit code alone would not do: other.amd is broken, so opening it in spite of the case
    // would fail with 1 as well. The reason tells the two apart.
    EXPECT_NE(other.err.find("No such file or directory"), std::string::npos) << other.err;
  }
}

TEST_F(AmdtoolTest, EveryCommandHasHelpAndUsageMistakesExitWithTwo) {
  for (const char* command : {"info", "play", "render", "writes", "vgm"}) {
    const ProgramRun help = Amdtool(std::string(command) + " --help");
    EXPECT_EQ(help.exitCode, 0) << command;
    EXPECT_NE(help.out.find(std::string("usage: amdtool ") + command), std::string::npos) << command;
  }
  const std::string song = Song("SONG.AMD", TwoPatternSong().Bytes());
  // Two lengths at once, a negative count, no output, a rate that is not a plain number, an option
  // without its value, no file, and an unknown command. Exit code 2 keeps these apart from files
  // that cannot be used, which give 1.
  const std::vector<std::string> mistakes = {"writes " + song + " --ticks 5 --loops 2", "writes " + song + " --ticks -1",
                                             "render " + song, "render " + song + " -o a.wav --rate 48k",
                                             "render " + song + " -o a.wav --loops 1 --seconds 2",
                                             "vgm " + song + " -o", "info", "frobnicate"};
  for (const std::string& args : mistakes) {
    EXPECT_EQ(Amdtool(args).exitCode, 2) << args;
  }
}

TEST_F(AmdtoolTest, PlayWithoutASoundDeviceFailsAndSaysSoAndHowToGetTheMusic) {
  const std::string song = Song("SONG.AMD", TwoPatternSong().Bytes());
  // A driver name SDL does not know makes opening the sound fail on every machine, with or without
  // a sound card.
  const ProgramRun run = Amdtool("play " + song + " --loops 1 < /dev/null", "SDL_AUDIODRIVER=no-such-driver");
  EXPECT_EQ(run.exitCode, 1);
  // rfind with position 0 can match only at the very start, so this tests the beginning of the
  // message.
  EXPECT_EQ(run.err.rfind("amdtool: no sound device", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find("flameshow:"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("amdtool render " + song + " -o SONG.wav"), std::string::npos) << "the way to the music anyway";
  EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
}

// A render stopped by a signal leaves neither its output nor a temporary file behind.
TEST_F(AmdtoolTest, RenderStoppedBySignalsLeavesNothingBehind) {
  const std::string song = Song("SONG.AMD", TwoPatternSong().Bytes());
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(number);
    const std::string out = (dir_ / "long.wav").string();
    // Started by its process id and not through Amdtool, so that the signal can be sent to it. An
    // hour at 192000 Hz is 691,200,000 samples of two bytes, about 1.4 GB, which leaves time to
    // stop it midway.
    const pid_t child =
        testsupport::StartProgram({AMDTOOL, "render", song, "-o", out, "--seconds", "3600", "--rate", "192000"}, {});
    ASSERT_GE(child, 0);
    // Wait until the render writes, then stop it.
    bool writing = false;
    // Polls every 10 ms, for about five seconds at most. Any non-empty file besides the song
    // counts, so the test does not depend on the name the render writes under.
    for (int i = 0; i < 500 && !writing; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      for (const auto& entry : fs::directory_iterator(dir_)) {
        writing = writing || (entry.path().filename() != "SONG.AMD" && entry.is_regular_file() && entry.file_size() > 0);
      }
    }
    // EXPECT and not ASSERT: the child must still be stopped and waited for when no output was
    // seen.
    EXPECT_TRUE(writing);
    ::kill(child, number);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The program has to end by the signal itself; an ordinary exit after cleaning up, whatever
    // its code, does not pass.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir_)) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"SONG.AMD"});
  }
}

TEST_F(AmdtoolTest, WritesListsTheStartAndEveryTickExactlyAsThePlayerWritesThem) {
  const std::string song = Song("SONG.AMD", TwoPatternSong().Bytes());
  // 400 ticks take in all of pattern 0 (ticks 6 to 389) and the first row of pattern 1 with its
  // effect ticks.
  const ProgramRun run = Amdtool("writes " + song + " --ticks 400");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::istringstream lines(run.out);
  std::string line;
  std::vector<std::tuple<int, int, int>> writes;
  // Decimal tick, then register and value as two upper-case hex digits each. regex_match wants the
  // whole line, so extra text fails as well.
  const std::regex form("(\\d+) ([0-9A-F]{2}) ([0-9A-F]{2})");
  while (std::getline(lines, line)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, form)) << line;
    writes.emplace_back(std::stoi(m[1]), std::stoi(m[2], nullptr, 16), std::stoi(m[3], nullptr, 16));
  }
  // Guards the fixed positions below: entries 0 to 256 belong to the start, and entry 257 is the
  // first write of a row.
  ASSERT_GT(writes.size(), 257u);
  EXPECT_EQ(writes[0], std::make_tuple(0, 0x02, 0x01));
  EXPECT_EQ(writes[256], std::make_tuple(0, 0x01, 0x20));
  EXPECT_EQ(std::get<0>(writes[257]), 6) << "the first row is played on tick 6";
  // Pattern 1 starts on tick 6 + 64 * 6 = 390; its volume slide writes on the five ticks after.
  EXPECT_EQ(std::get<0>(writes.back()), 395);

  // The same player, ticked directly with a recording observer.
  pc::ResetMachine();
  pc::SetShowDirectory(dir_.string());
  opl2::Chip chip;
  pc::AttachOpl(&chip);
  Module module;
  module.fileName = "SONG.AMD";
  LoadModule(module);
  ASSERT_EQ(module.loaded, 1);
  ResetPlayerGlobals();
  std::vector<std::tuple<int, int, int>> direct;
  int tick = 0;
  // The observer takes `tick` by reference, so writes made inside StartPlayer are recorded under
  // tick 0 and later ones under the loop's current value. The loop must therefore count with this
  // same variable.
  SetOplWriteObserver([&](uint8_t reg, uint8_t value) { direct.emplace_back(tick, reg, value); });
  StartPlayer(module.data, module.playerState, 1);
  for (tick = 1; tick <= 400; ++tick) PlayerTick(module.data, module.playerState);
  // The observer refers to `direct` and `tick`, and the machine was given the address of `chip`.
  // Both are detached before these locals go out of scope.
  SetOplWriteObserver(nullptr);
  pc::AttachOpl(nullptr);
  FreeModule(module);
  EXPECT_EQ(writes, direct);
}

// Without --ticks the list is the song played once, or N times with --loops: the ticks up
// to the one that would begin the next pass, as render and vgm end.
TEST_F(AmdtoolTest, WritesWithoutTicksPlaysTheSongOnce) {
  const std::string song = Song("SONG.AMD", TwoPatternSong().Bytes());
  // The first row on tick 6, 768 ticks a pass: the second pass begins on tick 774.
  const ProgramRun once = Amdtool("writes " + song);
  // The last tick before the second pass: 6 + 768 - 1 = 773. For two passes it is 6 + 2 * 768 - 1
  // = 1541.
  const ProgramRun ticks = Amdtool("writes " + song + " --ticks 773");
  const ProgramRun twice = Amdtool("writes " + song + " --loops 2");
  const ProgramRun twiceTicks = Amdtool("writes " + song + " --ticks 1541");
  for (const ProgramRun* run : {&once, &ticks, &twice, &twiceTicks}) ASSERT_EQ(run->exitCode, 0) << run->err;
  EXPECT_EQ(once.out, ticks.out);
  EXPECT_EQ(twice.out, twiceTicks.out);
  // The line end before and the space after the number make this match a whole tick field, not the
  // tail of a longer number.
  EXPECT_EQ(once.out.find("\n774 "), std::string::npos);
  EXPECT_NE(twice.out.find("\n774 "), std::string::npos) << "the second pass starts with a row";
  EXPECT_EQ(twice.out.find("\n1542 "), std::string::npos);
}

TEST_F(AmdtoolTest, RenderWritesTheMachinesSamplesAndLongerRendersOnlyAddToThem) {
  const std::string song = Song("SONG.AMD", TwoPatternSong().Bytes());
  const struct {
    std::string args;
    uint32_t rate;
    // Samples expected in the file. For one pass, 775 tick periods of 23864 / 24 samples (about
    // 994.33) come to 770608.33, and the + 23 rounds that up to 770609.
    uint32_t frames;
  } cases[] = {
      {"--seconds 1 --rate native", 49716, 49716},
      {"--seconds 2 --rate 49716", 49716, 2 * 49716},
      // One pass: the start interrupt, 5 countdown ticks, 768 ticks of rows.
      {"--rate 49716", 49716, uint32_t((uint64_t(1 + 5 + 768 + 1) * 23864 + 23) / 24)},
      {"--seconds 1", 48000, 48000},
      {"--seconds 1.5", 48000, 72000},
  };
  // The longest samples seen so far for each rate. A rate's first case meets an empty string and
  // compares nothing; later ones must agree over the common length, whichever is longer. Different
  // rates give different samples and are kept apart.
  std::map<uint32_t, std::string> longest;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const fs::path wav = dir_ / "out.wav";
    // Every case writes the same out.wav, hence --force.
    const ProgramRun run = Amdtool("render " + song + " -o " + wav.string() + " --force " + c.args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string file = ReadAll(wav);
    // A 44-byte header and two bytes per frame. This has to hold before the header fields and
    // samples are read by offset below.
    ASSERT_EQ(file.size(), 44 + 2 * size_t(c.frames));
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le32(file, 24), c.rate);
    EXPECT_EQ(Le32(file, 40), 2 * c.frames);
    const std::string samples = file.substr(44);
    // Two silent renders would also agree with each other, so the comparison below needs this
    // check.
    EXPECT_NE(samples.find_first_not_of('\0'), std::string::npos) << "something is heard";
    std::string& other = longest[c.rate];
    const size_t common = std::min(other.size(), samples.size());
    EXPECT_EQ(other.substr(0, common), samples.substr(0, common)) << "the same stream from sample 0";
    if (samples.size() > other.size()) other = samples;
  }
}

// SDL's "disk" sound driver writes what the device is sent into a file, as fast as it is made.
TEST_F(AmdtoolTest, PlaySendsTheDeviceWhatRenderWrites) {
  const std::string song = Song("SONG.AMD", TwoPatternSong().Bytes());
  const fs::path raw = dir_ / "device.raw";
  const ProgramRun play = Amdtool("play " + song + " --loops 1 < /dev/null",
                                  "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + raw.string() + " SDL_DISKAUDIODELAY=0");
  ASSERT_EQ(play.exitCode, 0) << play.err;
  if (!fs::exists(raw)) GTEST_SKIP() << "no disk sound driver in this SDL";
  const ProgramRun render = Amdtool("render " + song + " -o " + (dir_ / "r.wav").string());
  ASSERT_EQ(render.exitCode, 0) << render.err;
  // A device plays silence until it is unpaused, however long that takes: compare from the
  // first sound on.
  auto fromFirstSound = [](const std::string& pcm) {
    // Steps by whole 16-bit samples, so the result starts on a sample boundary even when the first
    // sound has a zero low byte. Pure silence gives an empty string.
    size_t k = 0;
    while (k + 1 < pcm.size() && pcm[k] == 0 && pcm[k + 1] == 0) k += 2;
    return pcm.substr(k);
  };
  const std::string device = fromFirstSound(ReadAll(raw));
  const std::string rendered = fromFirstSound(ReadAll(dir_ / "r.wav").substr(44));
  // An empty render would match any device output.
  ASSERT_GT(rendered.size(), 0u);
  // The device may receive more after the song's end; only the length of the render is compared.
  ASSERT_GE(device.size(), rendered.size());
  EXPECT_TRUE(device.compare(0, rendered.size(), rendered) == 0);
}

TEST_F(AmdtoolTest, VgmHoldsTheWritesAtTheirTickTimes) {
  const std::string song = Song("SONG.AMD", TwoPatternSong().Bytes());
  const fs::path vgmPath = dir_ / "out.vgm";
  const ProgramRun run = Amdtool("vgm " + song + " -o " + vgmPath.string() + " --loops 2");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::string v = ReadAll(vgmPath);
  // Makes sure the header fields read below lie inside the file.
  ASSERT_GT(v.size(), 0x80u);
  EXPECT_EQ(v.substr(0, 4), "Vgm ");
  EXPECT_EQ(Le32(v, 0x04), v.size() - 4);
  EXPECT_EQ(Le32(v, 0x08), 0x151u);
  EXPECT_EQ(Le32(v, 0x50), 3579545u);
  // VGM offsets count from the field that holds them, so the field's own position is added: a
  // value of 4Ch at 34h points to 80h.
  const size_t data = 0x34 + Le32(v, 0x34);
  const size_t gd3 = 0x14 + Le32(v, 0x14);
  // Walk the commands: writes, waits, end.
  uint64_t now = 0;
  // Each write with its time in samples of 1/44100 second, the unit of the VGM waits.
  std::vector<std::pair<uint64_t, std::tuple<int, int>>> writes;
  size_t p = data;
  for (bool end = false; !end;) {
    // Checked before every command, so a stream without an end command fails at the tag instead of
    // being read on into it.
    ASSERT_LT(p, gd3);
    const uint8_t op = uint8_t(v[p]);
    if (op == 0x5A) {
      writes.push_back({now, {uint8_t(v[p + 1]), uint8_t(v[p + 2])}});
      p += 3;
    } else if (op == 0x61) {
      // A wait of 0 to 65535 samples, low byte first; longer pauses take several commands, which
      // simply add up.
      now += uint8_t(v[p + 1]) | uint8_t(v[p + 2]) << 8;
      p += 3;
    } else if (op >= 0x70 && op <= 0x7F) {
      // The one-byte waits: 70h is 1 sample, 7Fh is 16.
      now += op - 0x6F;
      p += 1;
    } else {
      // Any other command fails the test here, since its length is unknown and the walk could not
      // go on.
      ASSERT_EQ(op, 0x66);
      end = true;
    }
  }
  // Two passes of 768 ticks after the countdown: the end is tick 6 + 2 * 768 from the start.
  auto sampleOf = [](uint64_t tick) { return (2 * tick * 23864 * 44100 + 1193180) / (2 * 1193180); };
  // sampleOf rounds each tick's time from the start to the nearest sample. A tick is about 882.015
  // samples, so tick 1542 falls on 1360067; adding up 882 per tick would give 1360044, 23 too few.
  EXPECT_EQ(now, sampleOf(6 + 2 * 768));
  EXPECT_EQ(Le32(v, 0x18), now);
  ASSERT_GT(writes.size(), 257u);
  EXPECT_EQ(writes[0].first, 0u);
  EXPECT_EQ(writes[256].first, 0u);
  EXPECT_EQ(writes[257].first, sampleOf(6));
  // Pattern 1 of the second pass starts on tick 6 + 768 + 384 = 1158, and its slide writes until
  // tick 1163.
  EXPECT_EQ(writes.back().first, sampleOf(6 + 768 + 384 + 5)) << "the second pass's last effect tick";
  // The tag: "Gd3 ", version 1.00, and the song name first, in UTF-16.
  EXPECT_EQ(v.substr(gd3, 4), "Gd3 ");
  EXPECT_EQ(Le32(v, gd3 + 4), 0x100u);
  // The length at gd3 + 8 counts what follows the 12-byte tag header, so the tag must end exactly
  // at the end of the file.
  EXPECT_EQ(gd3 + 12 + Le32(v, gd3 + 8), v.size());
  const std::string name = "Two Patterns";
  // Each ASCII letter is followed by a zero byte, low byte first. The braces build a two-byte
  // string that keeps the zero.
  for (size_t i = 0; i < name.size(); ++i) EXPECT_EQ(v.substr(gd3 + 12 + 2 * i, 2), std::string({name[i], '\0'}));
}

TEST_F(AmdtoolTest, InfoFollowsJumpsToFindThePassAndTheLoop) {
  // Position 0, then 1 and 2 over and over: pattern 2 jumps back to position 1 at row 10.
  TestModule m = SongOf({{{0, Track().Event(C, 4, 1, 0, 0).Skip(63)}},
                         {{0, Track().Effect(7, 3).Skip(63)}},
                         {{0, Track().Skip(10).Effect(5, 1).Skip(53)}}});
  m.header = "Jumping";
  const ProgramRun run = Amdtool("info " + Song("JUMP.AMD", m.Bytes()));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The column spacing is part of the expected text, here and in the order list.
  EXPECT_NE(run.out.find("length       3 order positions"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("order list   0 1 2"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\"Jumping\""), std::string::npos) << run.out;
  // Position 1 row 0 is first played at speed 6 (its speed command makes it 3 ticks long)
  // and after the jump at speed 3, so the song comes back to itself only at row 1.
  // Pass: 384 + 3 + 189 + 33 + 3 = 612 ticks; loop: 189 + 33 + 3 = 225 ticks.
  EXPECT_NE(run.out.find("(612 ticks from the first row)"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("back to position 1, row 1"), std::string::npos) << run.out;
  // The loop is the tail of the pass: 612 - 225 = 387 ticks, position 0 and the first row of
  // position 1, are played only once.
  EXPECT_NE(run.out.find("(225 ticks)"), std::string::npos) << run.out;
}

TEST_F(AmdtoolTest, TheShowsSongLoadsPlaysAndRenders) {
  const fs::path song = fs::path(FLAMESHOW_DATA_DIR) / "KLUVENOR.AMD";
  // The song is a built file, so a tree without it skips this test and does not fail.
  if (!fs::exists(song)) GTEST_SKIP() << "the show's song has not been built";
  const ProgramRun info = Amdtool("info " + song.string());
  EXPECT_EQ(info.exitCode, 0) << info.err;
  EXPECT_NE(info.out.find("for one pass"), std::string::npos) << info.out;
  const ProgramRun writes = Amdtool("writes " + song.string() + " --ticks 100");
  EXPECT_EQ(writes.exitCode, 0) << writes.err;
  // The start alone gives 257 lines, so more than 273 shows that the song itself writes within its
  // first 100 ticks.
  EXPECT_GT(std::count(writes.out.begin(), writes.out.end(), '\n'), 257 + 16);
  const ProgramRun render = Amdtool("render " + song.string() + " -o " + (dir_ / "song.wav").string() + " --seconds 2");
  EXPECT_EQ(render.exitCode, 0) << render.err;
  // Two seconds at the default 48000 Hz are 96000 samples of two bytes after the 44-byte header.
  EXPECT_EQ(fs::file_size(dir_ / "song.wav"), 44u + 2 * 96000);
}

}  // namespace
}  // namespace musictest
