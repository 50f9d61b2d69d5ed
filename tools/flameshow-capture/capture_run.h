// One run of flameshow-capture: checks the command line and the output paths, runs the show
// on the capture clock and puts the finished outputs in place.
#pragma once

#include <string>
#include <vector>

// Exit codes of the tool.
constexpr int kCaptureDone = 0;
constexpr int kCaptureFailed = 1;
constexpr int kCaptureBadUsage = 2;

// `args` without the program name; `argv0` helps to find the show's data.
int RunCapture(const std::vector<std::string>& args, const char* argv0);
