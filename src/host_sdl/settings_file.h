// What the window remembers between runs (fullscreen, the scaling), in a small text file of
// "name = value" lines under $XDG_CONFIG_HOME/flameshow/ (else ~/.config/flameshow/). A line
// that cannot be read is reported once and passed over; writing one setting keeps every other
// line of the file as it was.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host_sdl/picture_scaler.h"

class SettingsFile {
 public:
  // The file's place from the environment ("" if neither XDG_CONFIG_HOME nor HOME is set).
  static std::string DefaultPath();

  explicit SettingsFile(std::string path) : path_(std::move(path)) {}

  // Reads the file; a missing file is no problem. Returns "" or one line saying what was
  // wrong (the settings that could be read are kept).
  std::string Load();

  std::optional<bool> Fullscreen() const { return fullscreen_; }
  std::optional<ScalingMode> Scaling() const { return scaling_; }

  // Changes one setting and writes the file at once (through a temporary file renamed into
  // place). Returns "" or one line saying why it could not be written.
  std::string SetFullscreen(bool fullscreen);
  std::string SetScaling(ScalingMode mode);

 private:
  std::string Set(const std::string& name, const std::string& value);

  std::string path_;
  std::vector<std::string> lines_;  // as read, for the lines of other settings
  std::optional<bool> fullscreen_;
  std::optional<ScalingMode> scaling_;
};
