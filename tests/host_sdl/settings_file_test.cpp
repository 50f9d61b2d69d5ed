// The remembered settings: read back what was written, keep every other line when one setting
// is written, pass over a damaged line with one message, and say in one line when the file
// cannot be written, never failing the show.
#include "host_sdl/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a scratch folder of its own and the path of a settings file in it, so no test
// touches the user's settings or another test's. Tests set the file's content with Write, act
// through a SettingsFile on path_, then look at the result through a second SettingsFile or the
// raw bytes.
class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and the test name together keep test processes running side by side out of
    // each other's folder.
    dir_ = fs::temp_directory_path() / ("flameshow-settings-" + std::to_string(::getpid()) + "-" + info->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The inner "flameshow" folder is deliberately not created here: the first test relies on the
    // setter making it.
    path_ = (dir_ / "flameshow" / "settings").string();
  }
  void TearDown() override {
    // The error_code overloads report failure without throwing, so cleanup cannot turn a finished
    // test into an error.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  void Write(const std::string& text) {
    fs::create_directories(fs::path(path_).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the caller loads it.
    std::ofstream(path_, std::ios::trunc) << text;
  }

  fs::path dir_;
  std::string path_;
};

TEST_F(SettingsFileTest, WhatIsWrittenIsReadBackAndOtherLinesStay) {
  {
    SettingsFile settings(path_);
    EXPECT_EQ(settings.Load(), "") << "no file yet is no problem";
    EXPECT_FALSE(settings.Fullscreen().has_value());
    EXPECT_EQ(settings.SetFullscreen(true), "") << "the folder is made";
    EXPECT_EQ(settings.SetScaling(ScalingMode::kCrt), "");
  }
  // A fresh object has nothing in memory, so these values can only have come from the file.
  SettingsFile again(path_);
  EXPECT_EQ(again.Load(), "");
  EXPECT_EQ(again.Fullscreen(), std::optional<bool>(true));
  EXPECT_EQ(again.Scaling(), std::optional<ScalingMode>(ScalingMode::kCrt));

  // A comment and an unknown key surround the known ones; setting the scaling may change only
  // "nearest" to "whole", with order and spacing kept.
  Write("# mine\nfullscreen = yes\nvolume = 7\nscaling = nearest\n");
  SettingsFile edited(path_);
  EXPECT_EQ(edited.Load(), "");
  EXPECT_EQ(edited.SetScaling(ScalingMode::kWholeMultiples), "");
  EXPECT_EQ(testsupport::ReadAll(path_), "# mine\nfullscreen = yes\nvolume = 7\nscaling = whole\n");
  for (const auto& entry : fs::directory_iterator(fs::path(path_).parent_path())) {
    EXPECT_EQ(entry.path().filename(), "settings") << "no temporary file left";
  }
}

TEST_F(SettingsFileTest, ADamagedLineIsOneMessageAndTheOtherSettingIsKept) {
  // A bad value, a line of stray bytes and a key without "=". The damage comes before the good
  // line twice and after it once, so reading must neither stop at it nor drop what was already
  // read.
  const std::string damaged[] = {"fullscreen = perhaps\nscaling = crt\n", "\x01\x02garbage\nscaling = crt\n",
                                 "scaling = crt\nfullscreen\n"};
  for (const std::string& text : damaged) {
    SCOPED_TRACE(text);
    Write(text);
    SettingsFile settings(path_);
    const std::string problem = settings.Load();
    // rfind with position 0 matches only at the start, so this is a "starts with" test.
    EXPECT_EQ(problem.rfind("flameshow: " + path_ + ": line ", 0), 0u) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    EXPECT_FALSE(settings.Fullscreen().has_value());
    EXPECT_EQ(settings.Scaling(), std::optional<ScalingMode>(ScalingMode::kCrt));
    // Writing one setting keeps the other as it was.
    EXPECT_EQ(settings.SetFullscreen(false), "");
    SettingsFile after(path_);
    after.Load();
    EXPECT_EQ(after.Scaling(), std::optional<ScalingMode>(ScalingMode::kCrt));
    EXPECT_EQ(after.Fullscreen(), std::optional<bool>(false));
  }
  // Not a file at all.
  fs::remove(path_);
  fs::create_directories(path_);
  SettingsFile folder(path_);
  EXPECT_NE(folder.Load(), "");
  EXPECT_FALSE(folder.Scaling().has_value());
}

TEST_F(SettingsFileTest, AFileThatCannotBeWrittenIsOneLine) {
  // A folder that may not be written (for an unprivileged user), and a place below a plain
  // file (for anyone).
  Write("scaling = crt\n");
  // Root passes over permission bits, so the write would succeed and prove nothing.
  if (::geteuid() != 0) {
    // Read and execute still let the file be found and loaded; creating or renaming entries in the
    // folder is refused.
    fs::permissions(fs::path(path_).parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    SettingsFile settings(path_);
    EXPECT_EQ(settings.Load(), "");
    const std::string problem = settings.SetFullscreen(true);
    EXPECT_EQ(problem.rfind("flameshow: " + path_ + ": ", 0), 0u) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos);
    // A failed write must not lose the setting already loaded.
    EXPECT_EQ(settings.Scaling(), std::optional<ScalingMode>(ScalingMode::kCrt));
    // Given back so that TearDown can delete the folder's content; EXPECT, unlike ASSERT, does not
    // return early, so this line is reached after a failed check.
    fs::permissions(fs::path(path_).parent_path(), fs::perms::owner_all);
    EXPECT_EQ(testsupport::ReadAll(path_), "scaling = crt\n");
  }
  // path_ is a plain file here, so nothing can exist below it, whoever runs the test.
  const std::string below = path_ + "/settings";
  SettingsFile blocked(below);
  EXPECT_EQ(blocked.Load(), "") << "a place that cannot hold a file holds none yet";
  const std::string problem = blocked.SetScaling(ScalingMode::kSharp);
  EXPECT_EQ(problem.rfind("flameshow: " + below + ": ", 0), 0u) << problem;
  EXPECT_EQ(problem.find('\n'), std::string::npos);
  EXPECT_EQ(testsupport::ReadAll(path_), "scaling = crt\n");
}

TEST(SettingsFilePath, FollowsXdgConfigHomeElseHome) {
  const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
  const char* savedHome = std::getenv("HOME");
  // Copied before the first setenv, which may invalidate what getenv returned; afterwards the old
  // pointers are only compared with null.
  const std::string config = savedConfig ? savedConfig : "", home = savedHome ? savedHome : "";
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  ::setenv("HOME", "/x/home", 1);
  EXPECT_EQ(SettingsFile::DefaultPath(), "/x/config/flameshow/settings");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsFile::DefaultPath(), "/x/home/.config/flameshow/settings");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);  // not an absolute path: passed over
  EXPECT_EQ(SettingsFile::DefaultPath(), "/x/home/.config/flameshow/settings");
  // A variable that was unset is unset again rather than left empty, as later tests in this
  // process share the environment.
  savedConfig ? (void)::setenv("XDG_CONFIG_HOME", config.c_str(), 1) : (void)::unsetenv("XDG_CONFIG_HOME");
  savedHome ? (void)::setenv("HOME", home.c_str(), 1) : (void)::unsetenv("HOME");
}

}  // namespace
