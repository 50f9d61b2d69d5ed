// Running a program as a process of its own, as a user's shell would: its own standard output,
// error and input, environment, working folder and user, and how it ended.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// Changes to the test's environment for the child: a value, or nullopt to remove the variable.
using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct ProgramOptions {
  std::filesystem::path folder;   // the working folder; empty: the test's own
  Environment environment;
  std::string input;              // a file for standard input; empty: the test's own
  std::string output;             // a file for standard output (/dev/null, /dev/full) instead of `out`
  bool asNobody = false;          // as root, run as the unprivileged user, so permissions apply
  unsigned timeLimitSeconds = 0;  // SIGALRM ends a program that runs longer; 0: no limit
  std::vector<int> keepOpen;      // close-on-exec descriptors the program inherits all the same
};

struct ProgramRun {
  int exitCode = -1;  // -1 if the program did not exit by itself
  int signal = 0;     // the signal that ended it, if any
  std::string out;    // what it wrote to standard output (unless `output` took it)
  std::string err;    // what it wrote to standard error
};

// Runs `argv` (argv[0] looked up on PATH) to its end.
ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// Runs a command line through /bin/sh, for what needs the shell (quoting, `ulimit`, `2>&1`).
ProgramRun RunShell(const std::string& line, const ProgramOptions& options = {});

// Starts `argv` and returns its process id at once (-1 if that failed), for a program that
// runs beside the test. Its standard output and error go to `out` and `err`, or stay the
// test's where they are -1; `options.output` does not apply.
pid_t StartProgram(const std::vector<std::string>& argv, const ProgramOptions& options, int out = -1, int err = -1);

// True if `program` is an executable file in a folder of PATH.
bool OnPath(const std::string& program);

}  // namespace testsupport
