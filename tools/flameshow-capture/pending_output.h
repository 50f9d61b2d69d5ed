// Outputs written under a temporary name beside their final place and moved there only when
// the whole capture has succeeded, so a failure never leaves a half-written file behind.
#pragma once

#include <cstdio>

#include "cli/output_file.h"
#include <string>
#include <vector>

// Checks that `path` may become a folder of frames (the files take cli::CheckOutputPath): it
// may exist (then it must be a folder, and frame files already in it need `force`), else its
// folder must. On a problem returns false and says why.
bool CheckOutputFolder(const std::string& path, bool force, std::string* error);

// A file under a hidden temporary name in the folder of `path` (cli::OutputFile: unique,
// synced to the disk before it is renamed into place).
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the temporary file (opened for writing, with a large buffer when `stream`).
  bool Create(const std::string& path, bool stream, std::string* error);
  FILE* Stream() const { return file_.Stream(); }
  const std::string& TemporaryPath() const { return file_.TemporaryPath(); }
  const std::string& FinalPath() const { return file_.Path(); }
  // Flushes, syncs and closes the stream; false on a write error (said in `error`). A file
  // written by another program by its temporary name is synced.
  bool Close(std::string* error);
  // Closes and renames the file to its final name.
  bool Commit(std::string* error);
  // Removes the temporary file (also done when it goes unless committed).
  void Discard();

 private:
  cli::OutputFile file_;
};

// A folder of frame files under a hidden temporary name beside `path`.
class PendingFolder {
 public:
  PendingFolder() = default;
  ~PendingFolder();
  PendingFolder(const PendingFolder&) = delete;
  PendingFolder& operator=(const PendingFolder&) = delete;

  bool Create(const std::string& path, std::string* error);
  const std::string& TemporaryPath() const { return temporary_; }
  // Puts the frames in place: the temporary folder becomes `path`, or, when `path` exists,
  // its frame files are replaced by the new ones (other files there are left alone).
  bool Commit(std::string* error);
  void Discard();

 private:
  std::string final_;
  std::string temporary_;
  cli::TemporaryFolder folder_;  // removed on failures and signals until committed
  bool committed_ = false;
};

// True for the names frame files have: frame_ followed by digits and .png.
bool IsFrameFileName(const std::string& name);
