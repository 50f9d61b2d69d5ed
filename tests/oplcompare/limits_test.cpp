// oplcompare against inputs that would make it read, unpack or render without end: each one
// is refused at once with one message naming the file, exit code 1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>

#include "support/process.h"

namespace {

namespace fs = std::filesystem;

struct HostileInput {
  const char* name;
  // Makes the log (and what lies next to it) in `dir`; gives the argument for oplcompare.
  std::function<std::string(const fs::path& dir)> make;
  const char* message;  // part of the expected message
};
void PrintTo(const HostileInput& c, std::ostream* os) { *os << c.name; }

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// A gzip stream of `bytes` zero bytes, made a megabyte at a time.
std::string GzipOfZeros(size_t bytes) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  const std::string block(1 << 20, '\0');
  std::string out;
  char chunk[1 << 16];
  for (size_t left = bytes; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0 && left > 0) {
      const size_t n = std::min(left, block.size());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(block.data()));
      z.avail_in = static_cast<uInt>(n);
      left -= n;
    }
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
      out.append(chunk, sizeof chunk - z.avail_out);
    } while (z.avail_out == 0);
    if (left == 0 && z.avail_in == 0) break;
  }
  deflateEnd(&z);
  return out;
}

const HostileInput kHostileInputs[] = {
    {"SparseLogOfTwoGigabytes",
     [](const fs::path& dir) {
       const fs::path log = dir / "sparse.log";
       WriteText(log, "");
       fs::resize_file(log, uint64_t(2) << 30);
       return log.string();
     },
     "File too large"},
    {"LogOfADay",
     [](const fs::path& dir) {
       const fs::path log = dir / "day.log";
       WriteText(log, "w 20 01\ns 4294967295\ns 4294967295\n");
       return log.string();
     },
     "more than an hour"},
    // 250 KB that unpack to 256 MB, beside a log of 4 s.
    {"RecordingThatUnpacksTenThousandTimesLarger",
     [](const fs::path& dir) {
       WriteText(dir / "bomb.log", "w 20 01\ns 200000\n");
       std::ofstream(dir / "bomb.rec", std::ios::binary) << GzipOfZeros(size_t(256) << 20);
       return (dir / "bomb.log").string();
     },
     "unpacks to more than"},
    {"PipeNamedLikeALogInAFolder",
     [](const fs::path& dir) {
       const fs::path folder = dir / "folder";
       fs::create_directories(folder);
       ::mkfifo((folder / "x.log").c_str(), 0600);
       return folder.string();
     },
     "a pipe"},
};

// A tenth of the memory the unbounded reads took, so that reading, unpacking or rendering
// such an input whole fails fast; not under AddressSanitizer, whose shadow memory needs the
// address space.
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kMemoryCap = "";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr const char* kMemoryCap = "";
#else
constexpr const char* kMemoryCap = "ulimit -v 1000000; ";
#endif
#else
constexpr const char* kMemoryCap = "ulimit -v 1000000; ";
#endif

class OplcompareLimits : public testing::TestWithParam<HostileInput> {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("oplcompare-limits-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(OplcompareLimits, RefusesAtOnce) {
  const std::string input = GetParam().make(dir_);
  testsupport::ProgramOptions options;
  options.timeLimitSeconds = 60;
  const testsupport::ProgramRun run = testsupport::RunShell(
      std::string(kMemoryCap) + "exec '" FLAMESHOW_BINARY_DIR "/bin/oplcompare' '" + input + "'", options);
  EXPECT_EQ(run.exitCode, 1) << run.err;
  EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Inputs, OplcompareLimits, testing::ValuesIn(kHostileInputs),
                         [](const testing::TestParamInfo<HostileInput>& info) { return info.param.name; });

}  // namespace
