// The song text: where and how problems are reported, the loose forms the reader accepts, and
// the printed form of cells and instruments.
#include "songtext/song_text.h"

#include <gtest/gtest.h>

#include "songtext/song_generator.h"
#include "songtext/song_pack.h"

namespace {

using song::Cell;
using song::Song;
using song::TextProblem;

const char* const kHead =
    "song \"T\"\n"
    "author \"A\"\n"
    "instrument 1 \"lead\" 01 02 03 04 05 06 07 08 09 0A 0B\n"
    "order 0\n"
    "pattern 0\n";

// The head (five lines) followed by the given lines.
std::string WithHead(const std::string& rest) { return kHead + rest; }

// Fills only the first of the nine cells. The prefix "00 | " is five characters long, so the cell
// begins at column 6; in "C-4 01 4 128" the instrument is then at column 10, the effect at 13 and
// the parameter at 15. The row number is fixed at 00, so two of these in one pattern are a row
// order mistake.
std::string Row(const std::string& firstCell) {
  return "00 | " + firstCell + " | | | | | | | | |\n";
}

// Expects the text to be refused, but with EXPECT, so the list comes back even if the text was
// accepted. Callers must check that it is not empty before they look at its first entry.
std::vector<TextProblem> Problems(const std::string& text) {
  Song s;
  std::vector<TextProblem> problems;
  EXPECT_FALSE(song::ParseSongText(text, s, problems));
  return problems;
}

TEST(SongText, ReportsEachProblemAtItsLineAndColumn) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    int column;
    const char* message;
  };
  // Columns count from 1 and point at the offending token, or just past the line where something
  // is missing: ten register bytes end at column 46, so the missing eleventh is reported at 47. A
  // T:U parameter is worth ten times T plus U, which makes 13:0 the 130 that is out of range.
  // Faults known only once the text has ended, such as a missing order line, are placed on the
  // line after the last.
  const std::vector<Case> cases = {
      {"unknown note", WithHead(Row("H-4 01 . ...")), 6, 6, "unknown note \"H-4\""},
      {"octave 8", WithHead(Row("C-8 01 . ...")), 6, 6, "unknown note \"C-8\""},
      {"instrument 27", WithHead(Row("C-4 27 . ...")), 6, 10, "instrument 27 out of range 1..26"},
      {"undefined instrument", WithHead(Row("C-4 02 . ...")), 6, 10,
       "instrument 2 is used but not defined"},
      {"digit effect with a plain number", WithHead(Row("C-4 01 0 47")), 6, 15, "digits T:U"},
      {"plain effect with digits", WithHead(Row("C-4 01 4 4:7")), 6, 15, "decimal number 0..127"},
      {"parameter 128", WithHead(Row("C-4 01 4 128")), 6, 15, "parameter 128 out of range 0..127"},
      {"digits 13:0", WithHead(Row("C-4 01 0 13:0")), 6, 15, "parameter 130 out of range 0..127"},
      {"effect G", WithHead(Row("C-4 01 G 000")), 6, 13, "effect must be one hex digit"},
      {"parameter without effect", WithHead(Row("C-4 01 . 012")), 6, 15, "without effect"},
      {"three tokens", WithHead(Row("C-4 01 4")), 6, 6, "a cell is note, instrument"},
      {"eight cells", WithHead("00 | | | | | | | |\n"), 6, 19,
       "expected 9 cells separated by '|', found 8"},
      {"ten cells", WithHead("00 | | | | | | | | | | x |\n"), 6, 23, "found 11"},
      {"no bar after the row", WithHead("00 C-4\n"), 6, 4, "expected '|'"},
      {"row 64", WithHead("64 | | | | | | | | | |\n"), 6, 1, "row 64 out of range 0..63"},
      {"rows out of order", WithHead(Row("") + Row("")), 7, 1, "row 0 after row 0"},
      {"order names a missing pattern", "order 0 1\npattern 0\n", 1, 9, "order names pattern 1"},
      {"pattern numbered 1 first", "order 0\npattern 1\n", 2, 9, "expected pattern 0"},
      {"row before any pattern", "order 0\n00 | | | | | | | | | |\npattern 0\n", 2, 1,
       "row before the first"},
      {"unterminated string", "song \"T\norder 0\npattern 0\n", 1, 6, "closing"},
      {"song name of 25 bytes", "song \"abcdefghijklmnopqrstuvwxy\"\norder 0\npattern 0\n", 1, 6,
       "longer than 24 bytes"},
      {"unknown escape", "author \"a\\qb\"\norder 0\npattern 0\n", 1, 10, "unknown escape"},
      {"second song line", "song \"a\"\nsong \"b\"\norder 0\npattern 0\n", 2, 1,
       "second \"song\" line"},
      {"ten register bytes",
       "instrument 1 \"x\" 01 02 03 04 05 06 07 08 09 0A\norder 0\npattern 0\n", 1, 47,
       "11 register bytes"},
      {"register GG", "instrument 1 \"x\" 01 02 03 04 05 06 07 08 09 0A GG\norder 0\npattern 0\n",
       1, 48, "R10 must be two hex digits"},
      {"instrument defined twice",
       WithHead("instrument 1 \"again\" 00 00 00 00 00 00 00 00 00 00 00\n"), 6, 12,
       "already defined in line 3"},
      {"unknown keyword", WithHead("tempo 6\n"), 6, 1, "unknown line \"tempo\""},
      {"no order", "pattern 0\n", 2, 1, "no \"order\" line"},
      {"no pattern", "order 0\n", 2, 1, "no patterns"},
  };
  for (const Case& c : cases) {
    const std::vector<TextProblem> problems = Problems(c.text);
    // An ASSERT, because the next lines index the first problem; a failure here ends the whole
    // table, while the EXPECTs let the later cases run.
    ASSERT_FALSE(problems.empty()) << c.name;
    EXPECT_EQ(problems[0].line, c.line) << c.name << ": " << problems[0].message;
    EXPECT_EQ(problems[0].column, c.column) << c.name << ": " << problems[0].message;
    // Only a part of the message is compared, so the rest of its wording can change without
    // touching the table.
    EXPECT_NE(problems[0].message.find(c.message), std::string::npos)
        << c.name << ": " << problems[0].message;
  }
}

