// A contact sheet of pictures: each one four times enlarged on a grey checker board, in the
// order given, for looking at the built pictures by eye.
#pragma once

#include <string>
#include <vector>

#include "pcxfile/pcx_file.h"
#include "pcxfile/png_file.h"

// The sheet of the pictures (at most 2^26 pixels); returns "" or an error message.
std::string MakeSheet(const std::vector<pcxfile::Picture>& pictures, pcxfile::RgbaImage* sheet);
