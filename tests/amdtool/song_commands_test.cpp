// amdtool build and amdtool text as commands: files written, nothing written on errors, exit codes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadAll;

// Gives each test a directory of its own and runs the real amdtool in it as a child process, so
// the tests judge only what a user could see: the exit code and the files left behind. Inputs are
// written with Write, named through Path and handed to Run.
class SongCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests running in parallel apart; clearing the directory
    // first matters because a process id can come round again.
    directory_ = fs::temp_directory_path() /
                 ("song_commands_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(directory_);
    fs::create_directories(directory_);
  }
  void TearDown() override { fs::remove_all(directory_); }

  std::string Path(const char* name) const { return (directory_ / name).string(); }

  static void Write(const std::string& path, const std::string& contents) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before a command reads it.
    std::ofstream(path, std::ios::binary) << contents;
  }

  // Runs "amdtool COMMAND ARGUMENTS..." quietly and gives its exit code.
  static int Run(const char* command, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {AMDTOOL, command};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return testsupport::RunProgram(argv).exitCode;
  }

 private:
  fs::path directory_;
};

// Tests cut and extend this text: it must end inside pattern 0 with a newline, so that an appended
// row "01 | ..." joins that pattern, and "instrument" must follow the order line.
const char* const kSong =
    "song \"Round\"\n"
    "order 0\n"
    "instrument 1 \"x\" 01 02 03 04 05 06 07 08 09 0A 0B\n"
    "pattern 0\n"
    "00 | C-4 01 7 006 | | | | | | | | |\n";

TEST_F(SongCommands, BuildWritesTheModuleAndTextPrintsItBack) {
  Write(Path("a.song"), kSong);
  ASSERT_EQ(Run("build", {Path("a.song"), "-o", Path("A.AMD")}), 0);
  const std::string module = ReadAll(Path("A.AMD"));
  // Pinned at 1101 bytes because the round trip below compares two builds and would miss an error
  // common to both.
  EXPECT_EQ(module.size(), 1072u + 18 + 2 + (2 + 4) + (2 + 1));
  // Counted before b.song is written: only a.song and A.AMD may be there.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("")), fs::directory_iterator()), 2) << "no temporary files left";

  ASSERT_EQ(Run("text", {Path("A.AMD"), "-o", Path("b.song")}), 0);
  ASSERT_EQ(Run("build", {Path("b.song"), "-o", Path("B.AMD")}), 0);
  EXPECT_EQ(ReadAll(Path("B.AMD")), module);
}

TEST_F(SongCommands, WritesNothingWhenTheSongHasErrors) {
  Write(Path("bad.song"), std::string(kSong) + "01 | X-4 | | | | | | | | |\n");
  EXPECT_EQ(Run("build", {Path("bad.song"), "-o", Path("NEW.AMD")}), 1);
  EXPECT_FALSE(fs::exists(Path("NEW.AMD")));
  Write(Path("OLD.AMD"), "old contents");
  EXPECT_EQ(Run("build", {Path("bad.song"), "-o", Path("OLD.AMD"), "--force"}), 1);
  EXPECT_EQ(ReadAll(Path("OLD.AMD")), "old contents");
}

// One long order line is refused in little more memory than the text itself: each of its
// entries used to keep a problem of its own.
TEST_F(SongCommands, ALongOrderLineIsRefusedWithinLittleMemory) {
  std::string text = "song \"Long\"\norder";
  for (int i = 0; i < 2000000; ++i) text += " 9";
  // Keeps the sample from its instrument line on, so the long order is the only one; pattern 9 is
  // not defined, which makes all 2,000,000 entries wrong.
  Write(Path("long.song"), text + "\n" + std::string(kSong).substr(std::string(kSong).find("instrument")));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string limit;  // the sanitizers reserve far more address space for themselves
#else
  // The unit is KiB: 128 MiB in all, or about 67 bytes an entry, for a text of some 4 MB.
  const std::string limit = "ulimit -v 131072; ";
#endif
  const testsupport::ProgramRun run =
      testsupport::RunShell(limit + AMDTOOL + " build '" + Path("long.song") + "' -o '" + Path("L.AMD") + "'");
  EXPECT_EQ(run.exitCode, 1) << run.signal << " " << run.err;
  EXPECT_FALSE(fs::exists(Path("L.AMD")));
}

TEST_F(SongCommands, RefusesBadArgumentsMissingFilesAndInvalidModules) {
  Write(Path("a.song"), kSong);
  Write(Path("SHORT.AMD"), std::string(100, '\0'));
  // Exit code 2 stands for a wrong command line, 1 for files that are missing or invalid.
  EXPECT_EQ(Run("build", {Path("a.song")}), 2) << "no -o";
  EXPECT_EQ(Run("build", {}), 2);
  EXPECT_EQ(Run("build", {Path("a.song"), "-o"}), 2);
  EXPECT_EQ(Run("build", {Path("a.song"), "extra", "-o", Path("X.AMD")}), 2);
  EXPECT_EQ(Run("text", {"--loud", Path("SHORT.AMD")}), 2);
  EXPECT_EQ(Run("build", {Path("missing.song"), "-o", Path("X.AMD")}), 1);
  EXPECT_EQ(Run("text", {Path("missing.AMD")}), 1);
  EXPECT_EQ(Run("text", {Path("SHORT.AMD"), "-o", Path("short.song")}), 1);
  EXPECT_FALSE(fs::exists(Path("X.AMD")));
  EXPECT_FALSE(fs::exists(Path("short.song")));
}

}  // namespace
