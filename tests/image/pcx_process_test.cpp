// The picture messages and exit codes as a real process shows them: the program stops with
// the default stop, its console lines on standard output.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "image/pcx_writer.h"
#include "image/sprite_bank.h"

namespace fs = std::filesystem;

namespace {

using pcxtest::MakePicture;
using pcxtest::PcxFile;

struct ProbeRun {
  int exitCode;
  std::string output;
};

class PcxProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("flameshow-pcx-process-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "GFX");
  }
  void TearDown() override { fs::remove_all(root_); }

  ProbeRun Probe(const std::string& args) const {
    ProbeRun run{-1, ""};
    const std::string command = std::string(PCX_PROBE) + " '" + root_.string() + "' " + args;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[256];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
    const int status = ::pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
  }

  fs::path root_;
};

uint8_t Pattern(int x, int y) { return uint8_t(x + y); }

struct ProcessCase {
  const char* what;
  PcxFile file;
  const char* args;  // after the show directory; the file is GFX\PIC.PCX
  const char* output;
  int exitCode;
};

PcxFile Changed(void (*change)(PcxFile&)) {
  PcxFile file = MakePicture(8, 4, Pattern);
  change(file);
  return file;
}

TEST_F(PcxProcessTest, MessagesAndExitCodes) {
  const ProcessCase cases[] = {
      {"a good picture", MakePicture(8, 4, Pattern), "picture 'GFX\\PIC.PCX'", "loaded\n", 0},
      {"missing file", MakePicture(8, 4, Pattern), "picture 'GFX\\NONE.PCX'", "Datei nicht vorhanden\n", 0},
      {"not a PCX file", Changed([](PcxFile& f) { f.manufacturer = 0x89; }), "picture 'GFX\\PIC.PCX'",
       "Keine g\xC3\xBCltige PCX-Datei\n", 0},
      {"24-bit colour", Changed([](PcxFile& f) { f.planes = 3; }), "picture 'GFX\\PIC.PCX'",
       "PCX File besitzt ein falsches Format\nEs mu\xC3\x9F ein CGA, EGA, VGA, oder MCGA Bild sein\n", 0},
      {"image data read fails", Changed([](PcxFile& f) { f.version = 3; }), "picture 'GFX\\PIC.PCX' 2",
       "Fehler beim Lesen der PCX-Daten\n", 0},
      {"palette block read fails", MakePicture(8, 4, Pattern), "picture 'GFX\\PIC.PCX' 3", "", 100},
      {"header read fails", MakePicture(8, 4, Pattern), "picture 'GFX\\PIC.PCX' 1", "", 100},
      {"version 5 file shorter than its palette block", Changed([](PcxFile& f) { f.withPalette = false; }),
       "picture 'GFX\\PIC.PCX'", "", 100},
      {"sprite bank without its background", MakePicture(8, 4, Pattern), "bank", "Datei nicht vorhanden\n", 0},
  };
  for (const ProcessCase& c : cases) {
    SCOPED_TRACE(c.what);
    pcxtest::WritePcx(root_ / "GFX" / "PIC.PCX", c.file);
    const ProbeRun run = Probe(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
  }
}

TEST_F(PcxProcessTest, SpriteBankLoadsAllTwentyFivePictures) {
  for (int32_t slot = 1; slot <= kSpriteSlotCount; ++slot) {
    // Lower-case names on disk: DOS names match whatever the case.
    std::string file(SpritePictureName(slot));
    for (char& ch : file) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    pcxtest::WritePcx(root_ / "GFX" / file, MakePicture(16, 16, Pattern));
  }
  EXPECT_EQ(Probe("bank").output, "loaded\n");
  // The fourth read is the first picture's image data.
  const ProbeRun broken = Probe("bank 4");
  EXPECT_EQ(broken.exitCode, 0);
  EXPECT_EQ(broken.output, "Fehler beim Lesen der PCX-Daten\n");
}

}  // namespace
