// One run of flameshow-capture: checks the command line and the output paths, runs the show
// on the capture clock and puts the finished outputs in place.
#pragma once

#include <cstdint>
#include <string>

#include "cli/command_line.h"

// The command of the tool (capture_options.h holds its table).
int RunCapture(const cli::Arguments& parsed);

// The program as it was started, for finding the show's data beside it.
void SetCaptureProgram(const char* argv0);

// The progress line's text after `frames` of `total` frames in `seconds`:
// "frame 1724/2521, 68 %, 4 s left" (no time left until a few frames have been seen).
std::string ProgressText(uint64_t frames, uint64_t total, double seconds);
