// Outputs through temporary files beside their target.
#include "cli/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/command_line.h"

namespace cli {

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// ---- temporary files removed on signals ------------------------------------------------

// Slots the signal handler reads: a path is written while the slot is kWriting and becomes
// visible to the handler only as kUsed.
constexpr int kSlots = 32;
enum SlotState : int { kFree = 0, kWriting = 1, kUsed = 2 };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
Slot g_slots[kSlots];

// Claims a free slot by compare-and-exchange, so two threads cannot take the same one. Gives -1
// when the path is too long or all slots are taken, which Unregister accepts.
int Register(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kWriting)) {
      std::memcpy(g_slots[i].path, path.c_str(), path.size() + 1);
      g_slots[i].state.store(kUsed);
      return i;
    }
  }
  return -1;  // more outputs at once than slots: those are still removed on failures
}

void Unregister(int slot) {
  if (slot >= 0) g_slots[slot].state.store(kFree);
}

// Keeps to calls allowed in a signal handler: atomic loads, unlink and raise. A slot in kWriting
// is passed over, since its path may be half copied.
extern "C" void OnSignal(int number) {
  for (Slot& s : g_slots) {
    if (s.state.load() == kUsed) ::unlink(s.path);
  }
  // SA_RESETHAND has put the default action back; it takes effect when the handler returns.
  ::raise(number);
}

// The mask can only be read by setting another, so it is 0 for a moment and then put back. The
// static keeps the answer, and the swap happens once per process.
mode_t Umask() {
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

// ---- places --------------------------------------------------------------------------------

// Where an output really goes: the file a symbolic link points to, else the path itself.
std::string PlaceOf(const std::string& path) {
  // lstat looks at the link itself, where stat would report the file behind it. If the link cannot
  // be resolved, the path is used as given.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path target = fs::weakly_canonical(path, ec);
    if (!ec) return target.string();
  }
  return path;
}

// "out/a.wav" gives "out"; a bare "a.wav" has an empty parent and gives ".", which stat and open
// accept.
std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? "." : parent.string();
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The new name is an entry in the folder, so syncing the file alone does not put the rename on the
// disk. Errors are ignored because the output is in place by then.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);  // a folder that cannot be synced (EINVAL on some file systems) loses nothing
  ::close(fd);
}

// Renames `from` to `to` unless `to` exists; false with errno otherwise.
bool RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Only these two errors lead to the fallback. Any other, EEXIST included, goes back to the
  // caller in errno.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that kind of rename: a hard link is just as exclusive.
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  struct stat st {};
  // lstat counts a dangling link as something that exists. errno is set by hand because Commit
  // chooses its message by EEXIST.
  if (::lstat(to.c_str(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace

void CheckOutputPath(const std::string& path, bool replace, const std::vector<std::string>& inputs) {
  if (path.empty()) Usage("an empty output file name");
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // ENOENT comes for a missing file and for a missing folder alike, so the folder is looked at
    // separately below.
    if (errno != ENOENT) Usage(path + ": " + ErrnoText(errno));
    struct stat folder {};
    const std::string parent = FolderOf(PlaceOf(path));
    if (::stat(parent.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
      Usage(path + ": " + ErrnoText(ENOENT) + " (the folder " + Quoted(parent) + " does not exist)");
    }
    return;
  }
  if (S_ISDIR(st.st_mode)) Usage(path + ": " + ErrnoText(EISDIR));
  if (!S_ISREG(st.st_mode)) Usage(path + ": not a regular file; the output must be a file");
  // Stands before the test of `replace`, so --force does not get past it and is not suggested for
  // an input. Inputs that are empty or cannot be examined are skipped.
  for (const std::string& input : inputs) {
    struct stat in {};
    if (!input.empty() && ::stat(input.c_str(), &in) == 0 && SameFile(in, st)) {
      Usage(path + ": is the input " + Quoted(input) + " as well; write the output to another file");
    }
  }
  if (!replace) Usage(path + ": " + ErrnoText(EEXIST) + " (--force replaces it)");
}

// Compares each pair once, by resolved path, since the files need not exist yet: with a folder
// "out", "out/a.wav" and "out/./a.wav" are the same place. A name that cannot be resolved is
// passed over.
void CheckDistinctOutputs(const std::vector<std::string>& paths) {
  for (size_t i = 0; i < paths.size(); ++i) {
    for (size_t j = i + 1; j < paths.size(); ++j) {
      if (paths[i].empty() || paths[j].empty()) continue;
      std::error_code ea, eb;
      const fs::path a = fs::weakly_canonical(paths[i], ea), b = fs::weakly_canonical(paths[j], eb);
      if (!ea && !eb && a == b) Usage(Quoted(paths[i]) + " and " + Quoted(paths[j]) + " name the same place");
    }
  }
}

OutputFile::~OutputFile() {
  if (!committed_) Discard();
}

bool OutputFile::Open(const std::string& path, bool replace, std::string* error) {
  // An object may be opened again; an unfinished temporary file from before is removed first.
  Discard();
  path_ = path;
  place_ = PlaceOf(path);
  replace_ = replace;
  committed_ = false;
  writeError_ = 0;
  // ".NAME.XXXXXX" in the target's folder, so the rename stays on one file system.
  std::string name = fs::path(place_).filename().string();
  // The leading dot and ".XXXXXX" add 8 bytes, so the name stays within 208, below the usual limit
  // of 255.
  if (name.size() > 200) name.resize(200);
  std::string folder = FolderOf(place_);
  // An absolute name still finds the temporary file for removal after a change of the working
  // directory.
  if (!fs::path(folder).is_absolute()) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    if (!ec) folder = absolute.lexically_normal().string();
  }
  std::string temporary = (fs::path(folder) / ("." + name + ".XXXXXX")).string();
  Umask();  // read before any thread might create files
  // mkostemp writes the name it chose over the X's in place, so `temporary` is copied to the
  // member only afterwards.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = path + ": " + ErrnoText(errno);
    return false;
  }
  temporary_ = temporary;
  slot_ = Register(temporary_);
  struct stat old {};
  // mkostemp makes the file readable by its owner only, hence the fchmod below. With a umask of
  // 022 a new file gets 0644; a replaced one passes on its nine permission bits.
  const mode_t mode = ::stat(place_.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 0777)
                                                                                 : (0666 & ~Umask());
  ::fchmod(fd, mode);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    *error = path + ": " + ErrnoText(errno);
    ::close(fd);
    // The stream never took over the descriptor, so that was closed by hand; Discard removes the
    // file and frees the slot.
    Discard();
    return false;
  }
  return true;
}

