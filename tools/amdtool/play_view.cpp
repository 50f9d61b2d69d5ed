// The player's view, drawn as text lines that fit the terminal.
#include "play_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace amdtool {
namespace {

// Turns a PlayShown record into text and touches neither player nor terminal. ViewLines builds the
// texts, fits them to the width with Cut, Pad and Spread, and then picks the lines the height
// allows; ProgressLine is the one-line form for other output. Widths are counted in characters
// rather than bytes, because the meters, arrows and state signs take several bytes each in UTF-8.
constexpr double kMeterFloorDb = -48;  // the meter's left end

// Characters in a UTF-8 string (the view's texts are ASCII but for the meters' blocks).
size_t Columns(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a character and are not counted, so the three bytes of a
  // block count as one.
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// Stops only at the first byte of a character, so none is split and the last one kept has all its
// bytes.
std::string Cut(const std::string& s, size_t columns) {
  size_t n = 0, i = 0;
  for (; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == columns) break;
      ++n;
    }
  }
  return s.substr(0, i);
}

// Cutting first keeps the subtraction from going below zero.
std::string Pad(const std::string& s, size_t columns) {
  std::string out = Cut(s, columns);
  out.append(columns - Columns(out), ' ');
  return out;
}

// `left`, and `right` at the right end of `columns` when both fit.
std::string Spread(const std::string& left, const std::string& right, size_t columns) {
  const size_t l = Columns(left), r = Columns(right);
  // At least two blanks must stay between them, or `right` is dropped whole: 10 and 7 characters
  // fit in 19 columns but not in 18.
  if (l + 2 + r > columns) return Cut(left, columns);
  return left + std::string(columns - l - r, ' ') + right;
}

// Text beyond 159 characters is cut off, so titles and file names, which may be long, are joined
// on outside.
std::string Format(const char* format, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

std::string Meter(float level, size_t width, bool unicode) {
  double fraction = 0;
  // The scale is in decibels, from -48 at the left to 0 at the right. A level of 0.1 is -20 dB, so
  // the fraction is 28/48 and 12 of 20 cells are filled. Zero is kept away from the logarithm.
  if (level > 0) fraction = std::clamp((20 * std::log10(double(level)) - kMeterFloorDb) / -kMeterFloorDb, 0.0, 1.0);
  const size_t filled = size_t(std::lround(fraction * double(width)));
  std::string out;
  for (size_t i = 0; i < width; ++i) {
    if (unicode) {
      out += i < filled ? "\u2588" : "\u00b7";
    } else {
      out += i < filled ? '#' : '.';
    }
  }
  return out;
}

}  // namespace

// Rounds down to tenths before splitting, so the seconds never show as 60: 59.97 gives 0:59.9, and
// 83.46 gives 834 tenths and 1:23.4. Negative times count as 0.
std::string PlayTime(double seconds) {
  const int tenths = int(std::floor(std::max(0.0, seconds) * 10));
  return Format("%d:%02d.%d", tenths / 600, tenths / 10 % 60, tenths % 10);
}

// The result is three characters wide in every case, which keeps the channel columns aligned; the
// remainder holds the octave to one digit. Note 2 in octave 4 is C#4.
std::string NoteName(uint8_t note, uint8_t octave) {
  static const char* const kNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"};
  if (note < 1 || note > 12) return "---";
  return std::string(kNames[note - 1]) + char('0' + octave % 10);
}

// Effect 0 means none only when its parameter is 0 too: with 55 it reads "arpeggio 55". Numbers
// from 10 up have no name and are shown as "effect 12 3".
std::string EffectName(uint8_t effect, uint8_t parameter) {
  static const char* const kNames[10] = {"arpeggio", "slide up", "slide down", "levels", "volume",
                                         "jump",     "break",    "speed",      "porta",  "extended"};
  if (effect == 0 && parameter == 0) return "";
  const std::string name = effect < 10 ? kNames[effect] : "effect " + std::to_string(effect);
  return name + " " + std::to_string(parameter);
}

