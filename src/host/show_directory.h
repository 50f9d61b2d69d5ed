// Finding the folder that holds the show's pictures and song.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The folder named by FLAMESHOW_DATA, as it is, if that is set. Otherwise the first of the
// working directory, the data folder beside the program (build tree) and the installed one
// that holds every one of `files` (DOS paths: "KLUVENOR.AMD", "GFX\HINTER~2.PCX", ...) as a
// readable file; a stray song or a half-empty GFX folder does not count. If none holds them
// all, the first that holds any of them (its faults are then reported against it), else the
// working directory. `argv0` locates the program.
std::string FindShowDirectory(const char* argv0, const std::vector<std::string_view>& files);
// True if `dir` holds the background picture or the song (names matched as DOS matches them):
// a folder meant as the show's data, complete or not.
bool HoldsShowData(const std::string& dir);
// True if `dir` holds every one of `files` as a readable file.
bool HoldsAllShowFiles(const std::string& dir, const std::vector<std::string_view>& files);
