// Console output and the keyboard queue.
#include <cstdio>
#include <deque>
#include <mutex>

#include "pc/machine_state.h"

namespace pc {
namespace {
// Sends text lines to a replaceable sink or, without one, to the standard streams, and keeps a
// queue of key codes beside a quit flag. Keys join the queue at its back and are read from its
// front. The quit flag outranks the queue for both polling and reading, and one lock guards the
// two together.
std::function<void(std::string_view)> g_consoleSink;
std::function<void(std::string_view)> g_errorSink;
std::mutex g_keyLock;  // lock 5 of the order in machine_state.h: a leaf
std::deque<uint8_t> g_keys;
bool g_quit = false;
}  // namespace

namespace detail {
void KeyboardReset() { ClearKeyboard(); }
}  // namespace detail

void ConsoleWriteLine(std::string_view text) {
  if (g_consoleSink) {
    g_consoleSink(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void SetConsoleSink(std::function<void(std::string_view)> sink) { g_consoleSink = std::move(sink); }

void ShowConsole() {
  if (Host* host = CurrentHost()) host->Stop();
}

void WriteErrorLine(std::string_view text) {
  if (g_errorSink) {
    g_errorSink(text);
    return;
  }
  std::fflush(stdout);  // after the console lines written before it
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

void SetErrorSink(std::function<void(std::string_view)> sink) { g_errorSink = std::move(sink); }

// True after a quit request even with an empty queue, so a loop that waits for a key wakes up and
// then reads ESC.
bool KeyPressed() {
  std::lock_guard<std::mutex> guard(g_keyLock);
  return g_quit || !g_keys.empty();
}

// With 65 queued and a quit requested this returns 27 and leaves 65 in place, on each call until
// ClearKeyboard.
uint8_t ReadKey() {
  std::lock_guard<std::mutex> guard(g_keyLock);
  if (g_quit) return kEscKey;
  if (g_keys.empty()) return 0;
  const uint8_t key = g_keys.front();
  g_keys.pop_front();
  return key;
}

void PushKey(uint8_t code) {
  std::lock_guard<std::mutex> guard(g_keyLock);
  g_keys.push_back(code);
}

void RequestQuit() {
  std::lock_guard<std::mutex> guard(g_keyLock);
  g_quit = true;
}

bool QuitRequested() {
  std::lock_guard<std::mutex> guard(g_keyLock);
  return g_quit;
}

// Withdraws a quit request too, not just the queued keys.
void ClearKeyboard() {
  std::lock_guard<std::mutex> guard(g_keyLock);
  g_keys.clear();
  g_quit = false;
}

}  // namespace pc
