// Outputs that never cost the user a file: each is written to a temporary file of its own
// beside the target (made like mkstemp, hidden: ".NAME.XXXXXX"), flushed to the disk and
// only then renamed over the target. A failure, and any signal that ends the program (but
// SIGKILL), remove the temporary file; the target keeps its old contents. An existing target is replaced only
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

// A folder under a hidden temporary name beside `path` (".NAME.XXXXXX"), for files that are
// put in place together later. It goes, with the files in it, unless kept: on a failure and
// on the signals that remove the temporary files.
class TemporaryFolder {
 public:
  TemporaryFolder() = default;
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  // Makes the folder with the permissions a new folder gets; the error says "PATH: reason".
  bool Create(const std::string& path, std::string* error);
  const std::string& Path() const { return path_; }
  // The folder was renamed into place or emptied and removed: it is left alone from now on.
  void Keep();
  // Removes the folder and the files in it.
  void Remove();

 private:
  std::string path_;
  int slot_ = -1;
};

// Creates (or empties) the file `path` in a TemporaryFolder for writing and gives its
// descriptor (-1 with errno on failure). Made this way, no file can appear in the folder
// after a signal's handler has emptied it, whichever thread makes it.
int CreateFolderFile(const std::string& path);

// `size` bytes into `path` through an OutputFile: complete or not at all.
void WriteWholeFile(const std::string& path, const void* data, size_t size, bool replace);

// Installs a handler for every signal that ends the program (those not ignored and without a
// handler of their own) which removes the temporary files of every OutputFile not yet
// committed and every TemporaryFolder not kept, then ends the program as the signal would
// have; the handler stays for later signals, which wait while it works. A file-size limit
// (SIGXFSZ) makes the write fail instead of ending the program. Main calls it before
// anything else, the capture tool too.
void RemoveTemporaryFilesOnSignals();

}  // namespace cli
