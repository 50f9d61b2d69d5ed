// Outputs through temporary files beside their target.
#include "cli/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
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

// The temporaries the signal handler removes, in slots it can read without locks. A slot is
// claimed (kMaking) and filled with the signals held in the claiming thread; a handler that
// runs meanwhile in another thread waits for it, so a temporary is either not made yet or
// registered complete. The handler takes every registered slot (kRemoving) before it
// removes its file, so a slot is never let go and reused under it.
constexpr int kSlots = 64;
enum SlotState : int { kFree = 0, kMaking = 1, kFile = 2, kFolder = 3, kRemoving = 4 };
struct Slot {
  std::atomic<int> state{kFree};
  char path[PATH_MAX];
};
Slot g_slots[kSlots];
// Set by the first signal: no temporary is made after it.
std::atomic<bool> g_ending{false};
// Files being made in temporary folders (CreateFolderFile) at this moment.
std::atomic<int> g_creating{0};
// The signals that remove the temporaries (filled once, before any thread starts).
sigset_t g_caught;
bool g_caughtSet = false;

// Holds the caught signals in the calling thread while it makes or lets go a temporary.
class SignalsHeld {
 public:
  SignalsHeld() {
    if (g_caughtSet) ::pthread_sigmask(SIG_BLOCK, &g_caught, &old_);
  }
  ~SignalsHeld() {
    if (g_caughtSet) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// A free slot in state kMaking, or -1 when all are taken (such a temporary is still removed
// on failures). Called with the signals held. Once the program is ending, the thread waits
// for the end here instead of making anything more.
int Claim() {
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (g_slots[i].state.compare_exchange_strong(expected, kMaking)) {
      if (g_ending.load()) {
        g_slots[i].state.store(kFree);
        for (;;) ::pause();  // the handler in another thread ends the program
      }
      return i;
    }
  }
  return -1;
}

void Release(int slot) {
  if (slot < 0) return;
  int expected = kFile;
  if (!g_slots[slot].state.compare_exchange_strong(expected, kFree)) {
    expected = kFolder;
    g_slots[slot].state.compare_exchange_strong(expected, kFree);
  }
  // A slot in kRemoving belongs to the handler, which ends the program.
}

// Empties a folder of temporaries (one level: the files put into it) and removes it, with
// system calls only, as a signal handler may.
void RemoveFolder(const char* path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    alignas(8) char entries[4096];
    long n;
    while ((n = ::syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0) {
      for (long at = 0; at < n;) {
        const auto* entry = reinterpret_cast<const struct dirent64*>(entries + at);
        const char* name = entry->d_name;
        if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))) ::unlinkat(fd, name, 0);
        at += entry->d_reclen;
      }
    }
    ::close(fd);
    // Files a thread added meanwhile make the folder refuse to go: once more.
    if (::rmdir(path) == 0 || errno != ENOTEMPTY) return;
  }
}

void RemoveEveryTemporary() {
  for (Slot& s : g_slots) {
    int state;
    while ((state = s.state.load()) == kMaking) {
      const struct timespec pause {0, 100000};
      ::nanosleep(&pause, nullptr);  // another thread is registering a temporary
    }
    if ((state == kFile || state == kFolder) && s.state.compare_exchange_strong(state, kRemoving)) {
      if (state == kFile) ::unlink(s.path);
      else RemoveFolder(s.path);
    }
  }
}

extern "C" void OnSignal(int number) {
  const int savedErrno = errno;
  // Every caught signal is held in this thread while this runs (sa_mask), so a second one,
  // even the same, waits until the temporaries are gone; one that another thread takes finds
  // the work begun and waits for the end of the program there.
  if (g_ending.exchange(true)) {
    for (;;) ::pause();
  }
  while (g_creating.load() > 0) {
    const struct timespec pause {0, 100000};
    ::nanosleep(&pause, nullptr);  // a file is being made in a temporary folder
  }
  RemoveEveryTemporary();
  // Then the program ends as the signal would have ended it: its default action, raised
  // again, held until the handler returns.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(number, &standard, nullptr);
  ::raise(number);
  errno = savedErrno;
}

// The signals whose default action ends the program.
std::vector<int> EndingSignals() {
  std::vector<int> numbers = {SIGHUP,  SIGINT,    SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                              SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS};
#ifdef SIGSTKFLT
  numbers.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  numbers.push_back(SIGPWR);
#endif
  for (int n = SIGRTMIN; n <= SIGRTMAX; ++n) numbers.push_back(n);
  return numbers;
}

