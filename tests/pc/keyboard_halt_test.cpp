// The keyboard queue, the random generator and the ways the program stops.
#include <gtest/gtest.h>

#include <string>

#include "pc/host.h"
#include "support/process.h"

namespace {

// Tests the key queue and the random generator in this process, and program stops mostly in
// another one. The queue, the quit request and the generator's state are shared, so those tests
// begin with a reset. Halt would end the test run itself, so a probe program is started through
// the shell and its exit code and output are checked; the last test throws from a halt handler
// instead.
TEST(Keyboard, KeysAreReadOnePerCallInTheOrderTyped) {
  pc::ResetMachine();
  EXPECT_FALSE(pc::KeyPressed());
  pc::PushKey('a');
  pc::PushKey(27);
  pc::PushKey('b');
  EXPECT_TRUE(pc::KeyPressed());
  EXPECT_EQ(pc::ReadKey(), 'a');
  EXPECT_EQ(pc::ReadKey(), 27);
  EXPECT_EQ(pc::ReadKey(), 'b');
  EXPECT_FALSE(pc::KeyPressed());
}

TEST(Keyboard, AfterAQuitRequestEveryKeyIsEscape) {
  pc::ResetMachine();
  pc::PushKey('x');
  pc::RequestQuit();
  // Escape takes precedence over the queued x and does not run out, until the reset clears the
  // request.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(pc::KeyPressed());
    EXPECT_EQ(pc::ReadKey(), 27);
  }
  pc::ResetMachine();
  EXPECT_FALSE(pc::KeyPressed());
}

TEST(Random, FixedSequenceFromStateZero) {
  pc::ResetMachine();
  // s1 = 1, s2 = 134775814, s3 = 134775814 * 134775813 + 1 mod 2^32
  EXPECT_EQ(pc::Random(1u << 31), 0u);  // (1 * 2^31) >> 32
  EXPECT_EQ(pc::RandomState(), 1u);
  // The result is the high half of state * range, so it stays below the range: here 134775814 *
  // 256 >> 32 is 8.
  EXPECT_EQ(pc::Random(256), uint32_t((uint64_t(134775814u) * 256) >> 32));
  const uint32_t s3 = 134775814u * 134775813u + 1u;
  EXPECT_EQ(pc::Random(1000), uint32_t((uint64_t(s3) * 1000) >> 32));
}

// The probe program with `args` (words for the shell).
testsupport::ProgramRun RunProbe(const std::string& args) {
  return testsupport::RunShell(std::string(HALT_PROBE) + " " + args);
}

TEST(Halt, StopsTheProcessWithItsExitCode) {
  for (int code : {0, 2, 100, 203}) {
    EXPECT_EQ(RunProbe("halt " + std::to_string(code)).exitCode, code);
  }
}

TEST(Halt, FailedAllocationStopsWith203) { EXPECT_EQ(RunProbe("oom").exitCode, 203); }

TEST(Halt, ConsoleLinesKeepTheirUmlauts) {
  const testsupport::ProgramRun run = RunProbe("message");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Es mu\xC3\x9F ein CGA, EGA, VGA, oder MCGA Bild sein\n");
}

TEST(Halt, AHandlerCanCatchTheStop) {
  struct Stopped {
    int code;
  };
  pc::SetHaltHandler([](int code) { throw Stopped{code}; });
  try {
    pc::Halt(7);
  } catch (const Stopped& s) {
    EXPECT_EQ(s.code, 7);
  }
  // The handler outlives the test, so it is taken out again.
  pc::SetHaltHandler(nullptr);
}

}  // namespace
