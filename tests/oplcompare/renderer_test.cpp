// oplcompare --renderer: another program's output measured like the chip's, and every way
// that program can fail reported as a failure of the log it was given.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

const std::string kTool = FLAMESHOW_BINARY_DIR "/bin/oplcompare";
const std::string kReference = FLAMESHOW_SOURCE_DIR "/tests/opl2/reference";

struct BadRenderer {
  const char* name;
  const char* command;
  const char* message;
};
void PrintTo(const BadRenderer& c, std::ostream* os) { *os << c.name; }

const BadRenderer kBadRenderers[] = {
    {"FailingExitCode", "cat >/dev/null; exit 3", "exit code 3"},
    {"KilledBySignal", "kill -9 $$", "signal 9"},
    {"OddByteCount", "cat >/dev/null; printf x", "odd number of bytes"},
    {"EndlessOutput", "cat /dev/zero", "more than"},
    {"MissingProgram", "/nonexistent/renderer", "exit code 127"},
};

class RendererFailure : public testing::TestWithParam<BadRenderer> {};

TEST_P(RendererFailure, FailsTheLog) {
  testsupport::ProgramOptions options;
  options.timeLimitSeconds = 60;
  const testsupport::ProgramRun run = testsupport::RunProgram(
      {kTool, "--renderer", GetParam().command, kReference + "/01_sine.log"}, options);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find("01_sine.log"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Renderers, RendererFailure, testing::ValuesIn(kBadRenderers),
                         [](const testing::TestParamInfo<BadRenderer>& info) { return info.param.name; });

// Silence, as long as the log: the silent log matches, the others only where the recording
// is 0; no floor applies and the table's figures are those of silence.
TEST(Renderer, SilenceIsMeasuredNotFailed) {
  const testsupport::ProgramRun run = testsupport::RunProgram(
      {kTool, "--renderer", "head -c $((2 * $(awk '$1 == \"s\" { n += $2 } END { print n }'))) /dev/zero",
       kReference + "/01_sine.log", kReference + "/17_timers_status.log"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("01_sine                        19.344%  0.0000000"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("17_timers_status              100.000%  1.0000000"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("BELOW"), std::string::npos) << run.out;
}

TEST(Renderer, TurnsDownTheChipsOwnAnalyses) {
  for (const char* option : {"--first", "--raise-floors"}) {
    const testsupport::ProgramRun run =
        testsupport::RunProgram({kTool, "--renderer", "cat", option, kReference + "/01_sine.log"});
    EXPECT_EQ(run.exitCode, 2) << option << ": " << run.err;
  }
}

}  // namespace