TEST(SongText, ReportsAllProblemsInTextOrderAndLeavesTheSongAlone) {
  const std::string text = "order 0 3\n" + WithHead(Row("X-1 01 . ...") + "01 | | |\n");
  Song s;
  // A value set beforehand shows whether a refused text has written to the song it was given.
  s.name = "untouched";
  std::vector<TextProblem> problems;
  EXPECT_FALSE(song::ParseSongText(text, s, problems));
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].line, 1);
  EXPECT_EQ(problems[1].line, 7);
  EXPECT_EQ(problems[2].line, 8);
  EXPECT_EQ(s.name, "untouched");
  EXPECT_EQ(song::FormatProblem("a.song", problems[1]),
            "a.song:7:6: error: unknown note \"X-1\" (C-4, C#4 .. B-7 with octave 0..7, or --- for "
            "none)");
}

TEST(SongText, PlacesPackingProblemsAtTheirPattern) {
  // 65 patterns of nine different tracks (an event on row c of channel c, pattern k playing
  // note k): the 577th track is on pattern 64.
  const char* const names[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                 "F#", "G-", "G#", "A-", "A#", "B-"};
  std::string text = "order 0\n";
  for (int k = 0; k < 65; ++k) {
    text += "pattern " + std::to_string(k) + "\n";
    // Twelve notes to an octave keep all 65 notes different: pattern 64 plays names[4] in octave
    // 5, "E-5".
    const std::string note = names[k % 12] + std::to_string(k / 12);
    for (int c = 0; c < 9; ++c) {
      std::string row = "0" + std::to_string(c) + " |";
      // The event sits on the diagonal, so the nine tracks of a pattern differ by row and those of
      // different patterns by note. The cell has only a note and an instrument, a short form the
      // reader accepts.
      for (int d = 0; d < 9; ++d) row += d == c ? " " + note + " .. |" : " |";
      text += row + "\n";
    }
  }
  std::vector<uint8_t> module;
  std::vector<TextProblem> problems;
  EXPECT_FALSE(song::BuildModuleFromText(text, module, problems));
  ASSERT_EQ(problems.size(), 1u) << problems[0].line << ": " << problems[0].message;
  EXPECT_EQ(problems[0].line, 2 + 64 * 10);
  EXPECT_EQ(problems[0].message, "channel 0: more than 576 different tracks");
  EXPECT_TRUE(module.empty());
}

