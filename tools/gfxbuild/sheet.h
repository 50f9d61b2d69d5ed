// A contact sheet of pictures: each one four times enlarged on a grey checker board, in the
// order given, for looking at the built pictures by eye.
#pragma once

#include <string>
#include <vector>

// Reads the PCX files and writes the sheet as a PNG file; returns "" or an error message.
std::string WriteSheet(const std::vector<std::string>& pictures, const std::string& outPath);
