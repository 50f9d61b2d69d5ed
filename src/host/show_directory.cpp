// Finding the folder that holds the show's pictures and song.
#include "host/show_directory.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "pc/host.h"

bool HoldsShowData(const std::string& dir) {
  const std::string saved = pc::ShowDirectory();
  pc::SetShowDirectory(dir);
  std::string path;
  const bool ok = pc::ResolveDosPath("GFX\\HINTER~2.PCX", &path) == 0 ||
                  pc::ResolveDosPath("KLUVENOR.AMD", &path) == 0;
  pc::SetShowDirectory(saved);
  return ok;
}

namespace {
std::string ProgramDirectory(const char* argv0) {
  char buffer[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  std::string path;
  if (n > 0) {
    path.assign(buffer, size_t(n));
  } else if (argv0 != nullptr) {
    path = argv0;
  }
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
}  // namespace

std::string FindShowDirectory(const char* argv0) {
  if (HoldsShowData(".")) return ".";
  const std::string programDir = ProgramDirectory(argv0);
  for (const std::string& candidate :
       {programDir + "/../data", programDir + "/../share/flameshow", std::string(FLAMESHOW_INSTALL_DATA_DIR)}) {
    if (HoldsShowData(candidate)) return candidate;
  }
  return ".";
}
