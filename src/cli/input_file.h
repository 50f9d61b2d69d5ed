// Input files as the tools take them: a regular file (not a folder, a device or a pipe) no
// larger than the most the tool can sensibly read, read whole. Every problem is thrown as a
// cli::Failure "FILE: reason".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct InputLimit {
  uint64_t maxBytes;
  std::string_view what;  // what the file should be, for the message: "a module"
};

// Checks that `path` names a regular file of at most limit.maxBytes bytes (for inputs that
// other code opens by name); gives its size.
uint64_t CheckInputFile(const std::string& path, const InputLimit& limit);

// Opens `path` for a reader that takes a stream, with the same checks made on the open file
// (so that nothing can be put in its place between the check and the open, and a pipe does
// not block the open). The stream is read from its start and closed by the caller.
std::FILE* OpenInputStream(const std::string& path, const InputLimit& limit);

// Reads the whole file after the same checks; a file that grows past the limit while it is
// read is refused as well.
std::vector<uint8_t> ReadInputFile(const std::string& path, const InputLimit& limit);
std::string ReadInputText(const std::string& path, const InputLimit& limit);

}  // namespace cli
