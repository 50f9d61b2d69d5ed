// Another program as the renderer of a log, for measuring any emulator against the
// recordings: a shell command that reads the log on its standard input and writes the
// chip's samples on its standard output, signed 16-bit little-endian mono at 49716 Hz.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace opl2ref {

// Runs `command` (through /bin/sh) with the log file as its standard input and returns the
// samples it writes. False with error when it cannot be started, ends with a code other than
// 0 or by a signal, writes an odd number of bytes, or more than maxSamples samples (it is
// stopped then).
bool RenderWithCommand(const std::string& command, const std::filesystem::path& log,
                       uint64_t maxSamples, std::vector<int16_t>& samples, std::string& error);

}  // namespace opl2ref
