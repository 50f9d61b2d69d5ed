// What amdtool play shows: the live view on a terminal, or plain progress lines.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace amdtool {

struct ChannelShown {
  uint8_t note = 0;        // 1..12 (C..B) of the last note, 0 none
  uint8_t octave = 0;
  uint8_t instrument = 0;  // 0 none
  std::string instrumentName;
  uint8_t effect = 0;
  uint8_t parameter = 0;
  float level = 0;  // the channel's output, 0..1 of full scale
};

struct PlayShown {
  std::string file;   // the file's name
  std::string title;  // the song name
  std::string author;
  size_t song = 0, songs = 1;  // which of the files, from 0
  uint8_t order = 0, orderCount = 1, pattern = 0, row = 0, speed = 6;
  double elapsed = 0, total = 0;  // seconds
  uint64_t passes = 1;            // the passes that total holds
  bool loops = true;              // the song comes back to a row it played (found by the pass)
  uint8_t loopOrder = 0, loopRow = 0;
  bool paused = false, muted = false;
  int volume = 100;  // per cent
  std::array<ChannelShown, 9> channels;
  std::string message;  // the last file that could not be played, say
};

// "m:ss.d"
std::string PlayTime(double seconds);
// "C#4", or "---" for none.
std::string NoteName(uint8_t note, uint8_t octave);
// The effect as a few words ("slide up 5", "speed 3"), "" for none.
std::string EffectName(uint8_t effect, uint8_t parameter);

// The view's lines for a terminal of `columns` x `rows`: none wider than columns - 1 (in
// characters), at most `rows` of them; `unicode` draws the meters with block characters.
std::vector<std::string> ViewLines(const PlayShown& shown, int columns, int rows, bool unicode);
// One line without control codes, for output that is no terminal.
std::string ProgressLine(const PlayShown& shown);

}  // namespace amdtool
