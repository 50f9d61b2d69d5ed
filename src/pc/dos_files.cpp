// DOS file services over the show's directory: open by DOS path, read, seek, size, close.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "pc/machine_state.h"

namespace pc {
namespace {

// Kept non-empty by SetShowDirectory: FindEntry puts "/" after it, so an empty string would turn
// "A" into "/A" at the host's root.
std::string g_showDirectory = ".";
// Owns the descriptors: DosOpen adds one, DosClose closes and erases it. Handles count up and are
// not reused after a close, so a stale one gives kInvalidHandle instead of reaching another file.
std::map<FileHandle, int> g_files;  // DOS handle -> host descriptor
FileHandle g_nextHandle = 5;        // 0..4 belong to the standard devices on DOS

// Folds only ASCII A-Z, whatever the locale; other bytes must match exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : char(c); };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Finds `name` in `directory`, exactly or else ignoring case.
bool FindEntry(const std::string& directory, std::string_view name, std::string* found) {
  std::string exact = directory + "/" + std::string(name);
  struct stat st;
  // The exact name wins when names differing only in case exist; otherwise the first match in
  // directory order is taken. stat follows links, so a dangling link fails here but is still found
  // by name in the scan below.
  if (::stat(exact.c_str(), &st) == 0) {
    *found = exact;
    return true;
  }
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return false;
  bool ok = false;
  while (dirent* entry = ::readdir(dir)) {
    if (EqualsIgnoringCase(entry->d_name, name)) {
      *found = directory + "/" + entry->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(dir);
  return ok;
}

// Codes without a case here, such as ELOOP, come out as kReadError.
int IoErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR: return kAccessDenied;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    default: return kReadError;
  }
}

}  // namespace

void SetShowDirectory(const std::string& path) { g_showDirectory = path.empty() ? "." : path; }
const std::string& ShowDirectory() { return g_showDirectory; }

// Walks the path one folder at a time, since each part may differ in case on disk. `hostPath` is
// written only on success.
int ResolveDosPath(std::string_view dosPath, std::string* hostPath) {
  if (dosPath.empty()) return kFileNotFound;
  // Drive letters and absolute paths would leave the show's directory.
  if (dosPath.size() >= 2 && dosPath[1] == ':') return kPathNotFound;
  if (dosPath[0] == '\\' || dosPath[0] == '/') return kPathNotFound;
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Runs one step past the last character so that the end closes a part too: "GFX\A" gives "GFX"
  // at i = 3 and "A" at i = 5. A trailing separator leaves an empty last part, refused below.
  for (size_t i = 0; i <= dosPath.size(); ++i) {
    if (i == dosPath.size() || dosPath[i] == '\\' || dosPath[i] == '/') {
      parts.push_back(dosPath.substr(start, i - start));
      start = i + 1;
    }
  }
  std::string current = g_showDirectory;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    // ".." could climb out of the show's directory, and a NUL would cut the name short in c_str().
    if (part.empty() || part == "." || part == ".." || part.find('\0') != std::string_view::npos) {
      return last ? kFileNotFound : kPathNotFound;
    }
    std::string next;
    if (!FindEntry(current, part, &next)) return last ? kFileNotFound : kPathNotFound;
    if (!last) {
      struct stat st;
      if (::stat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kPathNotFound;
    }
    current = next;
  }
  *hostPath = current;
  return 0;
}

int DosOpen(std::string_view dosPath, FileHandle* handle) {
  std::string path;
  if (int err = ResolveDosPath(dosPath, &path)) return err;
  // Without O_NONBLOCK, opening a named pipe would wait for a writer forever; such a file is
  // refused below like a directory.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return IoErrorFromErrno(errno);
  struct stat st;
  // Checks the descriptor, not the path, so the answer holds for the very file that was opened.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;  // DOS cannot open a directory as a file
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  *handle = g_nextHandle++;
  g_files[*handle] = fd;
  return 0;
}

int DosRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* bytesRead) {
  *bytesRead = 0;
  auto it = g_files.find(handle);
  if (it == g_files.end()) return kInvalidHandle;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t done = 0;
  // One read may deliver less than asked, so it repeats until `count` or the end of the file. A
  // short file is no error: 150 bytes asked of 100 give result 0 and *bytesRead 100. After a
  // failure *bytesRead stays 0, even if part of the buffer was filled.
  while (done < count) {
    const ssize_t n = ::read(it->second, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return kReadError;
    }
    if (n == 0) break;
    done += uint32_t(n);
  }
  *bytesRead = done;
  return 0;
}

