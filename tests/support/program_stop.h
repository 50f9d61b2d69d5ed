// A program stop (pc::Halt) in the test's own process, as an exception the test can catch
// instead of the end of the test program.
#pragma once

#include "pc/host.h"

namespace testsupport {

struct HaltCalled {
  int code;  // the exit code the program would have ended with
};

// Until pc::SetHaltHandler(nullptr), every stop throws HaltCalled.
inline void ThrowOnHalt() {
  pc::SetHaltHandler([](int code) { throw HaltCalled{code}; });
}

}  // namespace testsupport
