// Programs run by the tests. Everything a child needs is made before the fork, so that
// between fork and exec it only makes calls that are safe there (a test may run threads).
#include "support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

// Starts child programs with fork and exec and collects what they leave. RunProgram opens the
// output files, lets StartProgram launch the child on them, waits for it and reads the files back;
// RunShell is the same through a shell. Files cannot fill up as pipes do, so nothing has to be
// drained while the child runs. Descriptors opened here are close-on-exec, and the child gets them
// only as its standard streams.
extern char** environ;

namespace testsupport {
namespace {

constexpr uid_t kNobody = 65534;

// Old entries are removed before a value is added, so a name never appears twice and the last
// change to it wins. The "=" in the prefix keeps a change to PATH from matching a longer name such
// as PATHS.
std::vector<std::string> ChildEnvironment(const Environment& changes) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  for (const auto& [name, value] : changes) {
    const std::string prefix = name + "=";
    std::erase_if(entries, [&prefix](const std::string& e) { return e.rfind(prefix, 0) == 0; });
    if (value) entries.push_back(prefix + *value);
  }
  return entries;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the exec;
// the closing null is what exec requires.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Test processes run in parallel, so what a program writes goes to a file no other run can
// name; it is unlinked at once, so a test that dies leaves nothing behind.
int ScratchFile() {
  std::string name = (std::filesystem::temp_directory_path() / "flameshow-test-output-XXXXXX").string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

// Reads by explicit offset, because the child's copy of the descriptor shares its file position,
// which the child's writes have moved to the end.
std::string ReadBack(int fd) {
  std::string text;
  char buffer[65536];
  ssize_t n;
  for (off_t at = 0; (n = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += n) text.append(buffer, size_t(n));
  return text;
}

}  // namespace

pid_t StartProgram(const std::vector<std::string>& argv, const ProgramOptions& options, int out, int err) {
  if (argv.empty()) return -1;
  std::vector<std::string> args = argv;
  std::vector<std::string> environment = ChildEnvironment(options.environment);
  const std::vector<char*> argp = Pointers(args);
  const std::vector<char*> envp = Pointers(environment);
  int in = -1;
  // Opened before the child changes folder or user, so a relative path is taken from the test's
  // folder and with the test's rights.
  if (!options.input.empty() && (in = ::open(options.input.c_str(), O_RDONLY | O_CLOEXEC)) < 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (!options.folder.empty() && ::chdir(options.folder.c_str()) != 0) ::_exit(126);
    // The group must go first: once the user is no longer root, setgid would be refused.
    if (options.asNobody && ::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(126);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    for (int fd : options.keepOpen) ::fcntl(fd, F_SETFD, 0);
    // A pending alarm survives exec, so the limit applies to the program itself.
    if (options.timeLimitSeconds > 0) ::alarm(options.timeLimitSeconds);
    ::execvpe(argp[0], argp.data(), envp.data());
    ::_exit(127);
  }
  if (in >= 0) ::close(in);
  return pid;
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
  ProgramRun run;
  const int out = options.output.empty()
                      ? ScratchFile()
                      : ::open(options.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  const int err = ScratchFile();
  if (out >= 0 && err >= 0) {
    const pid_t pid = StartProgram(argv, options, out, err);
    int status = 0;
    pid_t waited = -1;
    while (pid > 0 && (waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited == pid) {
      if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
      if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    }
    if (options.output.empty()) run.out = ReadBack(out);
    run.err = ReadBack(err);
  }
  if (out >= 0) ::close(out);
  if (err >= 0) ::close(err);
  return run;
}

ProgramRun RunShell(const std::string& line, const ProgramOptions& options) {
  return RunProgram({"/bin/sh", "-c", line}, options);
}

// Searches the test's own PATH, as execvpe does; a PATH in the options only reaches the started
// program's environment.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (!folder.empty() && ::access((std::filesystem::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace testsupport
