// The terminal of amdtool play: keys read one at a time without echo, a view drawn in place
// on the alternate screen, and the terminal given back as it was on every way out (the end,
// a failure, Ctrl+C, TERM, HUP, a crash).
#pragma once

#include <csignal>
#include <cstddef>
#include <string>
#include <vector>

namespace amdtool {

enum class Key { kPause, kQuit, kPreviousPosition, kNextPosition, kLouder, kQuieter, kMute, kNextSong, kPreviousSong };

// Typed bytes to keys: space, q, Esc, the arrow keys (as the terminal sends them, ESC [ C or
// ESC O C), + and -, m, n, p. Other bytes and sequences are dropped.
class KeyDecoder {
 public:
  void Feed(const char* bytes, size_t count, std::vector<Key>& keys);
  // Nothing more came for a moment: an Esc still waiting is the Esc key itself.
  void Idle(std::vector<Key>& keys);
  bool Waiting() const { return !pending_.empty(); }

 private:
  void Take(char c, std::vector<Key>& keys);
  std::string pending_;  // an escape sequence begun
};

class Terminal {
 public:
  // `keys`: standard input is a terminal and is read key by key without echo (signals such
  // as Ctrl+C still come as signals). `view`: standard output is a terminal and the view is
  // drawn on its alternate screen with the cursor hidden.
  Terminal(bool keys, bool view);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Waits up to `timeoutMs` for typed keys.
  void ReadKeys(int timeoutMs, std::vector<Key>& keys);
  // Draws the lines from the top left corner, each cleared to its end.
  void Draw(const std::vector<std::string>& lines);
  // The terminal's size (80 x 24 when it does not say).
  static void Size(int* columns, int* rows);
  // Gives the terminal back as it was (also done when the Terminal goes).
  void Restore();
  // Takes it again, after the program was stopped and continued (Ctrl+Z).
  void Retake();

  // INT, TERM, HUP and PIPE end the player: the signal's number once one came, else 0. The
  // program ends through Restore and then by that signal (EndBySignal).
  static int StopSignal();
  static bool SuspendAsked();  // Ctrl+Z: Restore, stop, Retake
  static void Suspend();
  [[noreturn]] static void EndBySignal(int number);

 private:
  bool keys_, view_;
  bool taken_ = false;
  KeyDecoder decoder_;
};

}  // namespace amdtool