TEST(SongText, ReadsLooseFormsAsTheirCanonicalSong) {
  // Writes out all 64 rows, with events only in the first cells of rows 0 and 5, which are the two
  // rows the loose text gives.
  const std::string canonical = WithHead(Row("C-4 01 . ...") + [] {
    std::string rows;
    for (int r = 1; r < 64; ++r) {
      rows += (r < 10 ? "0" : "") + std::to_string(r) + " |" + (r == 5 ? " --- .. 9 1:1 |" : " |") +
              " | | | | | | | |\n";
    }
    return rows;
  }());
  // Some editors begin a text with a UTF-8 byte-order mark.
  const std::string loose =
      "\xEF\xBB\xBF; a comment line\r\n"
      "\tsong   \"T\"   ; the name\r\n"
      "author \"A\"\n"
      "instrument 01 \"lead\"  01 02 03 04 05  06 07 08 09 0a  0b\n"
      "order 0\n"
      "pattern 0 ; rows not written are empty\n"
      "  0 |C-4 1|||||||||\n"
      "5|--- .. 9 1:1|||||||| ; without the closing bar\n";
  Song fromCanonical;
  Song fromLoose;
  std::vector<TextProblem> problems;
  ASSERT_TRUE(song::ParseSongText(canonical, fromCanonical, problems)) << problems[0].message;
  ASSERT_TRUE(song::ParseSongText(loose, fromLoose, problems)) << problems[0].message;
  EXPECT_EQ(fromLoose, fromCanonical);
}

TEST(SongText, PrintsCellsWithDigitAndPlainParameters) {
  struct Case {
    Cell cell;
    const char* text;
  };
  // The cell's values are: present, note 1 to 12 (0 for none), octave, instrument, effect,
  // parameter. An absent cell prints as twelve blanks, while a present but empty one prints its
  // placeholders. Effect 0 with parameter 0 counts as no effect; with 47 it prints as 4:7. Here
  // effects 0, 3 and 9 use the digit form, and 2, 7 and 15 a three-digit decimal number.
  const std::vector<Case> cases = {
      {Cell{}, "            "},
      {Cell{true, 0, 0, 0, 0, 0}, "--- .. . ..."},
      {Cell{true, 1, 4, 1, 0, 0}, "C-4 01 . ..."},
      {Cell{true, 2, 0, 26, 0, 47}, "C#0 26 0 4:7"},
      {Cell{true, 12, 7, 0, 0, 127}, "B-7 .. 0 12:7"},
      {Cell{true, 0, 0, 0, 3, 5}, "--- .. 3 0:5"},
      {Cell{true, 0, 0, 0, 9, 32}, "--- .. 9 3:2"},
      {Cell{true, 8, 2, 3, 2, 40}, "G-2 03 2 040"},
      {Cell{true, 0, 0, 0, 7, 6}, "--- .. 7 006"},
      {Cell{true, 0, 0, 0, 15, 127}, "--- .. F 127"},
  };
  for (const Case& c : cases) EXPECT_EQ(song::CellText(c.cell), c.text);
}

