// The window's own command line. The show takes no arguments; the program that shows it reads
// these, and passes over anything else with a word on standard error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host_sdl/picture_scaler.h"

struct HostOptions {
  bool help = false;
  bool version = false;
  std::optional<bool> fullscreen;  // --fullscreen or --window; unset: as remembered
  std::optional<ScalingMode> scaling;
  bool mute = false;
  bool loop = false;
  // One line per argument that was not understood (the show runs anyway).
  std::vector<std::string> mistakes;
};

HostOptions ParseHostOptions(const std::vector<std::string>& arguments);

// The --help text.
std::string HostHelp();

// The --scale word of a mode ("sharp", "whole", "nearest", "crt"), and back.
std::string_view ScalingModeWord(ScalingMode mode);
std::optional<ScalingMode> ScalingModeFromWord(std::string_view word);
