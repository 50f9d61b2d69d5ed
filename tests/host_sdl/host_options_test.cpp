// The window's command line: each option, the scaling words, and the arguments it does not
// know, which are passed over with a line that names them and points to --help.
#include "host_sdl/host_options.h"

#include <gtest/gtest.h>

namespace {

TEST(HostOptions, ReadsEachOption) {
  const HostOptions none = ParseHostOptions({});
  EXPECT_FALSE(none.help || none.version || none.mute || none.loop);
  EXPECT_FALSE(none.fullscreen.has_value());
  EXPECT_FALSE(none.scaling.has_value());
  EXPECT_TRUE(none.mistakes.empty());

  const HostOptions all = ParseHostOptions({"--fullscreen", "--scale", "crt", "--mute", "--loop"});
  EXPECT_EQ(all.fullscreen, std::optional<bool>(true));
  EXPECT_EQ(all.scaling, std::optional<ScalingMode>(ScalingMode::kCrt));
  EXPECT_TRUE(all.mute);
  EXPECT_TRUE(all.loop);
  EXPECT_TRUE(all.mistakes.empty());

  // The last of --fullscreen and --window wins.
  EXPECT_EQ(ParseHostOptions({"--fullscreen", "--window"}).fullscreen, std::optional<bool>(false));
  EXPECT_TRUE(ParseHostOptions({"--help"}).help);
  EXPECT_TRUE(ParseHostOptions({"--version"}).version);
}

TEST(HostOptions, ScalingWordsNameEveryModeBothWays) {
  for (ScalingMode mode : {ScalingMode::kSharp, ScalingMode::kWholeMultiples, ScalingMode::kNearest, ScalingMode::kCrt}) {
    const std::string word(ScalingModeWord(mode));
    EXPECT_EQ(ParseHostOptions({"--scale", word}).scaling, std::optional<ScalingMode>(mode)) << word;
    EXPECT_EQ(ParseHostOptions({"--scale=" + word}).scaling, std::optional<ScalingMode>(mode)) << word;
  }
}

TEST(HostOptions, ArgumentsItDoesNotKnowArePassedOverWithALineEach) {
  struct Case {
    std::vector<std::string> arguments;
    std::string says;
  } cases[] = {
      {{"--bogus"}, "unknown argument '--bogus'"},
      {{"show.amd"}, "unknown argument 'show.amd'"},
      {{"--scale", "huge"}, "--scale 'huge' is not a mode"},
      {{"--scale"}, "--scale needs a mode"},
      {{"\x1b[2Jx"}, "'\\x1b[2Jx'"},  // no control character reaches the terminal
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const HostOptions options = ParseHostOptions(c.arguments);
    ASSERT_EQ(options.mistakes.size(), 1u);
    EXPECT_NE(options.mistakes[0].find(c.says), std::string::npos) << options.mistakes[0];
    EXPECT_NE(options.mistakes[0].find("--help"), std::string::npos) << options.mistakes[0];
    EXPECT_EQ(options.mistakes[0].find('\n'), std::string::npos);
    EXPECT_FALSE(options.scaling.has_value());
  }
  // The arguments around a mistake still count.
  const HostOptions mixed = ParseHostOptions({"--mute", "--bogus", "--loop"});
  EXPECT_TRUE(mixed.mute && mixed.loop);
  EXPECT_EQ(mixed.mistakes.size(), 1u);
}

}  // namespace
