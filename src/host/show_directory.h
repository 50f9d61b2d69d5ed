// Finding the folder that holds the show's pictures and song.
#pragma once

#include <string>

// The working directory if it holds the show's data, else the data folder beside the
// program (build tree) or the installed one. `argv0` locates the program.
std::string FindShowDirectory(const char* argv0);
// True if `dir` holds GFX/ and the song (names matched as DOS matches them).
bool HoldsShowData(const std::string& dir);
