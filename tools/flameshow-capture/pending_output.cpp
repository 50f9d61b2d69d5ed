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

#include "cli/command_line.h"
#include "cli/output_file.h"

namespace fs = std::filesystem;

namespace {

// Keeps results under temporary names until they are complete. PendingFile passes its calls on to
// a cli::OutputFile; PendingFolder has a temporary folder, which Commit renames to the final path
// or empties into a folder already there. CheckOutputFolder tests the path beforehand, and
// IsFrameFileName tells it and Commit which files are frames. Failures come back as false with the
// reason in `error`. A PendingFolder that goes without a successful Commit discards its files.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

fs::path FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

bool HoldsFrameFiles(const fs::path& folder) {
  std::error_code ec;
  // A folder that cannot be opened sets ec and yields no entries, so the answer is then false.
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
  // Only the part between head and tail is checked: in "frame_00012.png" the characters at 6 to
  // 10.
  for (size_t i = kHead.size(); i < name.size() - kTail.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

bool CheckOutputFolder(const std::string& path, bool force, std::string* error) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) {
      *error = path + ": " + cli::ErrnoText(ENOTDIR) + " (frames go into a folder)";
      return false;
    }
    if (!force && HoldsFrameFiles(path)) {
      *error = path + ": holds frames already (--force replaces them)";
      return false;
    }
    return true;
  }
  // A trailing "/" is dropped first: "runs/out/" becomes "runs/out", so that the folder looked for
  // is "runs" and not the one yet to be made.
  fs::path p(path);
  while (!p.empty() && p.filename().empty()) p = p.parent_path();
  const fs::path folder = FolderOf(p.string());
  if (!fs::is_directory(folder, ec)) {
    *error = path + ": " + cli::ErrnoText(ENOENT) + " (the folder " + Quoted(folder.string()) + " does not exist)";
    return false;
  }
  return true;
}

// ---- PendingFile ------------------------------------------------------------------------

bool PendingFile::Create(const std::string& path, bool stream, std::string* error) {
  // The paths were checked before the capture started; what is there at the end is replaced.
  if (!file_.Open(path, true, error)) return false;
  // A buffer of 1 MiB, so that many small writes reach the file as a few large ones.
  if (stream) file_.SetBuffer(1 << 20);
  return true;
}

bool PendingFile::Close(std::string* error) { return file_.Close(error); }

bool PendingFile::Commit(std::string* error) { return file_.Commit(error); }

void PendingFile::Discard() { file_.Discard(); }

// ---- PendingFolder ----------------------------------------------------------------------

PendingFolder::~PendingFolder() {
  // Commit sets committed_ only on success, so a failed one still ends in removal.
  if (!committed_) Discard();
}

bool PendingFolder::Create(const std::string& path, std::string* error) {
  final_ = path;
  if (!folder_.Create(path, error)) return false;
  temporary_ = folder_.Path();
  return true;
}

bool PendingFolder::Commit(std::string* error) {
  std::error_code ec;
  if (!fs::exists(final_, ec)) {
    if (std::rename(temporary_.c_str(), final_.c_str()) != 0) {
      *error = final_ + ": " + std::strerror(errno);
      return false;
    }
    // The folder has its final name now, so folder_ must let go of it.
    folder_.Keep();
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
      *error = target.string() + ": " + std::strerror(errno);
      return false;
    }
    // Remembered so that the loop over final_ spares the frames just moved in.
    added.insert(name);
  }
  if (ec) {
    *error = temporary_ + ": " + ec.message();
    return false;
  }
  for (const auto& entry : fs::directory_iterator(final_, ec)) {
    const std::string name = entry.path().filename().string();
    if (IsFrameFileName(name) && added.count(name) == 0) fs::remove(entry.path(), ec);
  }
  // The frames have been moved out by now, so this removes an emptied folder.
  folder_.Remove();
  committed_ = true;
  return true;
}

void PendingFolder::Discard() {
  folder_.Remove();
  temporary_.clear();
}
