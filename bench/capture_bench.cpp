// Wall time of flameshow-capture for the whole show: to y4m at scale 1 plus WAV, and to PNG
// frames. Each is run a few times as its own process; the best and the median are printed, and
// how many times faster than the show plays that median is.
// Usage: bench_capture [runs]   (the show's data: the build's data folder, else made-up pictures)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "flameshow-capture/show_folder.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

double RunSeconds(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {FLAMESHOW_CAPTURE_EXE};
  argv.insert(argv.end(), args.begin(), args.end());
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = testsupport::StartProgram(argv, {});
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_capture: flameshow-capture failed\n");
    std::exit(1);
  }
  return seconds;
}

uintmax_t Bytes(const fs::path& path) {
  if (fs::is_regular_file(path)) return fs::file_size(path);
  uintmax_t total = 0;
  for (const auto& entry : fs::directory_iterator(path)) total += entry.file_size();
  return total;
}

// The length of a 16-bit mono WAV file's sound in seconds, 0 if it is none.
double WavSeconds(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  unsigned char header[44] = {};
  const bool ok = std::fread(header, 1, sizeof header, file) == sizeof header;
  std::fclose(file);
  const uint32_t rate = header[24] | header[25] << 8 | header[26] << 16 | uint32_t(header[27]) << 24;
  if (!ok || rate == 0) return 0;
  return double(fs::file_size(path) - 44) / 2.0 / rate;
}

// `showSeconds` is the show's length as a WAV output of this or an earlier measure gave it.
void Measure(const char* what, const std::vector<std::string>& outputs, const std::vector<std::string>& extra,
             int runs, const std::string& show, double* showSeconds) {
  std::vector<double> times;
  uintmax_t bytes = 0;
  for (int i = 0; i < runs; ++i) {
    for (const std::string& o : outputs) fs::remove_all(o);
    std::vector<std::string> args = {"--data", show, "--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    times.push_back(RunSeconds(args));
    bytes = 0;
    for (const std::string& o : outputs) {
      bytes += Bytes(o);
      if (o.size() > 4 && o.substr(o.size() - 4) == ".wav") *showSeconds = WavSeconds(o);
    }
  }
  for (const std::string& o : outputs) fs::remove_all(o);
  std::sort(times.begin(), times.end());
  const double median = times[times.size() / 2];
  std::printf("%-28s best %6.3f s  median %6.3f s", what, times.front(), median);
  if (*showSeconds > 0) std::printf(" = %5.1f x real time", *showSeconds / median);
  std::printf("  (%d runs, %.1f MB written)\n", runs, double(bytes) / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::string show = capturetest::ShowFolder();
  const bool real = show == FLAMESHOW_DATA_DIR;
  std::printf("whole show from %s (%s)\n", show.c_str(), real ? "the built data" : "made-up pictures, no song");
  const fs::path out = fs::temp_directory_path() / ("flameshow-bench-capture-" + std::to_string(::getpid()));
  fs::create_directories(out);
  const std::string y4m = (out / "show.y4m").string(), wav = (out / "show.wav").string();
  const std::string frames = (out / "frames").string();
  double showSeconds = 0;
  Measure("y4m scale 1 + WAV 48000", {y4m, wav}, {"--video", y4m, "--audio", wav}, runs, show, &showSeconds);
  Measure("y4m scale 1 + WAV native", {y4m, wav}, {"--video", y4m, "--audio", wav, "--rate", "native"}, runs, show,
          &showSeconds);
  Measure("PNG frames", {frames}, {"--frames", frames}, runs, show, &showSeconds);
  fs::remove_all(out);
  return 0;
}
