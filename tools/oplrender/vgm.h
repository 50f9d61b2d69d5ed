// Reads the YM3812 part of a VGM file (version 1.51 or later) into chip register writes and
// waits, the waits converted from the file's 44100 Hz to the chip's sample rate.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "opl2/register_log.h"

namespace oplrender {

// Parses `data` as a VGM file and plays its loop `loops` times in all (a file without a
// loop plays once). Returns false with a one-line reason on a malformed file, on a file
// without a YM3812 and on unknown commands.
bool ParseVgm(const std::vector<uint8_t>& data, int loops, opl2::RegisterLog& log,
              std::string& error);

}  // namespace oplrender
