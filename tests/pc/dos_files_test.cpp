// DOS paths over the show's directory: separators, case, refusals, and the file services.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pc/host.h"

namespace fs = std::filesystem;

namespace {

// Resolves and opens DOS names against a small tree that is built anew for each test under the
// temporary directory. The process id in its name keeps runs at the same time apart. The secret
// file lies beside the show directory, so a path that climbs out would find a real file instead of
// failing for lack of one. The calls return 0 or a DOS error code.
class DosFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("flameshow-dos-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "show" / "Gfx");
    std::ofstream(root_ / "show" / "Gfx" / "Hinter~2.pcx") << "0123456789";
    std::ofstream(root_ / "show" / "KLUVENOR.AMD") << "song";
    std::ofstream(root_ / "secret.txt") << "outside";
    fs::create_directories(root_ / "show" / "GFX2" / "DIR.PCX");
    pc::SetShowDirectory((root_ / "show").string());
  }
  void TearDown() override { fs::remove_all(root_); }
  fs::path root_;
};

TEST_F(DosFilesTest, BackslashSeparatesAndCaseIsIgnored) {
  for (const char* name : {"GFX\\HINTER~2.PCX", "gfx\\hinter~2.pcx", "Gfx\\Hinter~2.pcx", "kluvenor.amd"}) {
    std::string path;
    EXPECT_EQ(pc::ResolveDosPath(name, &path), 0) << name;
  }
}

struct Refusal {
  const char* path;
  int error;
};

TEST_F(DosFilesTest, PathsThatLeaveTheShowDirectoryAreRefused) {
  // A missing last part gives file not found; a missing directory, or a file used as one as in
  // KLUVENOR.AMD\X, gives path not found.
  const Refusal cases[] = {
      {"..\\secret.txt", pc::kPathNotFound},      {"GFX\\..\\..\\secret.txt", pc::kPathNotFound},
      {"\\etc\\passwd", pc::kPathNotFound},       {"/etc/passwd", pc::kPathNotFound},
      {"C:\\KLUVENOR.AMD", pc::kPathNotFound},    {"GFX/../../secret.txt", pc::kPathNotFound},
      {"MISSING.PCX", pc::kFileNotFound},         {"NODIR\\X.PCX", pc::kPathNotFound},
      {"", pc::kFileNotFound},                    {"GFX\\", pc::kFileNotFound},
      {"KLUVENOR.AMD\\X", pc::kPathNotFound}};
  for (const Refusal& c : cases) {
    std::string path;
    EXPECT_EQ(pc::ResolveDosPath(c.path, &path), c.error) << c.path;
  }
}

TEST_F(DosFilesTest, ADirectoryCannotBeOpenedAsAFile) {
  pc::FileHandle h;
  // DIR.PCX is a directory with a picture's name, so the name cannot decide the outcome.
  EXPECT_NE(pc::DosOpen("GFX2\\DIR.PCX", &h), 0);
}

TEST_F(DosFilesTest, ReadSeekSizeClose) {
  pc::FileHandle h;
  ASSERT_EQ(pc::DosOpen("GFX\\HINTER~2.PCX", &h), 0);
  uint32_t size = 0;
  EXPECT_EQ(pc::DosFileSize(h, &size), 0);
  EXPECT_EQ(size, 10u);
  char buffer[16] = {};
  uint32_t got = 0;
  // From offset 6 of ten bytes only four are left; the zeroed buffer then ends the string after
  // them.
  EXPECT_EQ(pc::DosSeek(h, 6), 0);
  EXPECT_EQ(pc::DosRead(h, buffer, 16, &got), 0);
  EXPECT_EQ(got, 4u);  // a short read at the end is no error
  EXPECT_STREQ(buffer, "6789");
  EXPECT_EQ(pc::DosClose(h), 0);
  EXPECT_EQ(pc::DosClose(h), pc::kInvalidHandle);
  EXPECT_EQ(pc::DosRead(h, buffer, 1, &got), pc::kInvalidHandle);
}

}  // namespace
