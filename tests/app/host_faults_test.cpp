// The show and its capture tool over a broken host: picture files that cannot be opened,
// no display, a song that does not load (the show goes on without music and says why). Each case runs the real program on a copy of the
// built data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kTimeLimitSeconds = 30;  // a case that should stop at start-up must not hang

using testsupport::Environment;
using testsupport::ProgramRun;
using testsupport::WavSamples;

// Runs `argv` in `folder`. As root, `asNobody` drops the child to the unprivileged user, so
// that file permissions apply to it.
ProgramRun RunProgramIn(const std::vector<std::string>& argv, const fs::path& folder, const Environment& env,
                        bool asNobody = false) {
  testsupport::ProgramOptions options;
  options.folder = folder;
  options.environment = env;
  options.asNobody = asNobody;
  options.timeLimitSeconds = kTimeLimitSeconds;
  return testsupport::RunProgram(argv, options);
}

// Both drivers named explicitly, which the show accepts as a display and a sound device
// that need no hardware.
const Environment kHeadless = {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}};

class HostFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path data(FLAMESHOW_DATA_DIR);
    if (!fs::exists(data / "GFX" / "HINTER~2.PCX") || !fs::exists(data / "KLUVENOR.AMD")) {
      GTEST_SKIP() << "the show's data is not built in " << data;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = fs::temp_directory_path() / ("flameshow-hardening-" + std::to_string(::getpid()) + "-" + info->name());
    RemoveAll();
    folder_ = root_ / "show";
    fs::create_directories(root_);
    fs::copy(data, folder_, fs::copy_options::recursive);
    // The unprivileged user must reach the copy.
    fs::permissions(root_, fs::perms::all, fs::perm_options::add);
  }
  void TearDown() override { RemoveAll(); }

  void RemoveAll() {
    if (root_.empty()) return;
    std::error_code ec;
    // Permissions a case took away must come back before the copy can go.
    for (auto it = fs::recursive_directory_iterator(root_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(root_, ec);
  }

  fs::path root_;
  fs::path folder_;
};

// ---- picture files that cannot be opened -------------------------------------------------

struct PictureFault {
  const char* what;
  std::function<void(const fs::path& folder)> make;
  bool asNobody;       // permissions only hold for an unprivileged user
  const char* error;   // the line on standard error; {dir} stands for the folder
};

// A folder named by FLAMESHOW_DATA is taken as it is, so its faults are reported (a broken
// folder found on its own would be passed over for the next one).
TEST_F(HostFaultTest, PictureFaultsSayWhatFailedAndExitWith1) {
  const std::vector<PictureFault> faults = {
      {"a picture replaced by a directory",
       [](const fs::path& f) {
         fs::remove(f / "GFX" / "CURRY3.PCX");
         fs::create_directory(f / "GFX" / "CURRY3.PCX");
       },
       false, "flameshow: GFX\\CURRY3.PCX: a folder, not a file (in {dir})"},
      {"the background replaced by a directory",
       [](const fs::path& f) {
         fs::remove(f / "GFX" / "HINTER~2.PCX");
         fs::create_directory(f / "GFX" / "HINTER~2.PCX");
       },
       false, "flameshow: GFX\\HINTER~2.PCX: a folder, not a file (in {dir})"},
      {"the last picture a link to nowhere",
       [](const fs::path& f) {
         fs::remove(f / "GFX" / "PANIC2.PCX");
         fs::create_symlink(f / "GFX" / "GONE.PCX", f / "GFX" / "PANIC2.PCX");
       },
       false, "flameshow: GFX\\PANIC2.PCX: not found in {dir} (a link to nothing)"},
      {"a picture replaced by a named pipe",
       [](const fs::path& f) {
         fs::remove(f / "GFX" / "DONUT1.PCX");
         ASSERT_EQ(::mkfifo((f / "GFX" / "DONUT1.PCX").c_str(), 0644), 0);
       },
       false, "flameshow: GFX\\DONUT1.PCX: not a plain file (in {dir})"},
      {"a picture a link to itself",
       [](const fs::path& f) {
         fs::remove(f / "GFX" / "PANIC1.PCX");
         fs::create_symlink("PANIC1.PCX", f / "GFX" / "PANIC1.PCX");
       },
       false, "flameshow: GFX\\PANIC1.PCX: not found in {dir} (a loop of links)"},
      {"the data folder a named pipe",
       [](const fs::path& f) {
         fs::remove_all(f);
         ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
       },
       false, "flameshow: GFX\\HINTER~2.PCX: not found in {dir} (that is not a folder)"},
      {"the data folder a file",
       [](const fs::path& f) {
         fs::remove_all(f);
         std::ofstream(f) << "not a folder";
       },
       false, "flameshow: GFX\\HINTER~2.PCX: not found in {dir} (that is not a folder)"},
      {"no data folder", [](const fs::path& f) { fs::remove_all(f); }, false,
       "flameshow: GFX\\HINTER~2.PCX: not found in {dir} (the folder does not exist)"},
      {"a missing picture", [](const fs::path& f) { fs::remove(f / "GFX" / "FLUGI2.PCX"); }, false,
       "flameshow: GFX\\FLUGI2.PCX: not found in {dir}"},
      {"GFX a file instead of a folder",
       [](const fs::path& f) {
         fs::remove_all(f / "GFX");
         std::ofstream(f / "GFX") << "not a folder";
       },
       false, "flameshow: GFX\\HINTER~2.PCX: not found in {dir} (GFX is not a folder)"},
      {"no GFX folder", [](const fs::path& f) { fs::remove_all(f / "GFX"); }, false,
       "flameshow: GFX\\HINTER~2.PCX: not found in {dir} (no folder GFX)"},
      {"an unreadable picture",
       [](const fs::path& f) { fs::permissions(f / "GFX" / "WOLKE2.PCX", fs::perms::none); }, true,
       "flameshow: GFX\\WOLKE2.PCX: not readable (Permission denied) (in {dir})"},
      {"an unreadable GFX folder", [](const fs::path& f) { fs::permissions(f / "GFX", fs::perms::none); }, true,
       "flameshow: GFX\\HINTER~2.PCX: not found in {dir} (the folder GFX cannot be read: Permission denied)"},
      {"a damaged picture",
       [](const fs::path& f) {
         std::fstream(f / "GFX" / "FALL1.PCX", std::ios::binary | std::ios::in | std::ios::out).put(char(0x89));
       },
       false, "flameshow: GFX\\FALL1.PCX: not a run-length encoded PCX picture (in {dir})"},
  };
  const fs::path data(FLAMESHOW_DATA_DIR);
  for (const PictureFault& fault : faults) {
    SCOPED_TRACE(fault.what);
    RemoveAll();
    fs::create_directories(root_);
    fs::copy(data, folder_, fs::copy_options::recursive);
    fs::permissions(root_, fs::perms::all, fs::perm_options::add);
    fault.make(folder_);
    Environment env = kHeadless;
    env.push_back({"FLAMESHOW_DATA", folder_.string()});
    // The unprivileged user may not reach the build tree (a checkout in a private folder): it
    // runs a copy of the program beside the data.
    fs::path program = FLAMESHOW_EXE;
    if (fault.asNobody) {
      program = root_ / "flameshow";
      fs::copy_file(FLAMESHOW_EXE, program);
      fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
    }
    const ProgramRun run = RunProgramIn({program.string()}, root_, env, fault.asNobody);
    EXPECT_EQ(run.signal, 0) << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const bool damaged = std::string(fault.what) == "a damaged picture";
    EXPECT_EQ(run.out, damaged ? "Keine gültige PCX-Datei\n" : "Datei nicht vorhanden\n");
    std::string error = fault.error;
    error.replace(error.find("{dir}"), 5, folder_.string());
    EXPECT_EQ(run.err, error + "\n");
  }
}

TEST_F(HostFaultTest, APictureThatEndsTooSoonExits100AndSaysWhy) {
  // A version-5 picture shorter than the palette block its header promises: the run-time
  // environment's I/O error 100, and one line that says what it was.
  fs::resize_file(folder_ / "GFX" / "WOLKE1.PCX", 200);
  Environment env = kHeadless;
  env.push_back({"FLAMESHOW_DATA", folder_.string()});
  const ProgramRun run = RunProgramIn({FLAMESHOW_EXE}, root_, env);
  EXPECT_EQ(run.exitCode, 100) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "flameshow: GFX\\WOLKE1.PCX: too short for the 256-colour palette block at its end (I/O error 100, in " +
                         folder_.string() + ")\n");
}

