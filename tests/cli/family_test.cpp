// Every tool and subcommand through the rules the tools share: help, version, usage mistakes,
// missing, unsuitable and too large inputs, existing outputs, an output that is an input,
// folders, and a full disk (a small tmpfs, where the test runs as root; standard output
// through /dev/full everywhere).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pcxfile/png_file.h"
#include "support/files.h"
#include "support/process.h"
#include "version/version.h"

namespace {

namespace fs = std::filesystem;

// Runs the built programs through a shell and judges them by exit code, by what they print and by
// which files are there afterwards. One table of commands drives the tests: they walk its rows,
// skip those a rule does not fit, and turn a row into a command line by filling its placeholders
// with quoted paths. Fixtures are prepared before each test, and inputs are copied from them into
// a work folder that is emptied between cases. Code 1 stands for a failure while working and 2 for
// a mistake in the command line; after either, the folder must list the same names as before.
enum class Output { kNone, kFile, kStdout };

// One row of the table, filled by position, so a new field belongs at the end or in every row.
struct Command {
  const char* tool;
  const char* name;      // the subcommand, "" for none
  const char* args;      // {IN}, {OUT}, {LEGEND} and {DATA} stand for the fixtures
  const char* input;     // the fixture {IN} is, "" for none
  // In bytes. The size test makes a file one byte larger than this and expects it to be refused.
  uint64_t largest;      // the largest input taken; 0: no limit to try
  // Chooses the tests a row takes part in: kFile rows go through the replacing and full tmpfs
  // checks, kStdout rows are run into /dev/full, and kNone rows skip both.
  Output output;
  // Empty in the rows whose arguments have no {OUT}.
  const char* outName;   // {OUT}'s file name
};

constexpr uint64_t kMiB = 1 << 20;

const Command kCommands[] = {
    {"amdtool", "info", "{IN}", "song.amd", 65535, Output::kStdout, ""},
    {"amdtool", "play", "{IN} --loops 1", "song.amd", 65535, Output::kNone, ""},
    {"amdtool", "render", "{IN} -o {OUT} --seconds 1", "song.amd", 65535, Output::kFile, "out.wav"},
    {"amdtool", "writes", "{IN} --ticks 20", "song.amd", 65535, Output::kStdout, ""},
    {"amdtool", "vgm", "{IN} -o {OUT}", "song.amd", 65535, Output::kFile, "out.vgm"},
    {"amdtool", "build", "{IN} -o {OUT}", "song.song", 16 * kMiB, Output::kFile, "OUT.AMD"},
    {"amdtool", "text", "{IN} -o {OUT}", "song.amd", 65535, Output::kFile, "out.song"},
    {"amdtool", "text", "{IN}", "song.amd", 65535, Output::kStdout, ""},
    {"pcxtool", "info", "{IN}", "picture.pcx", 128 + 2ull * 16384 * 16384 + 769, Output::kStdout, ""},
    {"pcxtool", "topng", "{IN} -o {OUT}", "picture.pcx", 128 + 2ull * 16384 * 16384 + 769, Output::kFile, "out.png"},
    {"pcxtool", "frompng", "{IN} -o {OUT}", "picture.png", 8ull * 16384 * 16384 + kMiB, Output::kFile, "OUT.PCX"},
    {"oplrender", "", "{IN} -o {OUT}", "chip.log", 64 * kMiB, Output::kFile, "out.wav"},
    {"gfxbuild", "sprite", "{LEGEND} {IN} -o {OUT}", "sprite.txt", 16 * kMiB, Output::kFile, "OUT.PCX"},
    {"gfxbuild", "scene", "{LEGEND} {IN} -o {OUT}", "scene/scene.txt", 16 * kMiB, Output::kFile, "OUT.PCX"},
    {"gfxbuild", "sheet", "-o {OUT} {IN}", "picture.pcx", 128 + 2ull * 16384 * 16384 + 769, Output::kFile, "out.png"},
    {"oplcompare", "", "--pack {IN} -o {OUT}", "chip.raw", 0, Output::kFile, "out.rec"},
    {"oplcompare", "", "--unpack {IN} -o {OUT}", "chip.raw", 0, Output::kFile, "out.raw"},
    {"flameshow-capture", "", "--data {DATA} --audio {OUT} --frames-max 3 --quiet", "", 0, Output::kFile, "out.wav"},
    {"flameshow-capture", "", "--data {DATA} --video {OUT} --frames-max 3 --quiet", "", 0, Output::kFile, "out.y4m"},
    {"flameshow-capture", "", "--data {DATA} --digests {OUT} --frames-max 3 --quiet", "", 0, Output::kFile,
     "out.digests"},
};

using testsupport::ProgramRun;
using testsupport::ReadAll;

// Keeps spaces and shell characters in a path from being interpreted. The text must not contain a
// single quote itself, since that would end the quoting.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

// Counts newlines, so a last line without one is not included: "a\nb" gives 1.
size_t Lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

// Holds three folders under one private folder: "fixtures" with the originals, "work" where the
// programs read and write, and "full" for the small tmpfs.
class Family : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("family-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "work");
    fs::create_directories(dir_ / "fixtures");
    const fs::path data(FLAMESHOW_DATA_DIR), source(FLAMESHOW_SOURCE_DIR);
    fs::copy_file(data / "KLUVENOR.AMD", Fixture("song.amd"));
    fs::copy_file(source / "assets/song/kluvenor.song", Fixture("song.song"));
    fs::copy_file(data / "GFX/CURRY1.PCX", Fixture("picture.pcx"));
    fs::copy_file(source / "assets/gfx/colours.txt", Fixture("colours.txt"));
    fs::copy_file(source / "assets/gfx/sprites/curry1.txt", Fixture("sprite.txt"));
    fs::copy(source / "assets/gfx/scene", Fixture("scene"));
    std::ofstream(Fixture("chip.log")) << "w 20 01\nw A0 41\nw B0 32\ns 2000\n";
    std::ofstream(Fixture("chip.raw"), std::ios::binary) << std::string(400, '\x01');
    // 3 by 2 pixels with 4 bytes each make the 24 bytes.
    pcxfile::RgbaImage png{3, 2, std::vector<uint8_t>(24, 200)};
    // The writer returns its error text, empty on success. A fatal failure in SetUp keeps the test
    // body from running without its fixtures.
    ASSERT_EQ(pcxfile::WriteRgbaPng(Fixture("picture.png"), png), "");
  }
  void TearDown() override {
    // A mount point cannot be removed while it is in use, so the tmpfs has to go before the folder
    // around it.
    if (mounted_) ::umount(Full().c_str());
    fs::remove_all(dir_);
  }

