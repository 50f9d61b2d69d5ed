// Shared pieces of the fuzz targets: a private folder for the input file, program stops
// turned into exceptions, and a loud stop for a broken promise.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc/host.h"

namespace fuzz {

// Thrown by the halt handler, so that a program stop ends one input instead of the process.
struct Halted {
  int code;
};

inline void CatchProgramStops() {
  pc::SetHaltHandler([](int code) { throw Halted{code}; });
}

// A folder of this process's own (several fuzzing jobs may run at once), in memory if the
// machine has /dev/shm. libFuzzer ends without running exit handlers, so each process
// removes the folders of processes that are gone.
inline const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    namespace fs = std::filesystem;
    const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    const std::string prefix = "flameshow-fuzz-";
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(base, ec)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0) continue;
      const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
      if (pid > 0 && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH) fs::remove_all(entry.path(), ec);
    }
    const fs::path dir = base / (prefix + std::to_string(::getpid()));
    fs::create_directories(dir);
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