// Makes a temporary through `make` (mkostemp or mkdtemp on the template `name`) and registers
// it in a slot as `kind`, both with the signals held, so that no signal comes between. Gives
// make's result (a descriptor, or 0 for a folder; -1 with errno on failure).
template <typename Make>
int MakeTemporary(std::string* name, int kind, int* slot, Make make) {
  SignalsHeld held;
  *slot = name->size() < PATH_MAX ? Claim() : -1;
  const int result = make(name->data());
  const int error = errno;
  if (*slot >= 0) {
    if (result >= 0) {
      std::memcpy(g_slots[*slot].path, name->c_str(), name->size() + 1);
      g_slots[*slot].state.store(kind);
    } else {
      g_slots[*slot].state.store(kFree);
      *slot = -1;
    }
  }
  errno = error;
  return result;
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

// A symbolic link whose target does not exist is not written through (that would make a
// file elsewhere, under a name the user may not know): "" for anything else, else the reason.
std::string DanglingLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || ::stat(path.c_str(), &st) == 0) return "";
  std::string target(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  target.resize(n > 0 ? size_t(n) : 0);
  return "a link to nothing (to " + Quoted(target) + "); remove the link or write to a file";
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
    if (errno != ENOENT) Usage(path + ": " + ErrnoText(errno));
    if (const std::string why = DanglingLink(path); !why.empty()) Usage(path + ": " + why);
    struct stat folder {};
    const std::string parent = FolderOf(PlaceOf(path));
    if (::stat(parent.c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) {
      Usage(path + ": " + ErrnoText(ENOENT) + " (the folder " + Quoted(parent) + " does not exist)");
    }
    return;
  }
  if (S_ISDIR(st.st_mode)) Usage(path + ": " + ErrnoText(EISDIR));
  if (!S_ISREG(st.st_mode)) Usage(path + ": not a regular file; the output must be a file");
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
  Discard();
  if (const std::string why = DanglingLink(path); !why.empty()) {
    *error = path + ": " + why;
    return false;
  }
  path_ = path;
  place_ = PlaceOf(path);
  replace_ = replace;
  committed_ = false;
  writeError_ = 0;
  // ".NAME.XXXXXX" in the target's folder, so the rename stays on one file system.
  std::string name = fs::path(place_).filename().string();
  if (name.size() > 200) name.resize(200);
  std::string folder = FolderOf(place_);
  if (!fs::path(folder).is_absolute()) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(folder, ec);
    if (!ec) folder = absolute.lexically_normal().string();
  }
  std::string temporary = (fs::path(folder) / ("." + name + ".XXXXXX")).string();
  Umask();  // read before any thread might create files
  const int fd = MakeTemporary(&temporary, kFile, &slot_, [](char* name) { return ::mkostemp(name, O_CLOEXEC); });
  if (fd < 0) {
    *error = path + ": " + ErrnoText(errno);
    return false;
  }
  temporary_ = temporary;
  struct stat old {};
  const mode_t mode = ::stat(place_.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? (old.st_mode & 0777)
                                                                                 : (0666 & ~Umask());
  ::fchmod(fd, mode);
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    *error = path + ": " + ErrnoText(errno);
    ::close(fd);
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

bool OutputFile::Commit(std::string* error) {
  if (!Close(error)) return false;
  const bool renamed = replace_ ? ::rename(temporary_.c_str(), place_.c_str()) == 0
                                : RenameWithoutReplacing(temporary_, place_);
  if (!renamed) {
    *error = path_ + ": " + ErrnoText(errno) + (errno == EEXIST ? " (it appeared while written; --force replaces it)" : "");
    return false;
  }
  Release(slot_);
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

void OutputFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  Release(slot_);
  slot_ = -1;
  temporary_.clear();
}

TemporaryFolder::~TemporaryFolder() { Remove(); }

bool TemporaryFolder::Create(const std::string& path, std::string* error) {
  Remove();
  fs::path target(path);
  while (!target.empty() && target.filename().empty()) target = target.parent_path();  // "out/" names "out"
  std::string name = target.filename().string();
  if (name.size() > 200) name.resize(200);
  std::string temporary = (fs::path(FolderOf(target.string())) / ("." + name + ".XXXXXX")).string();
  Umask();
  if (MakeTemporary(&temporary, kFolder, &slot_, [](char* t) { return ::mkdtemp(t) != nullptr ? 0 : -1; }) != 0) {
    *error = path + ": " + ErrnoText(errno);
    return false;
  }
  path_ = temporary;
  ::chmod(path_.c_str(), 0777 & ~Umask());
  return true;
}

void TemporaryFolder::Keep() {
  Release(slot_);
  slot_ = -1;
  path_.clear();
}

void TemporaryFolder::Remove() {
  if (!path_.empty()) RemoveFolder(path_.c_str());
  Keep();
}

int CreateFolderFile(const std::string& path) {
  SignalsHeld held;
  g_creating.fetch_add(1);
  if (g_ending.load()) {
    g_creating.fetch_sub(1);
    for (;;) ::pause();  // the handler in another thread ends the program
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  const int error = errno;
  g_creating.fetch_sub(1);
  errno = error;
  return fd;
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
  // A signal the program was started with ignored stays ignored, and one that has a handler
  // already (a sanitizer's, for faults) keeps it.
  const std::vector<int> numbers = EndingSignals();
  std::vector<int> taken;
  for (int number : numbers) {
    struct sigaction old {};
    if (::sigaction(number, nullptr, &old) != 0) continue;
    if (old.sa_handler == SIG_DFL || old.sa_handler == OnSignal) taken.push_back(number);
  }
  sigemptyset(&g_caught);
  for (int number : taken) sigaddset(&g_caught, number);
  g_caughtSet = true;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_mask = g_caught;
  action.sa_flags = SA_RESTART;
  for (int number : taken) ::sigaction(number, &action, nullptr);
  // Past a file-size limit (ulimit -f) a write fails with EFBIG, which the writer reports
  // as any failed write, instead of the program ending without a word.
  struct sigaction old {};
  if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace cli
