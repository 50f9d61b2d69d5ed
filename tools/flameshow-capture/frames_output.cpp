// PNG frames into a folder that is put in place at the end.
#include "frames_output.h"

#include <cerrno>
#include <filesystem>
#include <set>
#include <system_error>

#include "cli/command_line.h"
#include "png_frames.h"

namespace fs = std::filesystem;

namespace {

// Writes each frame as a PNG file into a temporary folder and moves the result to the final path.
// FramesOutput creates that folder and a FramePool whose workers do the encoding, while Frame only
// queues. Finish waits for the workers and throws their first failure, so Commit must come after
// it, when no file is still being written. IsFrameFileName decides which files in an existing
// folder count as frames, both for the check beforehand and for the clean-up in Commit.
std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// The path without a trailing "/": "out/" names "out".
fs::path Named(const std::string& path) {
  // The parent of "out/" is "out" itself, so without the loop CheckOutputFolder would ask for the
  // very folder that is yet to be made.
  fs::path p(path);
  while (!p.empty() && p.filename().empty()) p = p.parent_path();
  return p;
}

fs::path FolderOf(const fs::path& path) {
  const fs::path parent = path.parent_path();
  // A bare name such as "out" has no parent and lies in the current folder.
  return parent.empty() ? fs::path(".") : parent;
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
  // Head and tail take 10 characters, so "frame_.png" without a digit is refused and "frame_7.png"
  // passes.
  if (name.size() <= kHead.size() + kTail.size()) return false;
  if (name.compare(0, kHead.size(), kHead) != 0) return false;
  if (name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0) return false;
  for (size_t i = kHead.size(); i < name.size() - kTail.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
  }
  return true;
}

void CheckOutputFolder(const std::string& path, bool force) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) cli::Usage(path + ": " + cli::ErrnoText(ENOTDIR) + " (frames go into a folder)");
    if (!force && HoldsFrameFiles(path)) cli::Usage(path + ": holds frames already (--force replaces them)");
    return;
  }
  const fs::path folder = FolderOf(Named(path));
  if (!fs::is_directory(folder, ec)) {
    cli::Usage(path + ": " + cli::ErrnoText(ENOENT) + " (the folder " + Quoted(folder.string()) + " does not exist)");
  }
}

FramesOutput::FramesOutput(const std::string& folder) : final_(folder) {
  std::string why;
  if (!folder_.Create(folder, &why)) throw cli::Failure{why};
  // Copied for the workers: files go to the temporary folder, but messages name the final one, the
  // path the user gave.
  const std::string shownAs = final_, writtenTo = folder_.Path();
  pool_ = std::make_unique<FramePool>(
      [shownAs, writtenTo](const uint8_t* screen, const uint8_t* dac, uint64_t index) {
        const std::string name = FrameFileName(index);
        const std::string why = WriteFramePng(writtenTo + "/" + name, screen, dac);
        return why.empty() ? why : (fs::path(shownAs) / name).string() + ": " + why;
      },
      PngEncoderThreads());
}

void FramesOutput::Frame(const uint8_t* screen, const uint8_t* dac, uint64_t index, int32_t) {
  // Push returns false after a failure, and Finish then throws it.
  if (!pool_->Push(screen, dac, index)) Finish();
}

void FramesOutput::Finish() { pool_->Finish(); }

void FramesOutput::Commit() {
  std::error_code ec;
  const std::string temporary = folder_.Path();
  if (!fs::exists(final_, ec)) {
    if (std::rename(temporary.c_str(), final_.c_str()) != 0) cli::FailWithErrno(final_, errno);
    // The renamed folder is now the result and must not be removed along with folder_.
    folder_.Keep();
    return;
  }
  // The folder is there already: move the new frames in one by one, then remove frames of
  // an earlier, longer capture that would otherwise look like part of this one.
  std::set<std::string> added;
  for (const auto& entry : fs::directory_iterator(temporary, ec)) {
    const std::string name = entry.path().filename().string();
    const fs::path target = fs::path(final_) / name;
    if (std::rename(entry.path().c_str(), target.c_str()) != 0) cli::FailWithErrno(target.string(), errno);
    added.insert(name);
  }
  if (ec) cli::Fail(final_, ec.message());
  for (const auto& entry : fs::directory_iterator(final_, ec)) {
    const std::string name = entry.path().filename().string();
    // When 6 frames follow an earlier 10, 00000 to 00005 were replaced above and 00006 to 00009 go
    // here.
    if (IsFrameFileName(name) && added.count(name) == 0) fs::remove(entry.path(), ec);
  }
  folder_.Remove();
}
