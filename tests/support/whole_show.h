// The whole show, start-up to end, run in the test's own process on a host of the test's.
#pragma once

#include <gtest/gtest.h>

#include "pc/host.h"
#include "show/program.h"
#include "support/program_stop.h"

namespace testsupport {

// A stop on the way (a missing picture, say) fails the test with its exit code instead of
// ending the test program.
inline void RunWholeShow(pc::Host& host) {
  ThrowOnHalt();
  pc::SetHost(&host);
  try {
    EXPECT_EQ(RunShow(), 0);
  } catch (const HaltCalled& stop) {
    ADD_FAILURE() << "the show stopped with code " << stop.code;
  }
  pc::SetHost(nullptr);
  pc::SetHaltHandler(nullptr);
}

}  // namespace testsupport