int DosSeek(FileHandle handle, uint32_t offset) {
  auto it = g_files.find(handle);
  if (it == g_files.end()) return kInvalidHandle;
  if (::lseek(it->second, off_t(offset), SEEK_SET) < 0) return kSeekError;
  return 0;
}

// Sizes beyond 32 bits are capped, as a plain cast would report a file of 4 GiB as 0.
int DosFileSize(FileHandle handle, uint32_t* size) {
  auto it = g_files.find(handle);
  if (it == g_files.end()) return kInvalidHandle;
  struct stat st;
  if (::fstat(it->second, &st) != 0) return kReadError;
  *size = st.st_size > 0xFFFFFFFF ? 0xFFFFFFFFu : uint32_t(st.st_size);
  return 0;
}

int DosClose(FileHandle handle) {
  auto it = g_files.find(handle);
  if (it == g_files.end()) return kInvalidHandle;
  ::close(it->second);
  g_files.erase(it);
  return 0;
}

std::string DosFolderName() {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::absolute(g_showDirectory, ec);
  if (ec) return g_showDirectory;
  // Normalising "/data/show/." leaves "/data/show/"; the loop drops the slash but keeps a lone
  // "/".
  std::string name = folder.lexically_normal().string();
  while (name.size() > 1 && name.back() == '/') name.pop_back();
  return name;
}

// Looks at the disk again after the failure, from the outermost folder inwards, so the first
// obstacle is the one named. `error` counts only once these checks find nothing.
std::string DescribeOpenError(std::string_view dosPath, int error) {
  std::string hostPath;
  const int resolved = ResolveDosPath(dosPath, &hostPath);
  if (resolved != 0) {
    // The folder of the show's files itself (FLAMESHOW_DATA may name anything).
    struct stat folder;
    if (::stat(g_showDirectory.c_str(), &folder) != 0) {
      return std::string("not found (the folder ") + (errno == ENOENT ? "does not exist" : std::strerror(errno)) +
             ")";
    }
    if (!S_ISDIR(folder.st_mode)) return "not found (that is not a folder)";
    // Name the folder on the way that is missing or is no folder.
    const size_t slash = dosPath.find_last_of("\\/");
    if (slash != std::string_view::npos && slash > 0) {
      const std::string_view folder = dosPath.substr(0, slash);
      std::string folderPath;
      if (ResolveDosPath(folder, &folderPath) != 0) return "not found (no folder " + std::string(folder) + ")";
      struct stat st;
      // ResolveDosPath does not check that the last part is a folder, so a plain file named like
      // one gets this far.
      if (::stat(folderPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return "not found (" + std::string(folder) + " is not a folder)";
      }
      // Listing names needs read permission, reaching the entries needs search permission.
      if (::access(folderPath.c_str(), R_OK | X_OK) != 0) {
        return "not found (the folder " + std::string(folder) + " cannot be read: " + std::strerror(errno) + ")";
      }
    }
    return "not found";
  }
  struct stat st;
  if (::stat(hostPath.c_str(), &st) != 0) {
    if (errno == ELOOP) return "not found (a loop of links)";
    // lstat looks at the link itself, which exists although its target does not.
    if (::lstat(hostPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return "not found (a link to nothing)";
    return "not found";
  }
  if (S_ISDIR(st.st_mode)) return "a folder, not a file";
  if (!S_ISREG(st.st_mode)) return "not a plain file";
  if (::access(hostPath.c_str(), R_OK) != 0) return "not readable (" + std::string(std::strerror(errno)) + ")";
  if (error == kTooManyOpenFiles) return "cannot be opened (too many open files)";
  return "cannot be opened (DOS error " + std::to_string(error) + ")";
}

}  // namespace pc