  std::string Fixture(const std::string& name) const { return (dir_ / "fixtures" / name).string(); }
  std::string Work(const std::string& name) const { return (dir_ / "work" / name).string(); }
  std::string Full() const { return (dir_ / "full").string(); }

  static std::string Program(const Command& c) { return std::string(FLAMESHOW_BINARY_DIR) + "/bin/" + c.tool; }
  // The name as it appears after "usage: " in the help, such as "pcxtool info", or the bare tool
  // name where there is no subcommand.
  static std::string Name(const Command& c) {
    return std::string(c.tool) + (*c.name != '\0' ? " " + std::string(c.name) : "");
  }

  // The command line with its fixtures, `in` and `out` for {IN} and {OUT}.
  std::string Line(const Command& c, const std::string& in, const std::string& out, const std::string& extra) const {
    std::string args = c.args;
    auto put = [&args](const std::string& key, const std::string& value) {
      // Replaces each occurrence until none is left: with /t/a and /t/b, "{IN} -o {OUT}" becomes
      // "'/t/a' -o '/t/b'". The value must not contain the key, or the search would find it again
      // without end.
      for (size_t at; (at = args.find(key)) != std::string::npos;) args.replace(at, key.size(), Quote(value));
    };
    put("{IN}", in);
    put("{OUT}", out);
    put("{LEGEND}", Fixture("colours.txt"));
    put("{DATA}", FLAMESHOW_DATA_DIR);
    // The extra text is appended as it stands, so callers start it with a space.
    return Program(c) + (*c.name != '\0' ? " " + std::string(c.name) : "") + " " + args + extra;
  }

  // The fixture {IN} stands for, copied afresh into the work folder.
  std::string Input(const Command& c) const {
    // Only the capture row has no input; its callers get an empty path.
    if (*c.input == '\0') return "";
    const fs::path from = Fixture(c.input);
    const fs::path to = fs::path(Work("in")) / from.filename();
    // Starts from nothing, so changes made by an earlier command do not reach the next one.
    fs::remove_all(Work("in"));
    // Tests delete the whole work folder between commands, and copying a folder creates only its
    // last level.
    fs::create_directories(Work(""));
    // A scene is copied together with the files beside it, the other inputs alone.
    if (from.parent_path().filename() == "scene") {
      fs::copy(from.parent_path(), Work("in"));
    } else {
      fs::create_directories(Work("in"));
      fs::copy_file(from, to);
    }
    return to.string();
  }

