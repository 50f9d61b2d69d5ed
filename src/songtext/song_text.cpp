// Reading and printing the song text: header lines, instruments with their register bytes,
// the order list and patterns written as rows of nine cells.
#include "songtext/song_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>

#include "songtext/song_pack.h"

namespace song {
namespace {

// Index n stands for note n + 1. Each name has two characters, so that a note with its octave
// digit takes three.
constexpr const char* kNoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                        "F#", "G-", "G#", "A-", "A#", "B-"};
// Limits what the parser collects from the lines and, after sorting, what Parse passes on.
constexpr size_t kMaxProblems = 50;
// The length of a cell such as "C-4 01 0 4:7". A blank cell gets as many spaces, so the bars of a
// printed pattern line up.
constexpr int kCellWidth = 12;

// A view into the line being read, so it must not outlive the text. A string token keeps its
// quotes and escapes until StringValue takes them off.
struct Token {
  std::string_view text;
  int column = 0;  // 1-based column of the token's first character
};

std::string Quote(std::string_view text) { return "\"" + std::string(text) + "\""; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Where a ';' comment starts, ignoring ';' inside quoted strings.
size_t CommentStart(std::string_view line) {
  bool inString = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inString) {
      // Jumps over the escaped character, so that \" does not end the string and a ';' after it
      // still belongs to the text.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == ';') {
      return i;
    }
  }
  // Without a comment the end of the line is returned, and the caller can cut there in either
  // case.
  return line.size();
}

// Digits only, without sign or blanks; leading zeros are fine, so "007" is 7. At most three digits
// are taken, which keeps the value at 999 or below and rules out overflow.
std::optional<int> DecimalValue(std::string_view text) {
  if (text.empty() || text.size() > 3) return std::nullopt;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<int> HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return std::nullopt;
}

// The reverse of the decoding in StringValue. The result is plain printable ASCII on one line: a
// newline byte becomes \x0A and a quote becomes \", so raw name bytes survive printing and
// reading.
std::string EscapeText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Where char is signed, a byte such as 84h would otherwise reach the %02X below as a negative
    // number and print as FFFFFF84.
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char escape[16];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      out += escape;
    }
  }
  return out;
}