// ---- no display ----------------------------------------------------------------------------

TEST_F(HostFaultTest, WithoutADisplayTheShowSaysSoInOneLineAndExits1) {
  // No X server and no Wayland compositor, in a session with its runtime folder and in one
  // without (where the Wayland library has a line of its own to say, which the show keeps
  // quiet). With a console graphics device the default driver list could still find a screen.
  const std::string runtime = root_.string();
  std::vector<Environment> environments = {{{"SDL_VIDEODRIVER", "x11"}, {"DISPLAY", std::nullopt}}};
  if (!fs::exists("/dev/dri")) {
    for (const std::optional<std::string>& folder : {std::optional<std::string>(runtime), std::optional<std::string>()}) {
      environments.push_back({{"SDL_VIDEODRIVER", std::nullopt}, {"DISPLAY", std::nullopt},
                              {"WAYLAND_DISPLAY", std::nullopt}, {"XDG_RUNTIME_DIR", folder}});
    }
  }
  for (const Environment& env : environments) {
    SCOPED_TRACE(env[0].second.value_or("(default video driver)"));
    const ProgramRun run = RunProgramIn({FLAMESHOW_EXE}, folder_, env);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    ASSERT_FALSE(run.err.empty());
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_EQ(run.err.rfind("flameshow: ", 0), 0u) << run.err;
  }
}