  // The command line through the shell, with no sound device and nothing on standard input;
  // standard output goes to `stdoutTo` if given.
  static ProgramRun Shell(const std::string& line, const std::string& stdoutTo = "") {
    testsupport::ProgramOptions options;
    // With an unknown driver name, SDL finds no device to open, so results do not depend on the
    // machine's sound hardware.
    options.environment = {{"SDL_AUDIODRIVER", "no-such-driver"}};
    options.input = "/dev/null";
    // If empty, the text is captured and returned with the run.
    options.output = stdoutTo;
    return testsupport::RunShell(line, options);
  }

  // Goes into subfolders but collects only paths. A file whose contents changed looks the same
  // here, so tests compare contents separately.
  std::set<std::string> Listing(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(e.path().string());
    return names;
  }

  // A tmpfs with no room left, or "" (with the reason) where none can be mounted.
  std::string FullDisk(std::string* why) {
    if (::geteuid() != 0) {
      *why = "not root: no tmpfs to fill";
      return "";
    }
    fs::create_directories(Full());
    // Mounting takes root rights, and even root may be refused, for instance in a container. The
    // caller then gets the reason and skips the rest.
    if (::mount("tmpfs", Full().c_str(), "tmpfs", 0, "size=256k") != 0) {
      *why = std::string("mounting a tmpfs failed: ") + std::strerror(errno);
      return "";
    }
    // Set as soon as the mount exists, so TearDown removes it even if a later check fails.
    mounted_ = true;
    // These files must be written while there is still room. Rows with the same output name share
    // one file.
    for (const Command& c : kCommands) {
      if (c.output == Output::kFile) std::ofstream(Full() + "/old-" + c.outName) << "old contents";
    }

    std::ofstream filler(Full() + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    // Stops at the first failed write. 256 KiB are 64 blocks of 4096 bytes, so 1000 rounds are
    // ample, and they bound the loop should the limit not take effect.
    for (int i = 0; i < 1000 && filler.write(block.data(), std::streamsize(block.size())); ++i) {
    }
    return Full();
  }

  fs::path dir_;
  // Tells TearDown whether there is a tmpfs to unmount.
  bool mounted_ = false;
};

TEST_F(Family, HelpVersionAndUsageMistakes) {
  for (const Command& c : kCommands) {
    const std::string name = Name(c);
    SCOPED_TRACE(name);
    const std::string program = Program(c) + (*c.name != '\0' ? " " + std::string(c.name) : "");
    // --help, also after the arguments.
    for (const std::string& line : {program + " --help", Line(c, Fixture("x"), Work("o"), " --help")}) {
      // The paths in the longer line do not exist, so exit code 0 also shows that help is answered
      // before files are looked at.
      const ProgramRun help = Shell(line);
      EXPECT_EQ(help.exitCode, 0) << help.err;
      EXPECT_EQ(help.err, "");
      EXPECT_EQ(help.out.rfind("usage: " + name + " ", 0), 0u) << help.out;
      EXPECT_NE(help.out.find("\nExit codes: 0 "), std::string::npos) << help.out;
      for (const char* option : {"  -h, --help ", "  --version "}) EXPECT_NE(help.out.find(option), std::string::npos);
      for (size_t start = 0, end; (end = help.out.find('\n', start)) != std::string::npos; start = end + 1) {
        EXPECT_LE(end - start, 79u) << help.out.substr(start, end - start);
      }
    }
    const ProgramRun version = Shell(program + " --version");
    EXPECT_EQ(version.exitCode, 0);
    // The version line names the tool alone, even when asked through a subcommand.
    EXPECT_EQ(version.out, std::string(c.tool) + " " + flameshow::kVersion + "\n");
    // A mistake: one line that says it, one that points to --help, nothing else.
    const ProgramRun mistake = Shell(Line(c, Fixture("x"), Work("o"), " --no-such-option"));
    // The input is missing here too, which alone would give 1. Getting 2 shows that the options
    // are checked first.
    EXPECT_EQ(mistake.exitCode, 2) << mistake.err;
    EXPECT_EQ(mistake.out, "");
    EXPECT_EQ(Lines(mistake.err), 2u) << mistake.err;
    EXPECT_EQ(mistake.err.rfind(std::string(c.tool) + ": unknown option '--no-such-option'\n", 0), 0u) << mistake.err;
    EXPECT_NE(mistake.err.find("--help"), std::string::npos) << mistake.err;
  }
  // The tools with subcommands, without one.
  for (const char* tool : {"amdtool", "pcxtool", "gfxbuild"}) {
    const ProgramRun bare = Shell(std::string(FLAMESHOW_BINARY_DIR) + "/bin/" + tool);
    EXPECT_EQ(bare.exitCode, 2) << tool;
    EXPECT_EQ(Lines(bare.err), 2u) << bare.err;
    const ProgramRun help = Shell(std::string(FLAMESHOW_BINARY_DIR) + "/bin/" + tool + " --help");
    EXPECT_EQ(help.exitCode, 0) << tool;
    EXPECT_NE(help.out.find("\ncommands:\n"), std::string::npos) << help.out;
  }
}

// The README's table of tools says what --help says: each command's line of the tool's help,
// and for a tool without commands the first sentence of its description.
TEST_F(Family, TheReadmeSaysWhatTheHelpSays) {
  const std::string readme = ReadAll(fs::path(FLAMESHOW_SOURCE_DIR) / "README.md");
  std::set<std::string> tools;
  // A tool has several rows, but its help needs to be read only once.
  for (const Command& c : kCommands) tools.insert(c.tool);
  for (const std::string& tool : tools) {
    SCOPED_TRACE(tool);
    const std::string help = Shell(std::string(FLAMESHOW_BINARY_DIR) + "/bin/" + tool + " --help").out;
    std::vector<std::pair<std::string, std::string>> rows;  // the name in the table, what it does
    const size_t list = help.find("\ncommands:\n");
    if (list != std::string::npos) {
      // 11 is the length of "\ncommands:\n", so the text starts at the first command and ends
      // before the next blank line.
      std::istringstream lines(help.substr(list + 11, help.find("\n\n", list + 11) - list - 11));
      for (std::string line; std::getline(lines, line);) {
        // For "  make   makes a file" the name starts at 2, the gap at 6 and the text at 9.
        const size_t name = line.find_first_not_of(' '), gap = line.find("  ", name);
        const std::string text = line.substr(line.find_first_not_of(' ', gap));
        if (name == 2) {
          rows.push_back({tool + " " + line.substr(name, gap - name), text});
        } else {
          rows.back().second += " " + text;  // a summary wrapped onto the next line
        }
      }
    } else {
      // The description is the paragraph after the first blank line, which ends the usage part.
      const size_t start = help.find("\n\n") + 2;
      std::string paragraph = help.substr(start, help.find("\n\n", start) - start);
      // The help is wrapped, so a sentence may run across lines, while the README has it on one.
      std::replace(paragraph.begin(), paragraph.end(), '\n', ' ');
      // Adding 1 keeps the full stop: "Does it. More." gives "Does it.".
      rows.push_back({tool, paragraph.substr(0, paragraph.find(". ") + 1)});
    }
    // With no rows, the loop below would pass without comparing anything.
    ASSERT_FALSE(rows.empty());
    for (const auto& [name, text] : rows) {
      // There is no closing bar, so a README cell may go on after the text of the help.
      const std::string row = "| `" + name + "` | " + text;
      EXPECT_NE(readme.find(row), std::string::npos) << row;
    }
  }
}

TEST_F(Family, InputsMissingUnsuitableTooLargeOrAFolder) {
  std::ofstream(Fixture("notes.bin"), std::ios::binary) << std::string("\x01\x02 not what any tool reads \xff\n", 28)
                                                       << std::string(300, '\xfe');
  for (const Command& c : kCommands) {
    if (*c.input == '\0') continue;
    SCOPED_TRACE(Name(c));
    const std::string out = Work(c.outName);
    const std::string prefix = std::string(c.tool) + ": ";
    // An empty reason means that the wording is left to the tool; only the file's name is then
    // required.
    struct Case {
      std::string what, input, reason;
    };
    std::vector<Case> cases = {{"missing", Work("none/" + fs::path(c.input).filename().string()),
                                ": No such file or directory"},
                               {"a folder", Work("folder"), ": Is a directory"},
                               {"a device", "/dev/zero", ": not a regular file"}};
    // The limit of 0 means that there is no size to try.
    if (c.largest > 0) cases.push_back({"too large", Work("large.bin"), ": File too large"});
    if (std::string(c.tool) != "oplcompare") cases.push_back({"unsuitable", Work("notes.bin"), ""});
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      // Each case starts with the same few files, so one command's leftovers cannot hide in the
      // next listing.
      fs::remove_all(Work(""));
      fs::create_directories(Work("folder"));
      fs::copy_file(Fixture("notes.bin"), Work("notes.bin"));
      if (k.what == "too large") {
        std::ofstream(k.input).close();
        fs::resize_file(k.input, c.largest + 1);  // sparse: no disk is used
      }
      const auto before = Listing(Work(""));
      const ProgramRun run = Shell(Line(c, k.input, out, ""));
      EXPECT_EQ(run.exitCode, 1) << run.err;
      EXPECT_EQ(run.out, "") << "nothing is said about a file before it is known to be right";
      // The last line says what went wrong with which file (build lists a text's problems first).
      const size_t last = run.err.rfind('\n', run.err.size() - 2) + 1;
      // The search starts before the final newline: in "a\nb\n" it finds the one at 1, and the
      // last line starts at 2. If there is just one line, npos + 1 wraps to 0, the start of the
      // text.
      EXPECT_EQ(run.err.compare(last == std::string::npos + 1 ? 0 : last, prefix.size() + k.input.size(),
                                prefix + k.input),
                0)
          << run.err;
      if (!k.reason.empty()) {
        EXPECT_EQ(Lines(run.err), 1u) << run.err;
        EXPECT_NE(run.err.find(k.input + k.reason), std::string::npos) << run.err;
      }
      EXPECT_EQ(Listing(Work("")), before) << "nothing written";
    }
  }
}

