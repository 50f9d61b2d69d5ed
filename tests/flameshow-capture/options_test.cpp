// The command line of flameshow-capture: what it accepts and what it turns down.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "capture_options.h"

namespace {

// Feeds lists of command-line words through cli::Parse and ReadCaptureOptions inside the test
// process and checks the resulting struct. Tests of accepted lines go through Parsed, which turns
// a cli::UsageError into a test failure; the test of refusals calls Read directly, because there
// the exception is the expected result. The tests share no state, so their order does not matter.
CaptureOptions Read(const std::vector<std::string>& args) { return ReadCaptureOptions(cli::Parse(CaptureTool(), args)); }

// A refusal is recorded as a non-fatal failure and default options come back, so the caller's own
// checks still run and may add mismatches after the real message.
CaptureOptions Parsed(const std::vector<std::string>& args) {
  try {
    return Read(args);
  } catch (const cli::UsageError& e) {
    ADD_FAILURE() << e.message;
    return {};
  }
}

TEST(CaptureOptions, ReadsEveryOptionInBothSpellings) {
  const CaptureOptions o = Parsed({"--frames", "out", "--video=a.Y4M", "--audio", "a.wav", "--scale", "2",
                                   "--rate=native", "--key", "500:esc", "--key=7:a", "--key", "9:13",
                                   "--frames-max", "40", "--data", "show", "--digests=d.txt", "--force", "--quiet"});
  EXPECT_EQ(o.framesDir, "out");
  EXPECT_EQ(o.videoPath, "a.Y4M");
  // The kind is found whatever the case of the extension, while the path keeps its capitals.
  EXPECT_EQ(o.videoKind, VideoKind::kY4m);
  EXPECT_EQ(o.audioPath, "a.wav");
  EXPECT_EQ(o.scale, 2);
  EXPECT_EQ(o.audioRate, kNativeAudioRate);
  // Fatal on purpose: with fewer keys the indexing below would run past the end of the vector.
  ASSERT_EQ(o.keys.size(), 3u);
  EXPECT_EQ(o.keys[0].frame, 500u);
  // A key can be a name, a single character or a decimal code: "500:esc" gives 27, "7:a" gives 'a'
  // and "9:13" gives 13.
  EXPECT_EQ(o.keys[0].key, 27);
  EXPECT_EQ(o.keys[1].key, 'a');
  EXPECT_EQ(o.keys[2].key, 13);
  EXPECT_EQ(o.framesMax, 40u);
  EXPECT_EQ(o.dataDir, "show");
  EXPECT_EQ(o.digestsPath, "d.txt");
  EXPECT_TRUE(o.force);
  EXPECT_TRUE(o.quiet);
}

TEST(CaptureOptions, DefaultsAndVideoKinds) {
  const CaptureOptions audio = Parsed({"--audio", "x.WAV"});
  EXPECT_EQ(audio.audioRate, kDefaultAudioRate);
  // Zero means no limit was given; it cannot clash with a typed value, since "--frames-max 0" is
  // refused.
  EXPECT_EQ(audio.framesMax, 0u);
  EXPECT_FALSE(audio.force);

  const struct {
    const char* name;
    VideoKind kind;
    int scale;
  } videos[] = {{"a.y4m", VideoKind::kY4m, 1}, {"a.mp4", VideoKind::kMp4, 5}, {"a.MKV", VideoKind::kMkv, 5},
                {"a.webm", VideoKind::kWebm, 5}};
  for (const auto& v : videos) {
    const CaptureOptions o = Parsed({"--video", v.name});
    EXPECT_EQ(o.videoKind, v.kind) << v.name;
    // Without --scale the factor depends on the kind: 1 for y4m, 5 for the others.
    EXPECT_EQ(EffectiveScale(o), v.scale) << v.name;
  }
}

TEST(CaptureOptions, TurnsDownMistakes) {
  // Many cases begin with a valid output, so that having nothing to write cannot be the cause of
  // the refusal.
  const std::vector<std::vector<std::string>> cases = {
      {},                                            // nothing to write
      {"--quiet"},                                   // still nothing to write
      {"--audio", "a.wav", "--bogus"},               // unknown option
      {"--audio", "a.wav", "extra"},                 // stray argument
      {"--audio"},                                   // missing value
      {"--audio="},                                  // empty value
      {"--audio", "a.mp3"},                          // not a WAV name
      {"--video", "a.avi"},                          // unknown video kind
      {"--video", "a.y4m", "--scale", "0"},          // scale out of range
      {"--video", "a.y4m", "--scale", "9"},
      {"--video", "a.y4m", "--scale", "2x"},
      {"--audio", "a.wav", "--scale", "2"},          // scale without video
      {"--audio", "a.wav", "--rate", "999"},         // rate out of range
      {"--audio", "a.wav", "--rate", "44.1k"},
      {"--audio", "a.wav", "--frames-max", "0"},     // no frames at all
      {"--audio", "a.wav", "--frames-max", "-3"},
      {"--audio", "a.wav", "--key", "500"},          // key without frame
      {"--audio", "a.wav", "--key", "x:esc"},
      {"--audio", "a.wav", "--key", "5:256"},
      {"--audio", "a.wav", "--key", "5:shift"},
      {"--audio", "a.wav", "--force=yes"},           // flags take no value
  };
  for (const auto& args : cases) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    try {
      Read(args);
      // Reached only when Read returns normally; the loop then goes on to the remaining cases.
      ADD_FAILURE() << "taken: " << line;
    } catch (const cli::UsageError& e) {
      // Only the presence of a message is checked, so a case refused for some other reason would
      // pass too.
      EXPECT_FALSE(e.message.empty()) << line;
    }
  }
}

}  // namespace
