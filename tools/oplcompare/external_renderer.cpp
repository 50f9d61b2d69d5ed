// Renders a log with another program, through a pipe.
#include "external_renderer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/command_line.h"
#include "reference_set.h"

// Runs a shell command with the log as its standard input and collects its standard output through
// a pipe until end of file, a read error or the size limit. The child is waited for before any
// verdict, and the caller's samples are assigned only once the signal, exit code and byte count
// checks have passed.
extern char** environ;

namespace opl2ref {

bool RenderWithCommand(const std::string& command, const std::filesystem::path& log,
                       uint64_t maxSamples, std::vector<int16_t>& samples, std::string& error) {
  const std::string what = "renderer '" + command + "' on " + log.string();
  const int in = ::open(log.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (in < 0) {
    error = log.string() + ": " + cli::ErrnoText(errno);
    return false;
  }
  // The log is a regular file (it has been read already), so reading it never blocks.
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    error = what + ": " + cli::ErrnoText(errno);
    ::close(in);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno, hence ErrnoText(spawned) below.
  const int spawned = posix_spawn(&pid, "/bin/sh", &actions, nullptr, const_cast<char**>(argv), environ);
  // The parent must give up its own copy of the write end, or the read loop would never see end of
  // file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(in);
  ::close(out[1]);
  if (spawned != 0) {
    error = what + ": " + cli::ErrnoText(spawned);
    ::close(out[0]);
    return false;
  }

  std::string bytes;
  bool tooLong = false;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(out[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    bytes.append(chunk, size_t(n));
    // A sample is two bytes: with maxSamples 10, 20 bytes pass and 21 stop the child.
    if (bytes.size() > 2 * maxSamples) {
      tooLong = true;
      ::kill(pid, SIGKILL);
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Comes before the signal check, since the SIGKILL sent above would otherwise be reported as the
  // cause.
  if (tooLong) {
    error = what + ": more than " + std::to_string(maxSamples) + " samples";
    return false;
  }
  if (WIFSIGNALED(status)) {
    error = what + ": ended by signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return false;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    error = what + ": exit code " + std::to_string(WEXITSTATUS(status));
    return false;
  }
  if (bytes.size() % 2 != 0) {
    error = what + ": an odd number of bytes (" + std::to_string(bytes.size()) + ")";
    return false;
  }
  samples = RawSamples(bytes);
  return true;
}

}  // namespace opl2ref