TEST_F(Family, AnOutputIsReplacedOnlyWithForceAndNeverWhenItIsAnInputOrAFolder) {
  for (const Command& c : kCommands) {
    // Only commands that write a file have something to replace.
    if (c.output != Output::kFile) continue;
    SCOPED_TRACE(Name(c));
    fs::remove_all(Work(""));
    const std::string in = Input(c);
    const std::string out = Work(c.outName);
    const std::string folder = Work(std::string("folder-") + c.outName);
    fs::create_directories(folder);
    std::ofstream(out) << "old contents";
    const auto before = Listing(Work(""));

    const ProgramRun refused = Shell(Line(c, in, out, ""));
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find(out + ": File exists (--force replaces it)"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadAll(out), "old contents");

    // Even --force must not put a file in a folder's place.
    const ProgramRun inFolder = Shell(Line(c, in, folder, " --force"));
    EXPECT_EQ(inFolder.exitCode, 2) << inFolder.err;
    EXPECT_NE(inFolder.err.find(folder + ": Is a directory"), std::string::npos) << inFolder.err;

    if (!in.empty()) {
      const std::string original = ReadAll(in);
      // Made after the first listing and removed before the second, so the link itself does not
      // count as a difference. It has another path but the same file behind it, which comparing
      // names would miss.
      fs::create_hard_link(in, Work("in-link"));
      for (const std::string& same : {in, Work("in-link")}) {
        const ProgramRun self = Shell(Line(c, in, same, " --force"));
        EXPECT_EQ(self.exitCode, 2) << self.err;
        EXPECT_NE(self.err.find("is the input"), std::string::npos) << self.err;
      }
      // A refusal that came after the file was opened for writing would already have emptied it.
      EXPECT_EQ(ReadAll(in), original);
      fs::remove(Work("in-link"));
    }
    EXPECT_EQ(Listing(Work("")), before) << "no temporary file is left";

    const ProgramRun replaced = Shell(Line(c, in, out, " --force"));
    EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
    EXPECT_NE(ReadAll(out), "old contents");
    // The old output was in the first listing, so a proper replacement leaves the same names.
    EXPECT_EQ(Listing(Work("")), before) << "the output in place, nothing beside it";
  }
}