void OutputFile::Open(const std::string& path, bool replace) {
  std::string error;
  if (!Open(path, replace, &error)) throw Failure{error};
}

void OutputFile::SetBuffer(size_t bytes) {
  if (file_ == nullptr) return;
  // The stream uses this memory until it is closed, so the buffer is a member. setvbuf belongs
  // after Open and before the first write.
  buffer_.resize(bytes);
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
}

void OutputFile::Write(const void* data, size_t size) {
  if (size == 0) return;
  if (file_ == nullptr || std::fwrite(data, 1, size, file_) != size) {
    // Kept for Close: the stream's error flag lasts, but errno will have changed by then.
    writeError_ = errno != 0 ? errno : EIO;
    FailWithErrno(path_, writeError_);
  }
}

// Leaves the temporary file and its slot alone whether it succeeds or not; Commit or Discard deals
// with them. An empty temporary_ means there is nothing open, or it was committed or discarded.
bool OutputFile::Close(std::string* error) {
  if (temporary_.empty()) {
    *error = path_ + ": no file to finish";
    return false;
  }
  int failure = 0;
  if (file_ != nullptr) {
    // Cleared so that a value left from an earlier call is not taken for the reason of a failed
    // flush.
    errno = 0;
    if (std::fflush(file_) != 0) failure = errno != 0 ? errno : EIO;
    if (failure == 0 && std::ferror(file_)) failure = writeError_ != 0 ? writeError_ : EIO;
    // EINVAL and EROFS say that this kind of file cannot be synced, not that data was lost.
    if (failure == 0 && ::fsync(::fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) failure = errno;
    // Closes the stream even after a failure, but the first error is the one reported. The pointer
    // is cleared in either case, as fclose ends the stream even when it fails.
    if (std::fclose(file_) != 0 && failure == 0) failure = errno;
    file_ = nullptr;
  } else {
    // Reached when Commit follows an explicit Close. fsync needs no write access, so opening for
    // reading is enough.
    const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      failure = errno;
    } else {
      if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) failure = errno;
      ::close(fd);
    }
  }
  if (failure != 0) {
    *error = path_ + ": " + ErrnoText(failure);
    return false;
  }
  return true;
}

// Data is synced before the rename, so the target's name does not come to stand for contents that
// are not yet on the disk. After a failure the temporary file remains until Discard or the
// destructor removes it.
bool OutputFile::Commit(std::string* error) {
  if (!Close(error)) return false;
  const bool renamed = replace_ ? ::rename(temporary_.c_str(), place_.c_str()) == 0
                                : RenameWithoutReplacing(temporary_, place_);
  if (!renamed) {
    *error = path_ + ": " + ErrnoText(errno) + (errno == EEXIST ? " (it appeared while written; --force replaces it)" : "");
    return false;
  }
  // Freed only after the rename, so a signal before it still removes the file; after it the old
  // name is gone and unlink finds nothing.
  Unregister(slot_);
  slot_ = -1;
  temporary_.clear();
  committed_ = true;
  SyncFolder(FolderOf(place_));
  return true;
}

void OutputFile::Commit() {
  std::string error;
  if (!Commit(&error)) throw Failure{error};
}

// May be called in any state and repeatedly. The file is removed before its slot is freed, so the
// handler knows of it until then.
void OutputFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  Unregister(slot_);
  slot_ = -1;
  temporary_.clear();
}

// If Write or Commit throws, the destructor of `file` removes the temporary file.
void WriteWholeFile(const std::string& path, const void* data, size_t size, bool replace) {
  OutputFile file;
  file.Open(path, replace);
  file.Write(data, size);
  file.Commit();
}

void RemoveTemporaryFilesOnSignals() {
  Umask();
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction old {};
    // A signal ignored from the start, such as HUP under nohup, stays ignored.
    if (::sigaction(number, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // Holds back the other three signals while the handler runs, so a second one does not cut the
    // removal short.
    for (int other : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&action.sa_mask, other);
    action.sa_flags = SA_RESETHAND;
    ::sigaction(number, &action, nullptr);
  }
}

}  // namespace cli
