// The window's options: how the show starts (fullscreen, scaling, sound, looping).
#include "host_sdl/host_options.h"

#include <array>
#include <utility>

namespace {

// Both lookups below search this table, so a word reads back as the mode it was written from. The
// messages in ParseHostOptions and the text of HostHelp spell the four words out again and have to
// change along with it.
constexpr std::array<std::pair<ScalingMode, std::string_view>, 4> kScalingWords = {{
    {ScalingMode::kSharp, "sharp"},
    {ScalingMode::kWholeMultiples, "whole"},
    {ScalingMode::kNearest, "nearest"},
    {ScalingMode::kCrt, "crt"},
}};

// Quoted for a message: control characters escaped, long words cut.
std::string Quoted(std::string_view word) {
  // Counts bytes of the word, not of the result: an escaped byte takes four characters, so 60
  // control characters come out as 240.
  constexpr size_t kLongest = 60;
  std::string out = "'";
  for (size_t i = 0; i < word.size() && i < kLongest; ++i) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control
    // character; unsigned, it goes through unchanged.
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (c < 0x20 || c == 0x7F) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      // High half first: 0x1B gives 1, then 11, which is 'b', so the message shows \x1b.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  if (word.size() > kLongest) out += "...";
  return out + "'";
}

}  // namespace

std::string_view ScalingModeWord(ScalingMode mode) {
  for (const auto& [m, word] : kScalingWords) {
    if (m == mode) return word;
  }
  // Reached only by a mode that has no entry in the table.
  return "sharp";
}

// The match is exact, case included: "CRT" or an empty word gives nullopt.
std::optional<ScalingMode> ScalingModeFromWord(std::string_view word) {
  for (const auto& [mode, w] : kScalingWords) {
    if (w == word) return mode;
  }
  return std::nullopt;
}

// Arguments are read left to right and a later one overrides an earlier one: "--fullscreen
// --window" ends in a window. A mistake adds a message and leaves the options set so far as they
// are.
HostOptions ParseHostOptions(const std::vector<std::string>& arguments) {
  HostOptions options;
  constexpr std::string_view kHint = "; 'flameshow --help' lists the options";
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "--help") {
      options.help = true;
    } else if (a == "--version") {
      options.version = true;
    } else if (a == "--fullscreen") {
      options.fullscreen = true;
    } else if (a == "--window") {
      options.fullscreen = false;
    } else if (a == "--mute") {
      options.mute = true;
    } else if (a == "--loop") {
      options.loop = true;
    } else if (a == "--scale" || a.rfind("--scale=", 0) == 0) {
      std::optional<std::string> word;
      if (a != "--scale") {
        // 8 is the length of "--scale=". With nothing after it the word is empty but present, so
        // it is reported as not a mode, not as missing.
        word = a.substr(8);
      } else if (i + 1 < arguments.size()) {
        // The next argument is used up whatever it is: "--scale --mute" reports '--mute' as no
        // mode and does not mute.
        word = arguments[++i];
      }
      if (!word) {
        options.mistakes.push_back("--scale needs a mode (sharp, whole, nearest or crt)" + std::string(kHint));
      } else if (auto mode = ScalingModeFromWord(*word)) {
        options.scaling = mode;
      } else {
        options.mistakes.push_back("--scale " + Quoted(*word) + " is not a mode (sharp, whole, nearest or crt)" +
                                   std::string(kHint));
      }
    } else {
      options.mistakes.push_back("unknown argument " + Quoted(a) + " ignored" + std::string(kHint));
    }
  }
  return options;
}

std::string HostHelp() {
  return "usage: flameshow [options]\n"
         "The show in a window with its music: about fifty seconds of pictures, fire and glow.\n"
         "\n"
         "options:\n"
         "  --fullscreen    start in fullscreen\n"
         "  --window        start in a window\n"
         "  --scale MODE    the scaling: sharp, whole, nearest or crt\n"
         "  --mute          start with the sound off\n"
         "  --loop          start the show again when it ends, until the window is closed\n"
         "  --help          print this help and exit\n"
         "  --version       print the version and exit\n"
         "\n"
         "Fullscreen and the scaling are remembered from the last run; an option wins over that.\n"
         "keys: Esc ends the scene, Pause pauses, Ctrl+F8 mutes, F10 cycles the scaling,\n"
         "F11 or Alt+Enter toggles fullscreen, Ctrl+F5 saves a screenshot.\n";
}