// A writer says nothing when it succeeds; with --verbose one line, "OUT: what it holds".
// The commands that took their output as an operand still do, as scripts give it.
TEST_F(Family, WritersAreSilentUnlessVerboseAndTakeTheOlderOperandToo) {
  for (const Command& c : kCommands) {
    if (c.output != Output::kFile) continue;
    SCOPED_TRACE(Name(c));
    fs::remove_all(Work(""));
    fs::create_directories(Work(""));
    const std::string in = Input(c);
    const std::string out = Work(c.outName);
    const ProgramRun quiet = Shell(Line(c, in, out, ""));
    EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ(quiet.out, "");
    // Nothing but a note about the input (frompng: colours that were not the show's).
    const std::string notes = quiet.err;
    EXPECT_LE(Lines(notes), std::string(c.name) == "frompng" ? 1u : 0u) << notes;
    const std::string written = ReadAll(out);
    const ProgramRun verbose = Shell(Line(c, in, out, " --force --verbose"));
    EXPECT_EQ(verbose.exitCode, 0) << verbose.err;
    EXPECT_EQ(verbose.out, "");
    ASSERT_EQ(verbose.err.compare(0, notes.size(), notes), 0) << verbose.err;
    const std::string said = verbose.err.substr(notes.size());
    EXPECT_EQ(Lines(said), 1u) << said;
    EXPECT_EQ(said.rfind(out + ": ", 0), 0u) << said;
    EXPECT_EQ(ReadAll(out), written);
  }
  const struct {
    const char* tool;   // and the start of its arguments where that tells the command
    const char* older;  // the operand form, with {IN}, {LEGEND} and {OUT} as above
    bool twice;         // -o beside it is refused (sheet: with -o every operand is a picture)
  } olderForms[] = {{"pcxtool topng", "{IN} {OUT}", true},
                    {"pcxtool frompng", "{IN} {OUT}", true},
                    {"gfxbuild sprite", "{LEGEND} {IN} {OUT}", true},
                    {"gfxbuild scene", "{LEGEND} {IN} {OUT}", true},
                    {"gfxbuild sheet", "{OUT} {IN}", false},
                    {"oplcompare --pack", "--pack {IN} {OUT}", true},
                    {"oplcompare --unpack", "--unpack {IN} {OUT}", true}};
  for (const auto& form : olderForms) {
    SCOPED_TRACE(form.tool);
    const Command* c = nullptr;
    for (const Command& k : kCommands) {
      if ((Name(k) + " " + k.args).rfind(form.tool, 0) == 0) c = &k;
    }
    ASSERT_NE(c, nullptr);
    fs::remove_all(Work(""));
    const std::string in = Input(*c);
    ASSERT_EQ(Shell(Line(*c, in, Work("new"), "")).exitCode, 0);
    Command older = *c;
    older.args = form.older;
    const ProgramRun run = Shell(Line(older, in, Work("old"), ""));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadAll(Work("old")), ReadAll(Work("new")));
    if (!form.twice) continue;
    const ProgramRun both = Shell(Line(older, in, Work("old"), " -o " + Quote(Work("other")) + " --force"));
    EXPECT_EQ(both.exitCode, 2) << both.err;
    EXPECT_NE(both.err.find("the output is given twice"), std::string::npos) << both.err;
  }
}

