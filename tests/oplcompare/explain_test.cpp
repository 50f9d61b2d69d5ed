// The difference finder on a difference of known cause: a recording whose key-on came one
// sample later than the log says. The finder must name that write, by its line in the log,
// as the one change that makes every sample after it match.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "explain.h"
#include "opl2/opl2.h"
#include "opl2/register_log.h"

namespace {

std::string Log(int waitBeforeKey) {
  return "# a note on channel 0\n"
         "w 20 01\nw 40 10\nw 60 F0\nw 80 77\n"
         "\n"
         "w 23 01\nw 43 00\nw 63 F0\nw 83 77\nw A0 98\n"
         "s " + std::to_string(waitBeforeKey) + "\n"
         "w B0 31   # the key-on, line 13\n"
         "s " + std::to_string(3000 - waitBeforeKey) + "\n";
}

std::vector<int16_t> Render(const std::string& text, opl2::RegisterLog& log) {
  std::string error;
  EXPECT_TRUE(opl2::ParseRegisterLog(text, log, error)) << error;
  opl2::Chip chip;
  return opl2::RenderRegisterLog(chip, log);
}

TEST(ExplainDifference, NamesTheWriteThatCameLaterByItsLine) {
  opl2::RegisterLog log;
  opl2::RegisterLog late;
  const std::vector<int16_t> render = Render(Log(100), log);
  const std::vector<int16_t> recording = Render(Log(101), late);
  const long at = opl2ref::FirstDifference(recording, render, 0);
  ASSERT_GT(at, 100);

  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  opl2ref::ExplainDifference(out, log, recording, render, 0, at);
  std::fclose(out);
  const std::string report(text, size);
  std::free(text);

  EXPECT_NE(report.find("line     13  w B0 31  ch0 key on, block 4, F-number high 1"), std::string::npos) << report;
  // The best change of all, first in its list: the key-on one sample (72 clocks) later.
  const size_t moved = report.find("one write moved or left out");
  ASSERT_NE(moved, std::string::npos) << report;
  EXPECT_NE(report.find("72/72  line 13 (w B0 31) +72 clocks", moved), std::string::npos) << report;
  EXPECT_EQ(report.find("the replay differs"), std::string::npos) << report;
}

}  // namespace
