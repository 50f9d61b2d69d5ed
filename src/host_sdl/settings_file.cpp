// The window's remembered settings: read once at the start, written when a key changes one.
#include "host_sdl/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host_sdl/host_options.h"

namespace {

// Larger than any file of these few lines can sensibly be.
constexpr std::streamsize kLargestFile = 64 * 1024;

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// The setting's name of a "name = value" line ("" for comments, blank and other lines).
std::string NameOf(const std::string& line, std::string* value) {
  const std::string t = Trim(line);
  if (t.empty() || t[0] == '#') return "";
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return "";
  if (value != nullptr) *value = Trim(t.substr(eq + 1));
  return Trim(t.substr(0, eq));
}

}  // namespace

std::string SettingsFile::DefaultPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') return std::string(config) + "/flameshow/settings";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/flameshow/settings";
  return "";
}

std::string SettingsFile::Load() {
  lines_.clear();
  fullscreen_.reset();
  scaling_.reset();
  if (path_.empty()) return "";
  // A file that is not there, or in a folder this user cannot look into (a HOME that is not
  // the user's own), is no file yet; the first setting written says why it cannot be kept.
  struct stat there {};
  if (::stat(path_.c_str(), &there) != 0) return "";
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    return "flameshow: " + path_ + ": " + std::strerror(errno) + "; the settings are not remembered";
  }
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kLargestFile) {
    ::close(fd);
    return "flameshow: " + path_ + ": not a settings file; it is left alone";
  }
  text.resize(size_t(st.st_size));
  const ssize_t got = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (got < 0) return "flameshow: " + path_ + ": " + std::strerror(errno) + "; the settings are not remembered";
  text.resize(size_t(got));

  std::istringstream in(text);
  std::string bad;
  for (std::string line; std::getline(in, line);) {
    lines_.push_back(line);
    std::string value;
    const std::string name = NameOf(line, &value);
    // Settings of other names (of a later version, say) are kept as they are.
    bool understood = true;
    if (name == "fullscreen") {
      understood = value == "yes" || value == "no";
      if (understood) fullscreen_ = value == "yes";
    } else if (name == "scaling") {
      const auto mode = ScalingModeFromWord(value);
      understood = mode.has_value();
      if (understood) scaling_ = mode;
    } else if (name.empty()) {
      understood = Trim(line).empty() || Trim(line)[0] == '#';
    }
    if (!understood && bad.empty()) bad = "line " + std::to_string(lines_.size());
  }
  if (!bad.empty()) return "flameshow: " + path_ + ": " + bad + " cannot be read; passed over";
  return "";
}

std::string SettingsFile::SetFullscreen(bool fullscreen) {
  fullscreen_ = fullscreen;
  return Set("fullscreen", fullscreen ? "yes" : "no");
}

std::string SettingsFile::SetScaling(ScalingMode mode) {
  scaling_ = mode;
  return Set("scaling", std::string(ScalingModeWord(mode)));
}

std::string SettingsFile::Set(const std::string& name, const std::string& value) {
  if (path_.empty()) return "";
  bool found = false;
  for (std::string& line : lines_) {
    if (NameOf(line, nullptr) == name) {
      if (found) continue;
      line = name + " = " + value;
      found = true;
    }
  }
  if (!found) lines_.push_back(name + " = " + value);
  std::string text;
  for (const std::string& line : lines_) text += line + "\n";

  const std::filesystem::path path(path_);
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string temporary = path_ + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  auto failed = [&](int error) {
    return "flameshow: " + path_ + ": " + std::strerror(error) + "; the setting is not remembered";
  };
  if (fd < 0) return failed(errno);
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return failed(error);
    }
    p += n;
    left -= size_t(n);
  }
  int error = ::fsync(fd) != 0 ? errno : 0;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return failed(error);
  }
  return "";
}