// ---- a song that does not load -------------------------------------------------------------

struct Capture {
  ProgramRun run;
  std::vector<int16_t> audio;
};

Capture CaptureShow(const fs::path& folder) {
  const fs::path wav = folder.parent_path() / "audio.wav";
  fs::remove(wav);
  Capture capture;
  capture.run = RunProgramIn(
      {FLAMESHOW_CAPTURE_EXE, "--data", folder.string(), "--audio", wav.string(), "--rate", "native", "--quiet"},
      folder, {});
  capture.audio = WavSamples(wav);
  return capture;
}

bool Silent(const std::vector<int16_t>& samples) {
  for (int16_t s : samples) {
    if (s != 0) return false;
  }
  return true;
}

struct SongFault {
  const char* what;
  std::function<void(const fs::path& module)> make;
};

TEST_F(HostFaultTest, ASongThatDoesNotLoadLeavesTheShowSilentAndOnTime) {
  const Capture good = CaptureShow(folder_);
  ASSERT_EQ(good.run.exitCode, 0) << good.run.err;
  ASSERT_FALSE(good.audio.empty());
  ASSERT_FALSE(Silent(good.audio));

  const std::vector<SongFault> faults = {
      {"garbage", [](const fs::path& m) { std::ofstream(m, std::ios::binary | std::ios::trunc) << "not a song"; }},
      {"empty", [](const fs::path& m) { std::ofstream(m, std::ios::binary | std::ios::trunc); }},
      {"last pattern 255",
       [](const fs::path& m) {
         std::fstream f(m, std::ios::binary | std::ios::in | std::ios::out);
         f.seekp(933);
         f.put(char(0xFF));
       }},
      {"cut inside the tracks", [](const fs::path& m) { fs::resize_file(m, fs::file_size(m) - 100); }},
      {"a directory",
       [](const fs::path& m) {
         fs::remove(m);
         fs::create_directory(m);
       }},
      {"missing", [](const fs::path& m) { fs::remove(m); }},
  };
  const fs::path module = folder_ / "KLUVENOR.AMD";
  for (const SongFault& fault : faults) {
    SCOPED_TRACE(fault.what);
    fs::remove_all(module);
    fs::copy_file(fs::path(FLAMESHOW_DATA_DIR) / "KLUVENOR.AMD", module);
    fault.make(module);
    const Capture silent = CaptureShow(folder_);
    EXPECT_EQ(silent.run.signal, 0);
    EXPECT_EQ(silent.run.exitCode, 0) << silent.run.err;
    EXPECT_EQ(silent.run.out, "");
    // The same number of ticks and samples as with the song, all of them silence.
    EXPECT_EQ(silent.audio.size(), good.audio.size());
    EXPECT_TRUE(Silent(silent.audio));
    // One line says why.
    EXPECT_EQ(silent.run.err.rfind("flameshow: KLUVENOR.AMD: ", 0), 0u) << silent.run.err;
    EXPECT_EQ(silent.run.err.find('\n'), silent.run.err.size() - 1) << silent.run.err;
    EXPECT_NE(silent.run.err.find("(in " + folder_.string() + "); the show runs without music"), std::string::npos)
        << silent.run.err;
  }
}

}  // namespace
