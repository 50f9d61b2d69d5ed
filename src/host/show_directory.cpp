// Finding the folder that holds the show's pictures and song.
#include "host/show_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <functional>
#include <string>

#include "pc/host.h"

namespace {

// Runs `test` with the show's directory set to `dir`, and puts the old one back.
bool InDirectory(const std::string& dir, const std::function<bool()>& test) {
  // The directory is state shared through pc, so the test must finish its path lookups before
  // returning; afterwards names resolve against the old directory again.
  const std::string saved = pc::ShowDirectory();
  pc::SetShowDirectory(dir);
  const bool result = test();
  pc::SetShowDirectory(saved);
  return result;
}

// Resolves against the directory set at the moment, hence the calls from inside InDirectory. stat
// follows symbolic links, so a link to a regular file passes, while a folder of that name does
// not.
bool Readable(std::string_view dosPath) {
  std::string path;
  if (pc::ResolveDosPath(dosPath, &path) != 0) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), R_OK) == 0;
}

std::string ProgramDirectory(const char* argv0) {
  char buffer[PATH_MAX];
  // readlink writes no terminating zero, so the path is built from the returned length; argv0
  // serves only when the link can't be read.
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

bool HoldsShowData(const std::string& dir) {
  return InDirectory(dir, [] {
    std::string path;
    return pc::ResolveDosPath("GFX\\HINTER~2.PCX", &path) == 0 || pc::ResolveDosPath("KLUVENOR.AMD", &path) == 0;
  });
}

bool HoldsAllShowFiles(const std::string& dir, const std::vector<std::string_view>& files) {
  return InDirectory(dir, [&] {
    // An empty list passes for any directory, which makes FindShowDirectory settle on its first
    // candidate.
    for (std::string_view file : files) {
      if (!Readable(file)) return false;
    }
    return true;
  });
}

std::string FindShowDirectory(const char* argv0, const std::vector<std::string_view>& files) {
  // Returned without looking for the files; a variable set to nothing counts as unset.
  if (const char* named = std::getenv("FLAMESHOW_DATA"); named != nullptr && *named != '\0') return named;
  const std::string programDir = ProgramDirectory(argv0);
  const std::string candidates[] = {".", programDir + "/../data", programDir + "/../share/flameshow",
                                    std::string(FLAMESHOW_INSTALL_DATA_DIR)};
  for (const std::string& candidate : candidates) {
    if (HoldsAllShowFiles(candidate, files)) return candidate;
  }
  // Reached only when no candidate is complete. Here a name that resolves is enough, even if the
  // file can't be read.
  for (const std::string& candidate : candidates) {
    if (InDirectory(candidate, [&] {
          std::string path;
          for (std::string_view file : files) {
            if (pc::ResolveDosPath(file, &path) == 0) return true;
          }
          return false;
        })) {
      return candidate;
    }
  }
  return ".";
}