std::vector<std::string> ViewLines(const PlayShown& s, int columnsIn, int rowsIn, bool unicode) {
  // Widths under 20 count as 20, so the subtractions below start from at least 19. The terminal's
  // last column stays free.
  const size_t columns = size_t(std::max(columnsIn, 20)) - 1;
  const size_t rows = size_t(std::max(rowsIn, 1));

  std::string title = s.title.empty() ? s.file : s.title;
  if (!s.author.empty()) title += unicode ? " \u00b7 " + s.author : " - " + s.author;
  const std::string which = s.songs > 1 ? Format("%zu/%zu  ", s.song + 1, s.songs) + s.file : s.file;
  const std::string position = Format(" order %u/%u  pattern %u  row %2u  speed %u", unsigned(s.order),
                                      unsigned(s.orderCount), unsigned(s.pattern), unsigned(s.row), unsigned(s.speed));
  std::string time = PlayTime(s.elapsed) + " / " + PlayTime(s.total);
  std::string state = s.paused ? (unicode ? " \u275a\u275a paused" : " || paused") : (unicode ? " \u25b6 playing" : " > playing");
  state += Format("   volume %d%%", s.volume) + (s.muted ? "  muted" : "");
  std::string loop = s.loops ? Format("loops to order %u row %u", unsigned(s.loopOrder), unsigned(s.loopRow)) : "";
  if (s.passes > 1) loop = Format("%llu passes, ", static_cast<unsigned long long>(s.passes)) + loop;

  // Channel lines: number, note, instrument, effect, meter.
  const size_t nameWidth = std::clamp<size_t>(columns / 5, 6, 22);
  // Number, note, instrument number, name with a blank, effect with a blank; this must match the
  // pieces joined in the loop below. For 80 columns, 79 are used: the name gets 15, the fixed part
  // is 42 and the meter 37.
  const size_t fixed = 3 + 5 + 3 + nameWidth + 1 + 15;
  // A meter of fewer than five cells is left out.
  const size_t meterWidth = columns > fixed + 4 ? columns - fixed : 0;
  std::vector<std::string> channels;
  for (size_t c = 0; c < s.channels.size(); ++c) {
    const ChannelShown& ch = s.channels[c];
    std::string line = Format("%2zu ", c + 1) + NoteName(ch.note, ch.octave) + "  ";
    line += ch.instrument != 0 ? Format("%2u ", unsigned(ch.instrument)) : std::string("-- ");
    line += Pad(ch.instrumentName, nameWidth) + " ";
    line += Pad(EffectName(ch.effect, ch.parameter), 14) + " ";
    if (meterWidth > 0) line += Meter(ch.level, meterWidth, unicode);
    channels.push_back(Cut(line, columns));
  }

  // Padded to the same widths as a channel line, so "effect" stands above its column.
  const std::string head = Pad("ch note  instrument", 3 + 5 + 3 + nameWidth + 1) + "effect";
  const std::string help = "space pause  q quit  " + std::string(unicode ? "\u2190 \u2192" : "<- ->") +
                           " order  + - volume  m mute" + (s.songs > 1 ? "  n p song" : "");

  // What goes first when the terminal is short: the blank lines, the help, the header row,
  // the loop.
  std::vector<std::string> lines;
  const bool roomy = rows >= 18, helpLine = rows >= 16, headRow = rows >= 15, loopLine = rows >= 14;
  lines.push_back(Spread(" " + title, which, columns));
  // A narrow terminal has the time beside the state instead of the loop.
  if (Columns(position) + 2 + Columns(time) <= columns) {
    lines.push_back(Spread(position, time, columns));
    lines.push_back(Spread(state, loopLine ? loop : "", columns));
  } else {
    lines.push_back(Cut(position, columns));
    lines.push_back(Spread(state, " " + time, columns));
  }
  if (roomy) lines.push_back("");
  if (headRow) lines.push_back(Cut(head, columns));
  for (const std::string& line : channels) lines.push_back(line);
  if (roomy) lines.push_back("");
  if (helpLine) lines.push_back(Cut(" " + help, columns));
  if (!s.message.empty()) lines.push_back(Cut(" " + s.message, columns));
  // Under 13 rows the end is cut off: the message first, then the last channels.
  if (lines.size() > rows) lines.resize(rows);
  return lines;
}

// The order counts from 0 but orderCount is a total, so the last of 20 positions reads 19/20.
std::string ProgressLine(const PlayShown& s) {
  return s.file + "  order " + std::to_string(s.order) + "/" + std::to_string(s.orderCount) + "  pattern " +
         std::to_string(s.pattern) + "  " + PlayTime(s.elapsed) + " / " + PlayTime(s.total);
}

}  // namespace amdtool
