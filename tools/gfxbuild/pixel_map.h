// Picture sources as text: a colour legend (one character per colour) and pixel maps drawn
// with its characters.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Character -> file colour: a show colour 1..127, or 255 for transparent; -1 undefined.
struct Legend {
  std::array<int, 256> colourOf;
  std::vector<std::pair<std::string, int>> names;  // name -> colour, for the scene script
  Legend() { colourOf.fill(-1); }
};

struct PixelMap {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> pixels;  // file colours, 255 transparent
};

// Legend lines: "<char> <index or -> [name]"; '#' starts a comment line. `path` names the
// text in messages. Returns "" or an error message naming the file and line.
std::string ParseLegend(std::string_view text, const std::string& path, Legend* legend);
// Checks one legend entry and adds it.
std::string AddLegendEntry(Legend* legend, char symbol, const std::string& value, const std::string& name);

// A pixel map: comment lines ('#'), optional "colour <char> <index or ->" lines that add to
// the legend for this file, then a line "picture" and the rows, all of one width.
std::string ParsePixelMap(std::string_view text, const std::string& path, const Legend& legend, PixelMap* map);