// A text that is already wider is returned whole, not cut.
std::string Pad(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// The state of one reading. Parse raises the line number and calls Line for each line in turn,
// then Finish once for the checks that need everything. After a problem reading goes on, so that
// one run reports as many as possible.
struct Parser {
  Song song;
  std::vector<TextProblem>& problems;
  // Grows together with song.patterns, so index k gives the header line of pattern k.
  std::vector<int> patternLines;  // line of each "pattern" header
  int line = 0;
  bool haveName = false;
  bool haveAuthor = false;
  std::array<int, kInstrumentCount> instrumentLine{};  // 0 = not defined
  // Filled by InstrumentToken and compared with instrumentLine in Finish, since an instrument may
  // be defined after the patterns that use it.
  std::map<int, TextProblem> firstUse;                 // instrument -> where first used
  // Runs parallel to song.order: entry p here is the place of order position p.
  std::vector<std::pair<int, int>> orderPlaces;        // line, column of each order entry
  // The last row read in the current pattern. -1 lets row 0 come next.
  int lastRow = -1;

  // The problem list is held by reference and has to live as long as the parser.
  explicit Parser(std::vector<TextProblem>& out) : problems(out) {}

  // Uses the current line number. Beyond kMaxProblems a message is dropped, so a badly broken text
  // cannot fill the memory with them.
  void Problem(int column, std::string message) {
    if (problems.size() < kMaxProblems) problems.push_back({line, column, std::move(message)});
  }

  // Hands each token of [from, to) of the line to `take`; a quoted string is one token. A
  // string without its closing quote is a problem found before any token is handed on.
  template <typename Take>
  bool EachToken(std::string_view text, size_t from, size_t to, Take&& take) {
    // The first pass only looks for an unclosed string; the second walks the same tokens again and
    // hands them on. This way `take` never sees part of a bad line, and no list has to be built.
    for (int pass = 0; pass < 2; ++pass) {
      size_t i = from;
      while (i < to) {
        if (IsBlank(text[i])) {
          ++i;
          continue;
        }
        const size_t start = i;
        // A quote opens a string only at the start of a token. Inside a word it is an ordinary
        // character: ab"c is one token.
        if (text[i] == '"') {
          ++i;
          while (i < to && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
          // An escape moves two characters at once and may step past the end, hence >= and not ==.
          if (i >= to) {
            Problem(int(start) + 1, "string without its closing '\"'");
            return false;
          }
          // No blank is needed after the closing quote, so "a""b" gives two tokens.
          ++i;
        } else {
          while (i < to && !IsBlank(text[i])) ++i;
        }
        if (pass == 1) take(Token{text.substr(start, i - start), int(start) + 1});
      }
    }
    return true;
  }

  // The tokens of [from, to), none after a string without its closing quote.
  std::vector<Token> Tokens(std::string_view text, size_t from, size_t to) {
    std::vector<Token> tokens;
    if (!EachToken(text, from, to, [&tokens](const Token& t) { tokens.push_back(t); })) return {};
    return tokens;
  }

  std::optional<std::string> StringValue(const Token& token, size_t maxBytes, const char* what) {
    if (token.text.size() < 2 || token.text.front() != '"') {
      Problem(token.column, std::string(what) + " must be a quoted string");
      return std::nullopt;
    }
    std::string value;
    const std::string_view inner = token.text.substr(1, token.text.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
      if (inner[i] != '\\') {
        value += inner[i];
        continue;
      }
      // The column of the backslash: the token's own column, one for the opening quote, and i
      // characters of the inner text.
      const int column = token.column + 1 + int(i);
      // For a backslash at the very end the zero stands in, which matches no escape and leads to
      // the message below.
      const char next = i + 1 < inner.size() ? inner[i + 1] : '\0';
      if (next == '"' || next == '\\') {
        value += next;
        ++i;
      } else if (next == 'x' && i + 3 < inner.size() && HexDigit(inner[i + 2]) &&
                 HexDigit(inner[i + 3])) {
        // \x41 gives 4 * 16 + 1 = 65, one byte.
        value += char(*HexDigit(inner[i + 2]) * 16 + *HexDigit(inner[i + 3]));
        // With the loop's own step this passes the four characters of \xNN.
        i += 3;
      } else {
        Problem(column, "unknown escape in string (use \\\", \\\\ or \\xNN)");
        return std::nullopt;
      }
    }
    // Counted after decoding, so \x41 takes one of the allowed bytes, not four.
    if (value.size() > maxBytes) {
      Problem(token.column,
              std::string(what) + " longer than " + std::to_string(maxBytes) + " bytes");
      return std::nullopt;
    }
    return value;
  }

  // Both bounds are included. Text that DecimalValue refuses, four digits among it, is reported as
  // no number; other values outside the bounds get the range message. Either way the caller just
  // stops on an empty result.
  std::optional<int> Number(const Token& token, int low, int high, const char* what) {
    const auto value = DecimalValue(token.text);
    if (!value) {
      Problem(token.column,
              std::string(what) + " must be a decimal number, not " + Quote(token.text));
      return std::nullopt;
    }
    if (*value < low || *value > high) {
      Problem(token.column, std::string(what) + " " + std::to_string(*value) + " out of range " +
                                std::to_string(low) + ".." + std::to_string(high));
      return std::nullopt;
    }
    return value;
  }

  bool ExpectCount(const std::vector<Token>& tokens, size_t count, int endColumn,
                   const char* form) {
    if (tokens.size() == count) return true;
    // Points at the first token too many, or just behind the line's content when some are missing.
    const int column = tokens.size() > count ? tokens[count].column : endColumn;
    Problem(column, std::string("expected ") + form);
    return false;
  }

  void HeaderLine(const std::vector<Token>& tokens, int endColumn, bool isName) {
    bool& seen = isName ? haveName : haveAuthor;
    const char* what = isName ? "song name" : "author";
    if (seen) {
      Problem(tokens[0].column, std::string("second ") + Quote(tokens[0].text) + " line");
      return;
    }
    // Set before the rest is checked, so a second line is reported as a second one even when the
    // first was malformed.
    seen = true;
    if (!ExpectCount(tokens, 2, endColumn, isName ? "song \"name\"" : "author \"name\"")) {
      return;
    }
    const auto value = StringValue(tokens[1], isName ? kSongNameBytes : kAuthorBytes, what);
    if (value) (isName ? song.name : song.author) = *value;
  }

  void InstrumentLine(const std::vector<Token>& tokens, int endColumn) {
    // The keyword, the number, the name and 11 registers: 14 tokens. Past this test the indexes up
    // to 13 below are valid.
    if (!ExpectCount(tokens, 3 + kRegisterCount, endColumn,
                     "instrument <1..26> \"name\" and 11 register bytes in hex (R0..R10)")) {
      return;
    }
    const auto number = Number(tokens[1], 1, kInstrumentCount, "instrument");
    if (!number) return;
    // 0 can mean "not defined" because line numbers start at 1.
    if (instrumentLine[*number - 1] != 0) {
      Problem(tokens[1].column, "instrument " + std::to_string(*number) +
                                    " already defined in line " +
                                    std::to_string(instrumentLine[*number - 1]));
      return;
    }
    // Marked as defined before the name and registers are read, so a mistake in them does not also
    // bring "used but not defined" for each instrument concerned.
    instrumentLine[*number - 1] = line;
    Instrument& instrument = song.instruments[*number - 1];
    if (auto name = StringValue(tokens[2], kInstrumentNameBytes, "instrument name")) {
      instrument.name = *name;
    }
    for (int r = 0; r < kRegisterCount; ++r) {
      const Token& token = tokens[3 + r];
      // The length is tested first, so neither index can run past the token.
      const auto high = token.text.size() == 2 ? HexDigit(token.text[0]) : std::nullopt;
      const auto low = token.text.size() == 2 ? HexDigit(token.text[1]) : std::nullopt;
      if (!high || !low) {
        Problem(token.column, "register byte R" + std::to_string(r) +
                                  " must be two hex digits, not " + Quote(token.text));
        // Goes on with the next register, so that each bad byte of the line gets its own message.
        continue;
      }
      instrument.registers[r] = uint8_t(*high * 16 + *low);
    }
  }

  // An order line may be long: its entries are read one by one, without a list of tokens.
  void OrderLine(std::string_view text, size_t first, size_t end, int endColumn) {
    size_t count = 0;
    const bool closed = EachToken(text, first, end, [&](const Token& token) {
      // The keyword is counted as well, so a count below 2 means that no entry followed. A bad
      // entry still counts and does not bring the second message.
      if (count++ == 0) return;  // "order"
      const auto number = Number(token, 0, kMaxPatternCount - 1, "pattern number");
      if (!number) return;
      // At most 254, so it fits the byte. The place must be added along with it, as Finish looks
      // both up by the same index. Several order lines simply continue one list.
      song.order.push_back(uint8_t(*number));
      orderPlaces.emplace_back(line, token.column);
    });
    // An unclosed string has been reported by EachToken already.
    if (closed && count < 2) Problem(endColumn, "expected pattern numbers after \"order\"");
  }

  void PatternLine(const std::vector<Token>& tokens, int endColumn) {
    if (!ExpectCount(tokens, 2, endColumn, "pattern <number>")) return;
    const auto number = Number(tokens[1], 0, kMaxPatternCount - 1, "pattern number");
    // Numbers must follow on without gaps, because a pattern is known later by its index alone:
    // after patterns 0 and 1 the text must say "pattern 2".
    if (number && *number != int(song.patterns.size())) {
      Problem(tokens[1].column, "expected pattern " + std::to_string(song.patterns.size()) +
                                    ": patterns are numbered from 0 in order");
    }
    if (song.patterns.size() == size_t(kMaxPatternCount)) {
      Problem(tokens[0].column, "more than 255 patterns");
      return;
    }
    // Even a misnumbered pattern is read, so that its rows are checked too.
    song.patterns.emplace_back();
    patternLines.push_back(line);
    // Rows ascend within a pattern, so each new one may start at row 0 again.
    lastRow = -1;
  }

  void NoteToken(const Token& token, Cell& cell) {
    const std::string_view t = token.text;
    if (t == "---") return;
    // The length test has to come first, as it makes t[2] valid.
    if (t.size() == 3 && t[2] >= '0' && t[2] <= '7') {
      for (int n = 0; n < 12; ++n) {
        if (t.substr(0, 2) == kNoteNames[n]) {
          // "C#4" matches at n = 1 and becomes note 2, octave 4. Names are compared exactly, so
          // lower case is an unknown note.
          cell.note = uint8_t(n + 1);
          cell.octave = uint8_t(t[2] - '0');
          return;
        }
      }
    }
    Problem(token.column,
            "unknown note " + Quote(t) + " (C-4, C#4 .. B-7 with octave 0..7, or --- for none)");
  }

  void InstrumentToken(const Token& token, Cell& cell) {
    if (token.text == "..") return;
    const auto number = DecimalValue(token.text);
    // "7" and "07" are both taken, "007" is not. "00" passes here and fails the range test below;
    // a cell without instrument is written "..".
    if (!number || token.text.size() > 2) {
      Problem(token.column, "instrument must be 01..26 or .., not " + Quote(token.text));
      return;
    }
    if (*number < 1 || *number > kInstrumentCount) {
      Problem(token.column, "instrument " + std::to_string(*number) + " out of range 1..26");
      return;
    }
    cell.instrument = uint8_t(*number);
    // emplace keeps an entry that is already there, so the first use in the text stays. The
    // message is left empty, because Finish takes just the place from it.
    firstUse.emplace(*number, TextProblem{line, token.column, {}});
  }

  void EffectTokens(const Token& effectToken, const Token& parameterToken, Cell& cell) {
    // Effect and parameter stay 0, the same cell as one written "0 0:0".
    if (effectToken.text == ".") {
      if (parameterToken.text != "...") {
        Problem(parameterToken.column, "a cell without effect has ... as its parameter");
      }
      return;
    }
    const auto effect = effectToken.text.size() == 1 ? HexDigit(effectToken.text[0]) : std::nullopt;
    if (!effect) {
      Problem(effectToken.column,
              "effect must be one hex digit 0..F or ., not " + Quote(effectToken.text));
      return;
    }
    cell.effect = uint8_t(*effect);
    const std::string_view p = parameterToken.text;
    // The effect decides how the parameter is written: 47 is "4:7" for a digit effect and "047" or
    // "47" for the others.
    if (IsDigitEffect(cell.effect)) {
      // Two decimal digits: tens T (0..12) and units U, written T:U.
      const size_t colon = p.find(':');
      const auto tens =
          colon == std::string_view::npos ? std::nullopt : DecimalValue(p.substr(0, colon));
      const auto units =
          colon == std::string_view::npos ? std::nullopt : DecimalValue(p.substr(colon + 1));
      // The difference is 2 when exactly one digit follows the colon: "4:7" passes with 3 - 1,
      // "4:07" gives 3 and is refused. Without a colon the empty values stop the test before the
      // subtraction.
      if (!tens || !units || p.size() - colon != 2) {
        Problem(parameterToken.column, "effect " + std::string(effectToken.text) +
                                           " takes its parameter as digits T:U, not " + Quote(p));
        return;
      }
      const int value = *tens * 10 + *units;
      // 12:7 gives 127 and is the highest allowed; 12:8 gives 128 and is refused, as the parameter
      // has seven bits in the module.
      if (value > kMaxParameter) {
        Problem(parameterToken.column,
                "parameter " + std::to_string(value) + " out of range 0..127");
        return;
      }
      cell.parameter = uint8_t(value);
      return;
    }
    const auto value = DecimalValue(p);
    if (!value) {
      Problem(parameterToken.column, "effect " + std::string(effectToken.text) +
                                         " takes a decimal number 0..127, not " + Quote(p));
      return;
    }
    if (*value > kMaxParameter) {
      Problem(parameterToken.column,
              "parameter " + std::to_string(*value) + " out of range 0..127");
      return;
    }
    cell.parameter = uint8_t(*value);
  }

  // Blank text gives an absent cell, good tokens a present one, and an empty result says that a
  // problem was recorded and the cell must not be stored.
  std::optional<Cell> CellFrom(std::string_view text, size_t from, size_t to, int channel) {
    const std::vector<Token> tokens = Tokens(text, from, to);
    Cell cell;
    if (tokens.empty()) return cell;
    // Effect and parameter come as a pair or not at all. With 3 tokens it would be unclear which
    // one is missing.
    if (tokens.size() != 2 && tokens.size() != 4) {
      Problem(tokens[0].column, "channel " + std::to_string(channel) +
                                    ": a cell is note, instrument, effect and parameter "
                                    "(\"C-4 01 0 4:7\"), note and instrument, or blank");
      return std::nullopt;
    }
    // Set by the tokens being there, not by their values: "--- .." is still an event, unlike a
    // blank cell.
    cell.present = true;
    // The three readers below return nothing, so a grown count is the sign that one of them
    // failed. At the cap it stands still, but then Parse fails anyway and drops the song.
    const size_t before = problems.size();
    NoteToken(tokens[0], cell);
    InstrumentToken(tokens[1], cell);
    if (tokens.size() == 4) EffectTokens(tokens[2], tokens[3], cell);
    if (problems.size() != before) return std::nullopt;
    return cell;
  }

  // Line calls this when the first character is a digit, so the row token is not empty. Rows the
  // text leaves out stay absent in the pattern.
  void RowLine(std::string_view text, size_t first, size_t end) {
    size_t i = first;
    while (i < end && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
    const Token rowToken{text.substr(first, i - first), int(first) + 1};
    const auto row = Number(rowToken, 0, kRowCount - 1, "row");
    if (!row) return;
    while (i < end && IsBlank(text[i])) ++i;
    if (i >= end || text[i] != '|') {
      Problem(int(i) + 1, "expected '|' after the row number");
      return;
    }
    if (song.patterns.empty()) {
      Problem(rowToken.column, "row before the first \"pattern\" line");
      return;
    }
    // An equal number is refused too, as a repeated row would overwrite the first one.
    if (*row <= lastRow) {
      Problem(rowToken.column, "row " + std::to_string(*row) + " after row " +
                                   std::to_string(lastRow) + ": rows must ascend");
      return;
    }
    // Set before the cells are read, so a row with mistakes in its cells still counts for the
    // order of the rows after it.
    lastRow = *row;
    // The pieces between the bars; a closing bar is optional.
    std::vector<std::pair<size_t, size_t>> pieces;
    size_t start = i + 1;
    // j runs to end itself, so that the last piece is closed without a bar behind it.
    for (size_t j = start; j <= end; ++j) {
      if (j == end || text[j] == '|') {
        pieces.emplace_back(start, j);
        start = j + 1;
      }
    }
    // With a closing bar there are ten pieces, the last one empty. It is dropped just when the
    // line really ends in a bar, so text behind the ninth bar is still reported as a tenth cell.
    if (pieces.size() == size_t(kChannelCount) + 1 &&
        Tokens(text, pieces.back().first, pieces.back().second).empty() && text[end - 1] == '|') {
      pieces.pop_back();
    }
    if (pieces.size() != size_t(kChannelCount)) {
      // Points at the start of the tenth cell, or behind the line when there are too few.
      const int column = pieces.size() > size_t(kChannelCount)
                             ? int(pieces[kChannelCount].first) + 1
                             : int(end) + 1;
      Problem(column, "expected 9 cells separated by '|', found " + std::to_string(pieces.size()));
      return;
    }
    Pattern& pattern = song.patterns.back();
    for (int c = 0; c < kChannelCount; ++c) {
      // A cell that failed stays absent, and the other channels of the row are still checked.
      if (auto cell = CellFrom(text, pieces[c].first, pieces[c].second, c)) {
        pattern.channels[c][*row] = *cell;
      }
    }
  }

  void Line(std::string_view text) {
    // Lines are split at the newline, so a text with CR LF endings leaves the CR here.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    size_t end = CommentStart(text);
    while (end > 0 && IsBlank(text[end - 1])) --end;
    size_t first = 0;
    while (first < end && IsBlank(text[first])) ++first;
    if (first == end) return;
    // No keyword starts with a digit, so this alone tells a row from the other lines.
    if (std::isdigit(static_cast<unsigned char>(text[first]))) {
      RowLine(text, first, end);
      return;
    }
    const int endColumn = int(end) + 1;
    constexpr std::string_view kOrder = "order";
    const size_t afterOrder = first + kOrder.size();
    // Tested before the line is split, since an order line is read without a token list. A blank
    // or the end must follow the word, so "orders" goes on to the unknown-line message.
    if (text.substr(first, kOrder.size()) == kOrder && (afterOrder == end || IsBlank(text[afterOrder]))) {
      OrderLine(text, first, end, endColumn);
      return;
    }
    const std::vector<Token> tokens = Tokens(text, first, end);
    // Blank lines have left above, so an empty list here comes from an unclosed string that is
    // already reported.
    if (tokens.empty()) return;
    const std::string_view keyword = tokens[0].text;
    if (keyword == "song") {
      HeaderLine(tokens, endColumn, true);
    } else if (keyword == "author") {
      HeaderLine(tokens, endColumn, false);
    } else if (keyword == "instrument") {
      InstrumentLine(tokens, endColumn);
    } else if (keyword == "pattern") {
      PatternLine(tokens, endColumn);
    } else {
      Problem(tokens[0].column, "unknown line " + Quote(keyword) +
                                    " (song, author, instrument, order, pattern or a row)");
    }
  }

  // Checks that need the whole text: the order list, patterns and instrument definitions.
  void Finish() {
    const int endLine = line + 1;
    if (song.patterns.empty()) problems.push_back({endLine, 1, "the song has no patterns"});
    if (song.order.empty()) problems.push_back({endLine, 1, "the song has no \"order\" line"});
    // These come in text order, so past the first kMaxProblems of them none can be among the
    // problems reported.
    size_t orderProblems = 0;
    for (size_t p = 0; p < song.order.size() && orderProblems < kMaxProblems; ++p) {
      const auto [orderLine, column] = orderPlaces[p];
      // Equality, not >=, gives the message once, at the 139th entry.
      if (p == size_t(kMaxOrderLength)) {
        problems.push_back({orderLine, column, "order list longer than 138 positions"});
        ++orderProblems;
      }
      // With no patterns at all the message above is enough; without this test each order entry
      // would add another.
      if (song.order[p] >= song.patterns.size() && !song.patterns.empty()) {
        problems.push_back(
            {orderLine, column,
             "order names pattern " + std::to_string(song.order[p]) + ", which is not defined"});
        ++orderProblems;
      }
    }
    // Added without the cap that Problem applies: which problems are kept is settled after
    // sorting, by their place in the text.
    for (const auto& [number, place] : firstUse) {
      if (instrumentLine[number - 1] == 0) {
        problems.push_back({place.line, place.column,
                            "instrument " + std::to_string(number) + " is used but not defined"});
      }
    }
  }
};

bool Parse(std::string_view text, Song& song, std::vector<TextProblem>& problems,
           std::vector<int>* patternLines) {
  // A UTF-8 byte-order mark, as some editors write at the start, is no part of the text.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // A list of its own, so that sorting and cutting leave alone what the caller's list already
  // holds.
  std::vector<TextProblem> found;
  Parser parser(found);
  size_t start = 0;
  // <= lets an empty text pass through once and gives a text that ends with a newline one last
  // empty line, which is taken off the count below.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++parser.line;
    parser.Line(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + 1;
  }
  if (start == text.size()) --parser.line;  // the text ended with a newline
  parser.Finish();
  // Problems of the final checks come last but belong in text order.
  std::stable_sort(found.begin(), found.end(), [](const TextProblem& a, const TextProblem& b) {
    // Problems at the same place compare as equal, and the stable sort keeps them in the order
    // they were found.
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  // Cut after sorting, so that the later places are the ones to go.
  if (found.size() > kMaxProblems) found.resize(kMaxProblems);
  problems.insert(problems.end(), found.begin(), found.end());
  // One problem is enough to keep the parsed song back; the caller's song and pattern lines are
  // then unchanged.
  if (!found.empty()) return false;
  song = std::move(parser.song);
  if (patternLines) *patternLines = std::move(parser.patternLines);
  return true;
}

const char* WaveName(uint8_t value) {
  static constexpr const char* kNames[4] = {"sine", "half", "abs", "pulse"};
  // The low two bits select the wave; the mask also keeps the index inside the table for any byte.
  return kNames[value & 3];
}

// Turns the five register bytes of one operator into readable words. Characteristics 21h, for
// example, print as "x1" and "hold". Flags and key scaling appear only when they are set.
std::string DescribeOperator(const char* label, uint8_t characteristics, uint8_t levels,
                             uint8_t attackDecay, uint8_t sustainRelease, uint8_t wave) {
  // The multiplier is not linear: 0 means a half, and 11, 13 and 14 sound as 10, 12 and 15.
  static constexpr const char* kFactors[16] = {"0.5", "1", "2",  "3",  "4",  "5",  "6",  "7",
                                               "8",   "9", "10", "10", "12", "12", "15", "15"};
  std::string out = label;
  out += " x" + std::string(kFactors[characteristics & 0x0F]);
  out += " tl" + std::to_string(levels & 0x3F);
  out += " a" + std::to_string(attackDecay >> 4) + " d" + std::to_string(attackDecay & 0x0F);
  out += " s" + std::to_string(sustainRelease >> 4) + " r" + std::to_string(sustainRelease & 0x0F);
  out += " " + std::string(WaveName(wave));
  if (characteristics & 0x20) out += " hold";
  if (characteristics & 0x10) out += " ksr";
  if (characteristics & 0x80) out += " am";
  if (characteristics & 0x40) out += " vib";
  if (levels >> 6) out += " ksl" + std::to_string(levels >> 6);
  return out;
}

}  // namespace

std::string FormatProblem(std::string_view fileName, const TextProblem& problem) {
  return std::string(fileName) + ":" + std::to_string(problem.line) + ":" +
         std::to_string(problem.column) + ": error: " + problem.message;
}

bool ParseSongText(std::string_view text, Song& song, std::vector<TextProblem>& problems) {
  return Parse(text, song, problems, nullptr);
}

// Parses, then packs into a local buffer, so the caller's module changes only on success.
bool BuildModuleFromText(std::string_view text, std::vector<uint8_t>& module,
                         std::vector<TextProblem>& problems) {
  Song parsed;
  std::vector<int> patternLines;
  if (!Parse(text, parsed, problems, &patternLines)) return false;
  PackProblem problem;
  std::vector<uint8_t> bytes;
  // The parser has checked names, ranges, patterns and order. What can still fail here is the
  // number of different tracks and the size of the module.
  if (!PackSong(parsed, bytes, problem)) {
    const bool atPattern = problem.pattern >= 0 && size_t(problem.pattern) < patternLines.size();
    std::string message = problem.message;
    if (atPattern && problem.channel >= 0) {
      message = "channel " + std::to_string(problem.channel) + ": " + message;
    }
    problems.push_back({atPattern ? patternLines[problem.pattern] : 1, 1, message});
    return false;
  }
  module = std::move(bytes);
  return true;
}

// Writes a cell in the form CellFrom reads. The note must be at most 12, because it indexes
// kNoteNames without a check.
std::string CellText(const Cell& cell) {
  if (!cell.present) return std::string(kCellWidth, ' ');
  std::string out;
  out += cell.note == 0 ? std::string("---")
                        : std::string(kNoteNames[cell.note - 1]) + char('0' + cell.octave);
  char instrument[16];
  std::snprintf(instrument, sizeof instrument, "%02u", unsigned(cell.instrument));
  out += cell.instrument == 0 ? " .." : std::string(" ") + instrument;
  // Effect 0 with parameter 0 prints as no effect, and reads back as the same two zeros.
  if (cell.effect == 0 && cell.parameter == 0) {
    out += " . ...";
  } else {
    out += ' ';
    out += "0123456789ABCDEF"[cell.effect & 0x0F];
    out += ' ';
    if (IsDigitEffect(cell.effect)) {
      // 47 prints as "4:7" and 127 as "12:7", the split that EffectTokens undoes with T * 10 + U.
      out += std::to_string(cell.parameter / 10) + ":" + std::to_string(cell.parameter % 10);
    } else {
      char number[16];
      std::snprintf(number, sizeof number, "%03u", unsigned(cell.parameter));
      out += number;
    }
  }
  return out;
}

std::string DescribeRegisters(const Instrument& instrument) {
  const auto& r = instrument.registers;
  std::string out = DescribeOperator("mod", r[0], r[1], r[2], r[3], r[4]);
  out += " | " + DescribeOperator("car", r[5], r[6], r[7], r[8], r[9]);
  // Register C0h holds the feedback in bits 1..3 and the connection in bit 0: 0Eh prints as "fb7
  // fm", 0Fh as "fb7 add".
  out += " | fb" + std::to_string((r[10] >> 1) & 7) + ((r[10] & 1) ? " add" : " fm");
  return out;
}

std::string PrintSongText(const Song& song) {
  std::string out;
  out += "song " + Quote(EscapeText(song.name)) + "\n";
  out += "author " + Quote(EscapeText(song.author)) + "\n";

  // Indexed by instrument number. Element 0 collects the cells without an instrument and is not
  // looked at again.
  std::array<bool, kInstrumentCount + 1> used{};
  for (const Pattern& pattern : song.patterns) {
    for (const Track& track : pattern.channels) {
      for (const Cell& cell : track) {
        if (cell.present && cell.instrument <= kInstrumentCount) used[cell.instrument] = true;
      }
    }
  }
  bool firstInstrument = true;
  for (int i = 0; i < kInstrumentCount; ++i) {
    const Instrument& instrument = song.instruments[i];
    // An empty instrument that a cell uses is still printed, because the parser refuses one that
    // is used but not defined.
    if (instrument.IsEmpty() && !used[i + 1]) continue;
    if (firstInstrument) out += "\n";
    firstInstrument = false;
    char number[16];
    std::snprintf(number, sizeof number, "%02d", i + 1);
    // 23 plain characters and two quotes make 25, so 26 lines the registers up. A name longer
    // through its escapes pushes them to the right.
    out += "instrument " + std::string(number) + " " + Pad(Quote(EscapeText(instrument.name)), 26);
    for (int r = 0; r < kRegisterCount; ++r) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%02X", instrument.registers[r]);
      // Wider gaps before R5 and R10 set apart the modulator, the carrier and the last register.
      // The parser takes several blanks as one gap.
      out += (r == 5 || r == 10) ? "  " : " ";
      out += hex;
    }
    // The description stands behind a ';', so the parser skips it: the hex bytes alone count, and
    // editing these words changes nothing.
    out += "\n    ; " + DescribeRegisters(instrument) + "\n";
  }

  out += "\n";
  // 16 entries to a line; on reading, OrderLine joins the lines into one list again.
  for (size_t p = 0; p < song.order.size(); p += 16) {
    out += "order";
    for (size_t q = p; q < song.order.size() && q < p + 16; ++q) {
      out += " " + std::to_string(song.order[q]);
    }
    out += "\n";
  }

  for (size_t k = 0; k < song.patterns.size(); ++k) {
    // The channel heading starts with ';' and is a comment to the parser.
    out += "\npattern " + std::to_string(k) + "\n;  |";
    for (int c = 0; c < kChannelCount; ++c) {
      out += " " + Pad("chan " + std::to_string(c), kCellWidth) + " |";
    }
    out += "\n";
    // All 64 rows are printed, the empty ones too, so each pattern is a full grid to edit. Every
    // line has a closing bar, which RowLine accepts.
    for (int row = 0; row < kRowCount; ++row) {
      char number[16];
      std::snprintf(number, sizeof number, "%02d", row);
      out += std::string(number) + " |";
      for (int c = 0; c < kChannelCount; ++c) {
        out += " " + CellText(song.patterns[k].channels[c][row]) + " |";
      }
      out += "\n";
    }
  }
  return out;
}

}  // namespace song
