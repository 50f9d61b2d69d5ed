// Many malformed pictures made from one fixed seed: each must load or stop with one of the
// reader's messages, never touch memory outside its buffers (run under the sanitizers too).
#include <gtest/gtest.h>

#include <set>

#include "image/picture_stop.h"
#include "image/picture_test_support.h"
#include "image/sprite_bank.h"
#include "render/frame.h"
#include "render/palette.h"

namespace {

using pcxtest::PcxFile;

class MalformedSweepTest : public pcxtest::PictureTest {};

// A small fixed generator, so every run tries the same files.
struct Draw {
  uint32_t state = 12345;
  // Scales the 32-bit state down to 0..n-1 by taking the high half of the product: a state of
  // 0x80000000 with n = 10 gives 5. An n of 0 gives 0. Each call moves the state on, so a draw
  // added or removed anywhere in the loop changes all the files after it.
  uint32_t Next(uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return uint32_t((uint64_t(state) * n) >> 32);
  }
  template <typename T, size_t N>
  T From(const T (&choices)[N]) {
    // Repeated entries in the array weigh the choice.
    return choices[Next(N)];
  }
};

TEST_F(MalformedSweepTest, EveryFileLoadsOrStopsWithAMessage) {
  if (FrameBuffer == nullptr) FrameBuffer = static_cast<uint8_t*>(pc::Allocate(kFrameBufferBytes));
  const int16_t coordinates[] = {-32768, -300, -1, 0, 1, 9, 10, 199, 200, 201, 319, 320, 321, 479, 480, 32767};
  const uint16_t lineLengths[] = {0, 1, 7, 320, 321, 3939, 3940, 4001, 4002, 32767, 32768, 65535};
  struct Kind {
    uint8_t planes, bits;
  };
  // {1, 8} fills eight of the fourteen places, so more than half of the files get past the format
  // check to the decoder.
  const Kind kinds[] = {{1, 8}, {1, 8}, {1, 8}, {1, 8}, {1, 8}, {1, 8}, {1, 8}, {1, 8},
                        {4, 1}, {1, 1}, {1, 2}, {3, 8}, {1, 4}, {0, 8}};
  // Whole console outputs, compared as lists. The empty one belongs to a stop with kReadError,
  // which prints no console line.
  const std::set<std::vector<std::string>> allowed = {
      {pcxtest::RecordingHost::kWindowClosed, "Datei nicht vorhanden"},
      {pcxtest::RecordingHost::kWindowClosed, "Keine gültige PCX-Datei"},
      {pcxtest::RecordingHost::kWindowClosed, "PCX File besitzt ein falsches Format",
       "Es muß ein CGA, EGA, VGA, oder MCGA Bild sein"},
      {pcxtest::RecordingHost::kWindowClosed, "Fehler beim Lesen der PCX-Daten"},
      {}};
  Draw draw;
  int loaded = 0;
  for (int i = 0; i < 400; ++i) {
    PcxFile file;
    file.version = draw.Next(5) ? 5 : 3;
    const Kind kind = draw.From(kinds);
    file.planes = kind.planes;
    file.bitsPerPixel = kind.bits;
    file.xmin = draw.From(coordinates);
    file.ymin = draw.Next(3) ? 0 : draw.From(coordinates);
    // The first branch puts xmax between xmin - 2 and xmin + 327, so widths run from -1 to 328.
    // The cast wraps: 32767 + 327 becomes -32442.
    file.xmax = int16_t(draw.Next(2) ? file.xmin + int(draw.Next(330)) - 2 : draw.From(coordinates));
    file.ymax = int16_t(draw.Next(2) ? file.ymin + int(draw.Next(260)) - 2 : draw.From(coordinates));
    file.bytesPerLine = draw.Next(2) ? uint16_t(file.xmax - file.xmin + 1) : draw.From(lineLengths);
    file.data.resize(draw.Next(3) ? draw.Next(9000) : draw.Next(200));
    // A quarter of the bytes are forced to 0xFF, in PCX a run of 63, so that long runs often cross
    // the end of a line.
    for (uint8_t& b : file.data) b = draw.Next(4) ? uint8_t(draw.Next(256)) : uint8_t(0xFF);
    file.withPalette = draw.Next(4) != 0;
    file.paletteMarker = draw.Next(5) ? 12 : uint8_t(draw.Next(256));
    std::vector<uint8_t> bytes = pcxtest::FileBytes(file);
    // The + 1 lets the full length be drawn too; 0 leaves an empty file.
    if (draw.Next(10) == 0) bytes.resize(draw.Next(uint32_t(bytes.size()) + 1));  // cut anywhere
    PutBytes("SWEEP.PCX", bytes);

    SCOPED_TRACE(testing::Message() << "file " << i);
    // Three files in four meet the reader as the previous file left it.
    if (draw.Next(4) == 0) ResetPcxReader();
    lines_.clear();
    errors_.clear();
    const bool asSprite = draw.Next(2) != 0;
    const bool returned = asSprite ? Runs([] { LoadSprite(6, "GFX\\SWEEP.PCX"); }) : Load("SWEEP.PCX");
    if (returned) {
      ++loaded;
      EXPECT_TRUE(lines_.empty());
      EXPECT_TRUE(errors_.empty());
      // Column 319 has to stay 0 on both paths, even for pictures 320 or more wide.
      for (int row = 0; row < 200; ++row) EXPECT_EQ(asSprite ? FrameBuffer[row * 320 + 319] : At(319, row), 0);
      ClearSpriteBank();
    } else {
      EXPECT_TRUE(allowed.count(lines_) == 1) << (lines_.empty() ? "" : lines_.back());
      EXPECT_TRUE(haltCode_ == kPictureFailure || (haltCode_ == pc::kReadError && lines_.empty())) << haltCode_;
      EXPECT_EQ(errors_.size(), 1u) << "one line says what failed";
    }
  }
  // Refusing all 400 files would satisfy the checks in the loop.
  EXPECT_GT(loaded, 20) << "the sweep should also reach the decoder with files it accepts";
}

}  // namespace
