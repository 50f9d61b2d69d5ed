// Outputs that never cost the user a file: each is written to a temporary file of its own
// beside the target (made like mkstemp, hidden: ".NAME.XXXXXX"), flushed to the disk and
// only then renamed over the target. A failure, and INT, TERM, HUP or PIPE, remove the
// temporary file; the target keeps its old contents. An existing target is replaced only
// when the user said so (--force), and never one that is also an input.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace cli {

// Checks before any work that `path` may be written: its folder exists; it is not a folder
// or a device; if it exists, `replace` is given and it is none of `inputs` (compared by
// device and inode, so other names and links of an input count as the input). Throws a
// UsageError that says what is wrong.
void CheckOutputPath(const std::string& path, bool replace, const std::vector<std::string>& inputs = {});

// Throws a UsageError when two of `paths` name the same place (empty ones are left out).
void CheckDistinctOutputs(const std::vector<std::string>& paths);

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();  // discards the file unless it was committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Makes the temporary file beside `path` (beside the file a symbolic link points to) with
  // the permissions a new file gets, or those of the file it replaces. The errors say
  // "PATH: reason".
  bool Open(const std::string& path, bool replace, std::string* error);
  void Open(const std::string& path, bool replace);  // throws Failure
  // A larger stream buffer for long streams of small writes.
  void SetBuffer(size_t bytes);

  std::FILE* Stream() const { return file_; }
  const std::string& Path() const { return path_; }
  const std::string& TemporaryPath() const { return temporary_; }

  void Write(const void* data, size_t size);  // throws Failure "PATH: reason"

  // Flushes the stream, syncs the file to the disk and closes it. When the stream was
  // closed before (another program may have written the file by its name since), the file
  // is synced again.
  bool Close(std::string* error);
  // Close, then the rename into place (without `replace`, only while nothing has appeared
  // at the target in the meantime), then a sync of the folder.
  bool Commit(std::string* error);
  void Commit();  // throws Failure
  // Removes the temporary file.
  void Discard();

 private:
  std::string path_;       // as the user gave it, for messages
  std::string place_;      // where the file goes (a link's target)
  std::string temporary_;
  std::FILE* file_ = nullptr;
  std::vector<char> buffer_;
  int slot_ = -1;
  int writeError_ = 0;
  bool replace_ = false;
  bool committed_ = false;
};

// `size` bytes into `path` through an OutputFile: complete or not at all.
void WriteWholeFile(const std::string& path, const void* data, size_t size, bool replace);

// Installs handlers for INT, TERM, HUP and PIPE (those not ignored) that remove the
// temporary files of every OutputFile not yet committed, then end the program as the signal
// would have. Main calls it.
void RemoveTemporaryFilesOnSignals();

}  // namespace cli