TEST_F(Family, AFullDiskFailsWithItsReasonAndLeavesTheOldOutput) {
  // Standard output first: it is checked as any output is.
  for (const Command& c : kCommands) {
    if (c.output != Output::kStdout) continue;
    SCOPED_TRACE(Name(c));
    const ProgramRun run = Shell(Line(c, Input(c), "", ""), "/dev/full");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, std::string(c.tool) + ": standard output: No space left on device\n");
  }
  const ProgramRun help = Shell(Line(kCommands[0], "", "", " --help"), "/dev/full");
  EXPECT_EQ(help.exitCode, 1) << help.err;

  std::string why;
  const std::string full = FullDisk(&why);
  if (full.empty()) GTEST_SKIP() << why;
  for (const Command& c : kCommands) {
    if (c.output != Output::kFile) continue;
    SCOPED_TRACE(Name(c));
    const std::string in = Input(c);
    const std::string old = full + "/old-" + c.outName;
    const auto before = Listing(full);
    for (const std::string& out : {full + "/" + c.outName, old}) {
      const ProgramRun run = Shell(Line(c, in, out, " --force"));
      EXPECT_EQ(run.exitCode, 1) << run.err;
      // "TOOL: FILE: reason".
      EXPECT_EQ(run.err.rfind(std::string(c.tool) + ": " + out + ": No space left on device", 0), 0u) << run.err;
    }
    EXPECT_EQ(Listing(full), before) << "no cut-off output, no temporary file";
    EXPECT_EQ(ReadAll(old), "old contents");
  }
}

