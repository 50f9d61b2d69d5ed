// Where the show finds its data: FLAMESHOW_DATA as it is; otherwise the first folder that
// holds every file the show reads, so that a stray song or a half-empty GFX folder in the
// working directory does not take over; otherwise the first that holds any of them.
#include "host/show_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "show/program.h"

namespace fs = std::filesystem;

namespace {

class ShowDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_ = fs::path(FLAMESHOW_DATA_DIR);
    if (!HoldsAllShowFiles(data_.string(), ShowDataFiles())) GTEST_SKIP() << "the show's data is not built";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    work_ = fs::temp_directory_path() / ("flameshow-lookup-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(work_);
    fs::create_directories(work_);
    saved_ = fs::current_path();
    fs::current_path(work_);
    ::unsetenv("FLAMESHOW_DATA");
  }
  void TearDown() override {
    ::unsetenv("FLAMESHOW_DATA");
    if (!saved_.empty()) fs::current_path(saved_);
    std::error_code ec;
    if (!work_.empty()) fs::remove_all(work_, ec);
  }

  // The data folder beside the test program (bin/../data), as the lookup names it.
  static bool IsBuiltData(const std::string& dir) { return fs::equivalent(dir, FLAMESHOW_DATA_DIR); }

  fs::path data_, work_, saved_;
};

TEST_F(ShowDirectoryTest, AStraySongAndAHalfEmptyGfxFolderDoNotTakeOver) {
  fs::copy_file(data_ / "KLUVENOR.AMD", work_ / "KLUVENOR.AMD");
  fs::create_directory(work_ / "GFX");
  fs::copy_file(data_ / "GFX" / "HINTER~2.PCX", work_ / "GFX" / "HINTER~2.PCX");
  EXPECT_TRUE(HoldsShowData("."));
  EXPECT_FALSE(HoldsAllShowFiles(".", ShowDataFiles()));
  EXPECT_TRUE(IsBuiltData(FindShowDirectory(nullptr, ShowDataFiles())));
}

TEST_F(ShowDirectoryTest, AWholeCopyInTheWorkingDirectoryComesFirst) {
  fs::copy(data_, work_, fs::copy_options::recursive);
  EXPECT_EQ(FindShowDirectory(nullptr, ShowDataFiles()), ".");
  // A picture that is a folder, not a file, makes the copy incomplete.
  fs::remove(work_ / "GFX" / "WOLKE1.PCX");
  fs::create_directory(work_ / "GFX" / "WOLKE1.PCX");
  EXPECT_TRUE(IsBuiltData(FindShowDirectory(nullptr, ShowDataFiles())));
}

TEST_F(ShowDirectoryTest, FlameshowDataNamesTheFolderAsItIs) {
  ::setenv("FLAMESHOW_DATA", (work_ / "elsewhere").c_str(), 1);  // not even there
  EXPECT_EQ(FindShowDirectory(nullptr, ShowDataFiles()), (work_ / "elsewhere").string());
  ::setenv("FLAMESHOW_DATA", "", 1);  // empty: not set
  EXPECT_TRUE(IsBuiltData(FindShowDirectory(nullptr, ShowDataFiles())));
}

TEST_F(ShowDirectoryTest, WithoutACompleteFolderThePartialOneIsNamed) {
  // None of the folders holds these, the working directory one of them: its faults are then
  // reported against it.
  const std::vector<std::string_view> files = {"KLUVENOR.AMD", "GFX\\NOT-THERE.PCX"};
  fs::copy_file(data_ / "KLUVENOR.AMD", work_ / "KLUVENOR.AMD");
  EXPECT_EQ(FindShowDirectory(nullptr, files), ".");
  EXPECT_TRUE(IsBuiltData(FindShowDirectory(nullptr, {"GFX\\HINTER~2.PCX", "GFX\\NOT-THERE.PCX"})));
}

}  // namespace
