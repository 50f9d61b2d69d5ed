// Shared pieces of the fuzz targets: a private folder for the input file, program stops
// turned into exceptions, and a loud stop for a broken promise.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/pc.h"

namespace fuzz {

// Thrown by the halt handler, so that a program stop ends one input instead of the process.
struct Halted {
  int code;
};

inline void CatchProgramStops() {
  pc::SetHaltHandler([](int code) { throw Halted{code}; });
}

// A folder of this process's own (several fuzzing jobs may run at once), in memory if the
// machine has /dev/shm, removed again when the process ends.
inline const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    std::filesystem::path base = std::filesystem::exists("/dev/shm") ? std::filesystem::path("/dev/shm")
                                                                     : std::filesystem::temp_directory_path();
    std::filesystem::path dir = base / ("flameshow-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::atexit([] { std::filesystem::remove_all(WorkFolder()); });
    return dir;
  }();
  return folder;
}

inline void WriteInput(const std::filesystem::path& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  if (!out) {
    std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
    std::abort();
  }
}

// A promise of the code under test did not hold: a finding, with the reason.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz: %s\n", what);
  std::abort();
}

}  // namespace fuzz
