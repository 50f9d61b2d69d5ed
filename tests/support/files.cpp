// Files read back whole: they are small, or the test holds them in memory anyway.
#include "support/files.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

namespace testsupport {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int16_t> WavSamples(const std::filesystem::path& path) {
  const std::string bytes = ReadAll(path);
  // RIFF chunks follow the 12-byte file header; a chunk of odd size is padded to even.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at + 4, 4);
    if (bytes.compare(at, 4, "data") == 0) {
      std::vector<int16_t> samples(std::min<size_t>(size, bytes.size() - at - 8) / 2);
      if (!samples.empty()) std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
      return samples;
    }
    at += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace testsupport
