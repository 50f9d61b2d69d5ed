// Reading back what a test or the program it runs wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A file's bytes; "" if it cannot be read.
std::string ReadAll(const std::filesystem::path& path);

// The 16-bit samples of a WAV file's "data" chunk; empty if it has none.
std::vector<int16_t> WavSamples(const std::filesystem::path& path);

}  // namespace testsupport