// A file-size limit (ulimit -f) is a failed write like any other: one line with the file and
// the reason, exit code 1, no cut-off output and no temporary file.
TEST_F(Family, AFileSizeLimitFailsInOneLineAndLeavesNothing) {
  for (const Command& c : kCommands) {
    if (c.output != Output::kFile) continue;
    SCOPED_TRACE(Name(c));
    fs::remove_all(Work(""));
    fs::create_directories(Work(""));
    const std::string in = Input(c);
    const std::string out = Work(c.outName);
    const auto before = Listing(Work(""));
    // sh counts the limit in blocks of 512 bytes.
    const ProgramRun run = Shell("ulimit -f 1 && " + Line(c, in, out, ""));
    if (run.exitCode == 0 && fs::exists(out) && fs::file_size(out) <= 512) continue;  // it fitted
    EXPECT_EQ(run.signal, 0) << strsignal(run.signal);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(Work("")), before) << "no cut-off output, no temporary file";
  }
}

// Long writes stopped by signals that come again and again (as `timeout` sends SIGTERM twice):
// whichever signal it is, nothing is left but what was there before.
TEST_F(Family, RepeatedSignalsLeaveNoTemporary) {
  std::ofstream(Fixture("long.log")) << "w 20 01\nw A0 41\nw B0 32\ns 178000000\n";  // an hour
  const struct {
    const char* name;
    std::vector<std::string> args;  // {OUT} is the output, {IN} the fixture
  } writers[] = {
      {"amdtool render", {"amdtool", "render", "{SONG}", "-o", "{OUT}", "--seconds", "3600"}},
      {"oplrender", {"oplrender", "{LOG}", "-o", "{OUT}"}},
      {"flameshow-capture", {"flameshow-capture", "--data", FLAMESHOW_DATA_DIR, "--frames", "{OUT}", "--quiet"}},
  };
  const int numbers[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF};
  for (const auto& w : writers) {
    for (int number : numbers) {
      SCOPED_TRACE(std::string(w.name) + ", " + strsignal(number));
      fs::remove_all(Work(""));
      fs::create_directories(Work(""));
      std::vector<std::string> argv;
      for (std::string a : w.args) {
        if (a == "{OUT}") a = Work("out");
        if (a == "{SONG}") a = Fixture("song.amd");
        if (a == "{LOG}") a = Fixture("long.log");
        argv.push_back(a);
      }
      argv[0] = std::string(FLAMESHOW_BINARY_DIR) + "/bin/" + argv[0];
      const pid_t child = testsupport::StartProgram(argv, {});
      ASSERT_GT(child, 0);
      // Until the temporary has something in it.
      bool writing = false;
      for (int i = 0; i < 3000 && !writing; ++i) {
        ::usleep(2000);
        for (const auto& entry : fs::recursive_directory_iterator(Work(""))) {
          writing = writing || (entry.is_regular_file() && entry.file_size() > 0);
        }
      }
      EXPECT_TRUE(writing);
      int status = 0;
      pid_t waited = 0;
      for (int sent = 0; (waited = ::waitpid(child, &status, WNOHANG)) == 0; ++sent) {
        ::kill(child, number);
        if (sent > 100) ::usleep(1000);
      }
      ASSERT_EQ(waited, child);
      // Killed by the signal, or (the capture, on INT, TERM and HUP) stopped with a failure.
      EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == number) || (WIFEXITED(status) && WEXITSTATUS(status) != 0))
          << status;
      EXPECT_EQ(Listing(Work("")), std::set<std::string>{});
    }
  }
}

// Bytes of a file and of a file name reach the terminal only as escapes, and a quoted piece
// of a file is cut: every message stays one short line.
TEST_F(Family, MessagesShowControlCharactersAsEscapesAndCutLongQuotes) {
  const std::string name = Work("bad\nname\x1b[31m");
  for (const Command& c : kCommands) {
    if (*c.input == '\0') continue;
    SCOPED_TRACE(Name(c));
    fs::remove_all(Work(""));
    fs::create_directories(Work(""));
    const ProgramRun run = Shell(Line(c, name, Work(c.outName), ""));
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(Lines(run.err), 1u) << run.err;
    EXPECT_NE(run.err.find("bad\\nname\\x1b[31m"), std::string::npos) << run.err;
  }
  const std::string escape = "\x1b]0;owned\x07\x1b[2J";
  const std::string longLine(1 << 20, 'x');
  const struct {
    const char* what;
    std::string tool, file, text;
  } contents[] = {
      {"a register log", "oplrender", "chip.log", "w 20 01\n" + escape + " 1 2\n"},
      {"a register log's long line", "oplrender", "chip.log", longLine + "\n"},
      {"a song text", "amdtool build", "song.song", escape + "\n"},
      {"a song text's long line", "amdtool build", "song.song", longLine + "\n"},
      {"a scene script", "gfxbuild scene " + Fixture("colours.txt"), "scene.txt", "size 4 4\n" + escape + "\n"},
      {"a scene script's long line", "gfxbuild scene " + Fixture("colours.txt"), "scene.txt", "size 4 4\n" + longLine},
  };
  for (const auto& k : contents) {
    SCOPED_TRACE(k.what);
    const std::string file = Work(k.file);
    std::ofstream(file, std::ios::binary) << k.text;
    const std::string out = k.tool == "oplrender" ? "out.wav" : k.tool == "amdtool build" ? "OUT.AMD" : "OUT.PCX";
    const std::string line = std::string(FLAMESHOW_BINARY_DIR) + "/bin/" + k.tool + " " + Quote(file) +
                             (k.tool.rfind("gfxbuild", 0) == 0 ? " " : " -o ") + Quote(Work(out));
    const ProgramRun run = Shell(line);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\x07'), std::string::npos) << run.err;
    EXPECT_LT(run.err.size(), 2000u) << run.err.substr(0, 2000);
  }
}

