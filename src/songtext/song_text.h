// The song text: a tracker-like plain-text form of an AMD module that people write and read.
// docs/SONG-FORMAT.md describes it with an example.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "songtext/song_model.h"

namespace song {

// A problem at a place in the text; line and column count from 1.
struct TextProblem {
  int line = 0;
  int column = 0;
  std::string message;
};

// "file:line:column: error: message"
std::string FormatProblem(std::string_view fileName, const TextProblem& problem);

// Reads a song text. Returns false, with every problem found (in text order), when the text
// is not a valid song; song is then left unchanged.
bool ParseSongText(std::string_view text, Song& song, std::vector<TextProblem>& problems);

// Parses and packs a song text into module bytes. Problems of packing (too many tracks, a
// module too large) are placed at the line of the pattern where the limit was crossed.
bool BuildModuleFromText(std::string_view text, std::vector<uint8_t>& module,
                         std::vector<TextProblem>& problems);

// Prints the song in its one canonical form: every instrument that has a name or register
// bytes or is used, each with a comment decoding its registers; the order list; and every
// pattern with all 64 rows. ParseSongText of the result gives the same song.
std::string PrintSongText(const Song& song);

// The text of one cell as printed in a pattern row: 12 characters ("C#4 01 0 4:7"), 13 for
// a digit parameter of 100 or more, blank for a row without an event.
std::string CellText(const Cell& cell);

// The register comment printed under an instrument, without the leading "; ".
std::string DescribeRegisters(const Instrument& instrument);

}  // namespace song
