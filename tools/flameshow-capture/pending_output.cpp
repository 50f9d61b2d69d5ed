// Outputs under temporary names, moved into place when the capture has succeeded.
#include "pending_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

fs::path FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

// The hidden temporary name beside `path`, as a template for mkstemp/mkdtemp.
std::string TemporaryTemplate(const std::string& path) {
  fs::path p(path);
  while (!p.empty() && p.filename().empty()) p = p.parent_path();  // "out/" names "out"
  std::string name = ".";
  name += p.filename().string();
  name += ".capture-XXXXXX";
  return (FolderOf(p.string()) / name).string();
}

// The permissions a newly made file or folder would get under the umask. The mask can only
// be read by setting it, so that is done once, at the first output made (before any thread).
mode_t Permissions(mode_t wanted) {
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return wanted & ~mask;
}

bool HoldsFrameFiles(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (IsFrameFileName(entry.path().filename().string())) return true;
  }
  return false;
}

}  // namespace

bool IsFrameFileName(const std::string& name) {
  constexpr std::string_view kHead = "frame_", kTail = ".png";
  if (name.size() <= kHead.size() + kTail.size()) return false;
  if (name.compare(0, kHead.size(), kHead) != 0) return false;
  if (name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0) return false;
  for (size_t i = kHead.size(); i < name.size() - kTail.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

bool CheckOutputFile(const std::string& path, bool force, std::string* error) {
  std::error_code ec;
  const fs::path folder = FolderOf(path);
  if (!fs::is_directory(folder, ec)) {
    *error = "cannot write " + Quoted(path) + ": the folder " + Quoted(folder.string()) + " does not exist";
    return false;
  }
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status)) {
    if (fs::is_directory(status)) {
      *error = "cannot write " + Quoted(path) + ": it is a folder";
      return false;
    }
    if (!force) {
      *error = Quoted(path) + " exists already (--force replaces it)";
      return false;
    }
  }
  return true;
}

bool CheckOutputFolder(const std::string& path, bool force, std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      *error = "cannot write frames to " + Quoted(path) + ": it exists and is not a folder";
      return false;
    }
    if (!force && HoldsFrameFiles(path)) {
      *error = Quoted(path) + " holds frames already (--force replaces them)";
      return false;
    }
    return true;
  }
  fs::path p(path);
  while (!p.empty() && p.filename().empty()) p = p.parent_path();
  const fs::path folder = FolderOf(p.string());
  if (!fs::is_directory(folder, ec)) {
    *error = "cannot write frames to " + Quoted(path) + ": the folder " + Quoted(folder.string()) +
             " does not exist";
    return false;
  }
  return true;
}

// ---- PendingFile ------------------------------------------------------------------------

PendingFile::~PendingFile() {
  if (!committed_) Discard();
}

bool PendingFile::Create(const std::string& path, bool stream, std::string* error) {
  final_ = path;
  std::string name = TemporaryTemplate(path);
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  temporary_ = name;
  ::fchmod(fd, Permissions(0666));
  file_ = ::fdopen(fd, "wb");
  if (file_ == nullptr) {
    *error = "cannot write " + Quoted(path) + ": " + std::strerror(errno);
    ::close(fd);
    Discard();
    return false;
  }
  if (stream) {
    buffer_.resize(1 << 20);
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  }
  return true;
}

bool PendingFile::Close(std::string* error) {
  if (file_ == nullptr) return true;
  const bool failed = std::ferror(file_) != 0;
  const int savedErrno = errno;
  const bool closeFailed = std::fclose(file_) != 0;
  file_ = nullptr;
  if (failed || closeFailed) {
    *error = "writing " + Quoted(final_) + " failed: " + std::strerror(failed ? savedErrno : errno);
    return false;
  }
  return true;
}

bool PendingFile::Commit(std::string* error) {
  if (!Close(error)) return false;
  if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
    *error = "cannot put " + Quoted(final_) + " in place: " + std::strerror(errno);
    return false;
  }
  committed_ = true;
  return true;
}

void PendingFile::Discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

// ---- PendingFolder ----------------------------------------------------------------------

PendingFolder::~PendingFolder() {
  if (!committed_) Discard();
}

bool PendingFolder::Create(const std::string& path, std::string* error) {
  final_ = path;
  std::string name = TemporaryTemplate(path);
  if (::mkdtemp(name.data()) == nullptr) {
    *error = "cannot write frames to " + Quoted(path) + ": " + std::strerror(errno);
    return false;
  }
  temporary_ = name;
  ::chmod(temporary_.c_str(), Permissions(0777));
  return true;
}

bool PendingFolder::Commit(std::string* error) {
  std::error_code ec;
  if (!fs::exists(final_, ec)) {
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
      *error = "cannot put " + Quoted(final_) + " in place: " + std::strerror(errno);
      return false;
    }
    committed_ = true;
    return true;
  }
  // The folder is there already: move the new frames in one by one, then remove frames of
  // an earlier, longer capture that would otherwise look like part of this one.
  std::set<std::string> added;
  for (const auto& entry : fs::directory_iterator(temporary_, ec)) {
    const std::string name = entry.path().filename().string();
    const fs::path target = fs::path(final_) / name;
    if (std::rename(entry.path().c_str(), target.c_str()) != 0) {
      *error = "cannot put " + Quoted(target.string()) + " in place: " + std::strerror(errno);
      return false;
    }
    added.insert(name);
  }
  if (ec) {
    *error = "cannot read " + Quoted(temporary_) + ": " + ec.message();
    return false;
  }
  for (const auto& entry : fs::directory_iterator(final_, ec)) {
    const std::string name = entry.path().filename().string();
    if (IsFrameFileName(name) && added.count(name) == 0) fs::remove(entry.path(), ec);
  }
  fs::remove(temporary_, ec);
  committed_ = true;
  return true;
}

void PendingFolder::Discard() {
  if (temporary_.empty()) return;
  std::error_code ec;
  fs::remove_all(temporary_, ec);
  temporary_.clear();
}