// A contact sheet needs a picture: the output alone, named either way, is a usage mistake
// that writes nothing.
TEST_F(Family, ASheetWithoutPicturesIsAUsageMistake) {
  fs::create_directories(Work(""));
  const std::string out = Work("sheet.png");
  for (const std::string& args : {"-o " + Quote(out), Quote(out), "-o " + Quote(out) + " --force"}) {
    SCOPED_TRACE(args);
    const ProgramRun run = Shell(std::string(FLAMESHOW_BINARY_DIR) + "/bin/gfxbuild sheet " + args);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(Lines(run.err), 2u) << run.err;
    EXPECT_EQ(run.err.rfind("gfxbuild: no pictures: give at least one PICTURE.PCX\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("--help"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(out));
  }
}

// Every file a command reads is an input the output may not replace: the stamps a scene
// draws as well as its script.
TEST_F(Family, AStampTheSceneDrawsIsAnInputToo) {
  fs::remove_all(Work(""));
  fs::create_directories(Work(""));
  fs::copy(Fixture("scene"), Work("scene"));
  const std::string stamp = Work("scene/bush.txt"), original = ReadAll(stamp);
  fs::create_hard_link(stamp, Work("bush-link.txt"));
  for (const std::string& out : {stamp, Work("bush-link.txt")}) {
    const ProgramRun run = Shell(std::string(FLAMESHOW_BINARY_DIR) + "/bin/gfxbuild scene " +
                                 Quote(Fixture("colours.txt")) + " " + Quote(Work("scene/scene.txt")) + " " +
                                 Quote(out) + " --force");
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_NE(run.err.find(out + ": is the input '" + stamp + "' as well"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(stamp), original);
  }
}

// Running out of memory over a picture is a failure that names the file.
TEST_F(Family, RunningOutOfMemoryNamesTheFile) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit leaves";
#endif
  // A 16384 x 16384 PCX of one colour: 8 MB of runs, 256 MiB of pixels.
  std::string pcx(128, '\0');
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 8;
  pcx[8] = pcx[10] = '\xff', pcx[9] = pcx[11] = '\x3f';  // xmax = ymax = 16383
  pcx[65] = 1, pcx[66] = 0, pcx[67] = 0x40;                // one plane of 16384 bytes per line
  std::string row;
  for (int i = 0; i < 16384 / 63; ++i) row += "\xff\x01";
  row += std::string("\xc4\x01", 2);
  pcx.reserve(pcx.size() + 16384 * row.size() + 769);
  for (int r = 0; r < 16384; ++r) pcx += row;
  pcx += '\x0c' + std::string(768, '\x20');
  const std::string big = Work("big.pcx");
  fs::create_directories(Work(""));
  std::ofstream(big, std::ios::binary) << pcx;
  const std::string bin = std::string(FLAMESHOW_BINARY_DIR) + "/bin/";
  for (const std::string& command : {"pcxtool info " + Quote(big), "pcxtool topng " + Quote(big) + " " + Quote(Work("o.png")),
                                     "gfxbuild sheet " + Quote(Work("o.png")) + " " + Quote(big)}) {
    SCOPED_TRACE(command);
    const ProgramRun run = Shell("ulimit -v 131072 && " + bin + command);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.err, command.substr(0, command.find(' ')) + ": " + big + ": out of memory\n");
    EXPECT_FALSE(fs::exists(Work("o.png")));
  }
}

}  // namespace
