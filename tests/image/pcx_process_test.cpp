// The picture messages and exit codes as a real process shows them: the program stops with
// the default stop, its console lines on standard output, the line that says what failed on
// standard error.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "image/pcx_writer.h"
#include "image/sprite_bank.h"
#include "support/process.h"

namespace fs = std::filesystem;

namespace {

using pcxtest::MakePicture;
using pcxtest::PcxFile;

using testsupport::ProgramRun;

class PcxProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("flameshow-pcx-process-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "GFX");
  }
  void TearDown() override { fs::remove_all(root_); }

  // The probe on the test's show directory; `args` are words for the shell.
  ProgramRun Probe(const std::string& args) const {
    return testsupport::RunShell(std::string(PCX_PROBE) + " '" + root_.string() + "' " + args);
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
  const char* error;  // the line on standard error, after "flameshow: "; "" for none
};

PcxFile Changed(void (*change)(PcxFile&)) {
  PcxFile file = MakePicture(8, 4, Pattern);
  change(file);
  return file;
}

TEST_F(PcxProcessTest, MessagesAndExitCodes) {
  const ProcessCase cases[] = {
      {"a good picture", MakePicture(8, 4, Pattern), "picture 'GFX\\PIC.PCX'", "loaded\n", 0, ""},
      {"missing file", MakePicture(8, 4, Pattern), "picture 'GFX\\NONE.PCX'", "Datei nicht vorhanden\n", 1,
       "GFX\\NONE.PCX: not found in {dir}"},
      {"not a PCX file", Changed([](PcxFile& f) { f.manufacturer = 0x89; }), "picture 'GFX\\PIC.PCX'",
       "Keine g\xC3\xBCltige PCX-Datei\n", 1, "GFX\\PIC.PCX: not a run-length encoded PCX picture (in {dir})"},
      {"24-bit colour", Changed([](PcxFile& f) { f.planes = 3; }), "picture 'GFX\\PIC.PCX'",
       "PCX File besitzt ein falsches Format\nEs mu\xC3\x9F ein CGA, EGA, VGA, oder MCGA Bild sein\n", 1,
       "GFX\\PIC.PCX: neither a 2-, 4-, 16- nor a 256-colour picture (in {dir})"},
      {"image data read fails", Changed([](PcxFile& f) { f.version = 3; }), "picture 'GFX\\PIC.PCX' 2",
       "Fehler beim Lesen der PCX-Daten\n", 1, "GFX\\PIC.PCX: its image data cannot be read (in {dir})"},
      {"palette block read fails", MakePicture(8, 4, Pattern), "picture 'GFX\\PIC.PCX' 3", "", 100,
       "GFX\\PIC.PCX: its 256-colour palette block cannot be read (I/O error 100, in {dir})"},
      {"header read fails", MakePicture(8, 4, Pattern), "picture 'GFX\\PIC.PCX' 1", "", 100,
       "GFX\\PIC.PCX: its header cannot be read (I/O error 100, in {dir})"},
      {"version 5 file shorter than its palette block", Changed([](PcxFile& f) { f.withPalette = false; }),
       "picture 'GFX\\PIC.PCX'", "", 100,
       "GFX\\PIC.PCX: too short for the 256-colour palette block at its end (I/O error 100, in {dir})"},
      {"sprite bank without its background", MakePicture(8, 4, Pattern), "bank", "Datei nicht vorhanden\n", 1,
       "GFX\\HINTER~2.PCX: not found in {dir}"},
  };
  for (const ProcessCase& c : cases) {
    SCOPED_TRACE(c.what);
    pcxtest::WritePcx(root_ / "GFX" / "PIC.PCX", c.file);
    const ProgramRun run = Probe(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.out, c.output);
    std::string error = c.error;
    if (const size_t at = error.find("{dir}"); at != std::string::npos) error.replace(at, 5, root_.string());
    EXPECT_EQ(run.err, error.empty() ? "" : "flameshow: " + error + "\n");
  }
}

TEST_F(PcxProcessTest, SpriteBankLoadsAllTwentyFivePictures) {
  for (int32_t slot = 1; slot <= kSpriteSlotCount; ++slot) {
    // Lower-case names on disk: DOS names match whatever the case.
    std::string file(SpritePictureName(slot));
    for (char& ch : file) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    pcxtest::WritePcx(root_ / "GFX" / file, MakePicture(16, 16, Pattern));
  }
  EXPECT_EQ(Probe("bank").out, "loaded\n");
  // The fourth read is the first picture's image data.
  const ProgramRun broken = Probe("bank 4");
  EXPECT_EQ(broken.exitCode, 1);
  EXPECT_EQ(broken.out, "Fehler beim Lesen der PCX-Daten\n");
}

}  // namespace
