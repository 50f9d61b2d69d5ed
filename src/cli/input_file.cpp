// Bounded input files.
#include "cli/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/command_line.h"

namespace cli {

namespace {

// Opens, checks and reads input files, throwing a Failure that names the file on any problem.
// CheckStatus holds the rules on kind and size; CheckInputFile applies them to a name, OpenChecked
// to an open descriptor. The stream and whole-file readers go through OpenChecked, and the
// descriptor is closed on their error paths.
std::string KindOf(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a plain file";
}

// The kind is tested before the size, since st_size is a content length for regular files. A file
// of exactly maxBytes passes.
void CheckStatus(const std::string& path, const struct stat& st, const InputLimit& limit) {
  if (S_ISDIR(st.st_mode)) FailWithErrno(path, EISDIR);
  if (!S_ISREG(st.st_mode)) Fail(path, "not a regular file (" + KindOf(st.st_mode) + ")");
  if (uint64_t(st.st_size) > limit.maxBytes) {
    Fail(path, ErrnoText(EFBIG) + " (" + std::to_string(st.st_size) + " bytes; " + std::string(limit.what) +
                   " has at most " + std::to_string(limit.maxBytes) + ")");
  }
}

// Opens `path` and checks the open file; gives the descriptor and its status.
int OpenChecked(const std::string& path, const InputLimit& limit, struct stat* st) {
  // Without O_NONBLOCK, opening a pipe would wait for a writer before its kind is known.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) FailWithErrno(path, errno);
  try {
    if (::fstat(fd, st) != 0) FailWithErrno(path, errno);
    CheckStatus(path, *st, limit);
  } catch (...) {
    ::close(fd);
    throw;
  }
  return fd;
}

template <typename Bytes>
Bytes ReadBytes(const std::string& path, const InputLimit& limit) {
  struct stat st {};
  const int fd = OpenChecked(path, limit, &st);
  Bytes bytes;
  try {
    // The reported size is a first guess; the loop below finds the real end.
    bytes.resize(size_t(st.st_size));
    size_t have = 0;
    for (;;) {
      if (have == bytes.size()) {
        if (bytes.size() > limit.maxBytes) break;
        // The buffer may grow to one byte past the limit, and that byte proves a file too large.
        // For 100 bytes with a limit of 1000 it grows to 1001, the next read gives 0, and the
        // result is trimmed to 100.
        bytes.resize(std::min<uint64_t>(limit.maxBytes + 1, bytes.size() + 65536));
        if (have == bytes.size()) break;
      }
      const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
      // A signal interrupted the read before any data came; it is simply repeated.
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) FailWithErrno(path, errno);
      if (n == 0) break;
      have += size_t(n);
    }
    if (have > limit.maxBytes) {
      Fail(path, ErrnoText(EFBIG) + " (it grew while read; " + std::string(limit.what) + " has at most " +
                     std::to_string(limit.maxBytes) + " bytes)");
    }
    bytes.resize(have);
  } catch (...) {
    ::close(fd);
    throw;
  }
  ::close(fd);
  return bytes;
}

}  // namespace

// Looks at the name without opening it, so a file without read permission passes here and fails
// when it is opened.
uint64_t CheckInputFile(const std::string& path, const InputLimit& limit) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) FailWithErrno(path, errno);
  CheckStatus(path, st, limit);
  return uint64_t(st.st_size);
}

std::FILE* OpenInputStream(const std::string& path, const InputLimit& limit) {
  struct stat st {};
  const int fd = OpenChecked(path, limit, &st);
  // A regular file: reads block as they should from here on.
  const int flags = ::fcntl(fd, F_GETFL);
  std::FILE* stream = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (stream == nullptr) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    FailWithErrno(path, error);
  }
  // The stream now owns the descriptor, and fclose closes both.
  return stream;
}

std::vector<uint8_t> ReadInputFile(const std::string& path, const InputLimit& limit) {
  return ReadBytes<std::vector<uint8_t>>(path, limit);
}

std::string ReadInputText(const std::string& path, const InputLimit& limit) {
  return ReadBytes<std::string>(path, limit);
}

}  // namespace cli
