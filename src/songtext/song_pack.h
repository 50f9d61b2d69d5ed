// Packing a song into the bytes of an AMD module and reading a module back into a song.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "songtext/song_model.h"

namespace song {

// Why a song cannot be packed or a module cannot be read. pattern (and channel, where one is
// to blame) name the place in the song, or are -1 when the whole song is concerned.
struct PackProblem {
  std::string message;
  int pattern = -1;
  int channel = -1;
};

// The packed items of one track (skip bytes and 3-byte events), without the track number.
// A run of empty rows becomes one skip byte; a track ends with the item that reaches row 64.
std::vector<uint8_t> PackTrack(const Track& track);

// Lays the song out as a module: header text, 26 instrument records, song length, last
// pattern number, order list, pattern table and the tracks. Identical tracks are stored once;
// tracks are numbered in the order they first appear (pattern 0 channel 0, channel 1, ...)
// and stored in that order. Returns false with the problem when the song breaks a limit.
bool PackSong(const Song& song, std::vector<uint8_t>& module, PackProblem& problem);

// Reads any module that meets the format's rules. Things a song cannot hold are left out:
// header and name bytes after the last non-zero byte, order-list bytes past the song length,
// tracks no pattern names, the octave bits of events without a note, and bytes after the
// last track. Returns false with the problem for a file that is not a playable module.
bool UnpackSong(std::span<const uint8_t> module, Song& song, PackProblem& problem);

}  // namespace song