TEST(SongText, DescribesTheRegistersOfAnInstrument) {
  // Five bytes describe the modulator, five the carrier, and the last is shared. For example, 0x8F
  // splits into ksl2 (top two bits) and tl15 (low six), 0xE1 into am, vib, hold and x1, and 0x0D
  // into fb6 (bits 1 to 3) and add (bit 0).
  song::Instrument bass{"bass", {0x21, 0x8F, 0xF2, 0x74, 0x00, 0xE1, 0x00, 0xF5, 0x75, 0x01, 0x0D}};
  EXPECT_EQ(song::DescribeRegisters(bass),
            "mod x1 tl15 a15 d2 s7 r4 sine hold ksl2 | car x1 tl0 a15 d5 s7 r5 half hold am vib | "
            "fb6 add");
}

TEST(SongText, PrintsInstrumentsThatAreDefinedOrUsed) {
  Song s;
  // Index 2 is instrument 03, printed because a register is set. Instrument 06 is blank but used
  // by the cell below, and must be printed too, since the reader refuses a cell whose instrument
  // is not defined. Instrument 01 is neither.
  s.instruments[2].registers[0] = 0x01;
  s.order = {0};
  s.patterns.resize(1);
  s.patterns[0].channels[4][0] = Cell{true, 1, 4, 6, 0, 0};
  const std::string text = song::PrintSongText(s);
  EXPECT_NE(text.find("instrument 03 \"\""), std::string::npos);
  EXPECT_NE(text.find("instrument 06 \"\""), std::string::npos);
  EXPECT_EQ(text.find("instrument 01"), std::string::npos);
  Song read;
  std::vector<TextProblem> problems;
  ASSERT_TRUE(song::ParseSongText(text, read, problems));
  EXPECT_EQ(read, s);
}

TEST(SongText, DamagedTextsAreRefusedWithPlacesOrReadAsSongsThatPrintBack) {
  // Fixed seeds make every run damage the same song in the same way. The order of the draws below
  // is part of that: moving one changes all later cases.
  SongGenerator generator(11);
  const std::string good = song::PrintSongText(generator.Make({2, 3, 8, 30}));
  // Mostly characters with a meaning in the format, such as bars, quotes, the escape and comment
  // signs, digits and line ends, so that an edit tends to disturb the structure and not just a
  // name.
  const std::string alphabet = "|;\"\\: .-#0123456789ABCDEFx\n\t";
  SongGenerator damage(12);
  int refused = 0;
  for (int n = 0; n < 2000; ++n) {
    std::string text = good;
    for (int i = 1 + damage.Below(3); i > 0; --i) {
      const size_t at = size_t(damage.Below(int(text.size())));
      const char c = alphabet[size_t(damage.Below(int(alphabet.size())))];
      switch (damage.Below(3)) {
        case 0:
          text[at] = c;
          break;
        case 1:
          text.insert(at, 1, c);
          break;
        default:
          text.erase(at, 1);
          break;
      }
    }
    Song read;
    std::vector<TextProblem> problems;
    if (!song::ParseSongText(text, read, problems)) {
      ASSERT_FALSE(problems.empty());
      for (const TextProblem& p : problems) {
        EXPECT_GE(p.line, 1);
        EXPECT_GE(p.column, 1);
        EXPECT_FALSE(p.message.empty());
      }
      ++refused;
      continue;
    }
    Song again;
    // An accepted text is not compared with its own printed form, as damage may have left a loose
    // spelling. What must hold is that printing the song and reading it again gives an equal song.
    ASSERT_TRUE(song::ParseSongText(song::PrintSongText(read), again, problems)) << n;
    EXPECT_EQ(again, read) << n;
  }
  // Guards against a run in which no text was refused and the checks on problems were never
  // reached.
  EXPECT_GT(refused, 0);
}

}  // namespace
