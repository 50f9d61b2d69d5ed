// Parsing of the colour legend and of text pixel maps.
#include "pixel_map.h"

#include <algorithm>
#include <sstream>

#include "pc/default_palette.h"
#include "pcxfile/show_colours.h"

namespace {

// Messages count lines from 1, so callers pass their index plus one.
std::string Where(const std::string& path, int lineNumber) {
  return path + ":" + std::to_string(lineNumber) + ": ";
}

// Dropping '\r' lets files with CRLF line ends parse alike. Blanks at the end of a picture row go
// too, so a blank cannot stand for the last pixel of a row.
std::string TrimRight(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.pop_back();
  return s;
}

// The lines of a text, without their line ends and trailing blanks.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    // Without a further newline, find gives npos, and min turns that into the end of the text. A
    // final newline adds no empty line: "a\n" gives one line.
    const size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(TrimRight(std::string(text.substr(start, end - start))));
    start = end + 1;
  }
  return lines;
}

}  // namespace

// The value must not be empty; both parsers test that before they call. The legend changes only
// after the value has passed, so a refused entry leaves it as it was.
std::string AddLegendEntry(Legend* legend, char symbol, const std::string& value, const std::string& name) {
  int colour;
  if (value == "-") {
    colour = pcxfile::kTransparentIndex;
  } else {
    size_t used = 0;
    try {
      // stoi stops at the first character it cannot use: of "12x" it takes 2 of 3, which is
      // refused below. No number, or one too large for an int, throws and ends in the same
      // message.
      colour = std::stoi(value, &used);
    } catch (...) {
      used = 0;
    }
    if (used != value.size()) return "colour '" + value + "' is not a number or '-'";
    if (!pcxfile::IsCanonicalShowColour(pc::BiosDefaultPalette(), colour)) {
      return "colour " + value +
             " is not one of the show colours (the lowest entry of 1..127 of the VGA default palette with its value)";
    }
  }
  // The cast keeps a char above 127, which may be negative, from indexing before the array. A
  // later entry for the same character replaces the earlier one, while names are appended.
  legend->colourOf[uint8_t(symbol)] = colour;
  if (!name.empty()) legend->names.emplace_back(name, colour);
  return "";
}

std::string ParseLegend(std::string_view text, const std::string& path, Legend* legend) {
  const std::vector<std::string> lines = Lines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line.substr(1));
    std::string value, name;
    fields >> value >> name;
    if (line.size() < 3 || line[1] != ' ' || value.empty()) {
      return Where(path, int(i + 1)) + "expected '<character> <colour> [name]'";
    }
    const std::string error = AddLegendEntry(legend, line[0], value, name);
    if (!error.empty()) return Where(path, int(i + 1)) + error;
  }
  return "";
}

std::string ParsePixelMap(std::string_view text, const std::string& path, const Legend& sharedLegend, PixelMap* map) {
  const std::vector<std::string> lines = Lines(text);
  // A copy, so the 'colour' lines of one file do not reach the shared legend or other pixel maps.
  Legend legend = sharedLegend;
  size_t i = 0;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    // After this line '#' no longer starts a comment: it is a pixel like any other character, and
    // only empty lines at the end are dropped.
    if (line == "picture") break;
    std::istringstream fields(line);
    std::string keyword, symbol, value;
    fields >> keyword >> symbol >> value;
    if (keyword != "colour" || symbol.size() != 1 || value.empty()) {
      return Where(path, int(i + 1)) + "expected 'colour <character> <colour>' or 'picture'";
    }
    const std::string error = AddLegendEntry(&legend, symbol[0], value, "");
    if (!error.empty()) return Where(path, int(i + 1)) + error;
  }
  if (i == lines.size()) return path + ": no 'picture' line";
  size_t last = lines.size();
  while (last > i + 1 && lines[last - 1].empty()) --last;

  PixelMap result;
  result.height = int32_t(last - (i + 1));
  if (result.height < 1) return path + ": the picture has no rows";
  result.width = int32_t(lines[i + 1].size());
  for (size_t r = i + 1; r < last; ++r) {
    const std::string& row = lines[r];
    if (int32_t(row.size()) != result.width) {
      return Where(path, int(r + 1)) + "row is " + std::to_string(row.size()) + " wide, the first row " +
             std::to_string(result.width);
    }
    for (size_t c = 0; c < row.size(); ++c) {
      const int colour = legend.colourOf[uint8_t(row[c])];
      // -1 marks a character that no entry defined; past this test the value is a file colour and
      // fits a byte.
      if (colour < 0) {
        return Where(path, int(r + 1)) + "column " + std::to_string(c + 1) + ": character '" +
               std::string(1, row[c]) + "' is not in the legend";
      }
      result.pixels.push_back(uint8_t(colour));
    }
  }
  *map = std::move(result);
  return "";
}
