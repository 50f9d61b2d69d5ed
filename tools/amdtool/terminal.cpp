// Raw keys, the alternate screen and the way back, for amdtool play.
#include "terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace amdtool {
namespace {

constexpr char kEsc = '\x1b';
// The alternate screen, the cursor hidden; and back.
constexpr char kEnterView[] = "\x1b[?1049h\x1b[?25l\x1b[H\x1b[2J";
constexpr char kLeaveView[] = "\x1b[?25h\x1b[?1049l";

// What a signal handler needs to give the terminal back.
struct termios g_saved;
volatile sig_atomic_t g_keysTaken = 0;
volatile sig_atomic_t g_viewShown = 0;
volatile sig_atomic_t g_stopSignal = 0;
volatile sig_atomic_t g_suspend = 0;

void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n <= 0) return;
    text += n;
    size -= size_t(n);
  }
}

// Async-signal-safe: only tcsetattr and write.
void GiveBack() {
  if (g_viewShown) WriteAll(STDOUT_FILENO, kLeaveView, sizeof kLeaveView - 1);
  g_viewShown = 0;
  if (g_keysTaken) ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
  g_keysTaken = 0;
}

void OnStop(int number) {
  if (g_stopSignal == 0) g_stopSignal = number;
}
void OnSuspend(int) { g_suspend = 1; }
// A crash: the terminal first, then the signal does what it does.
void OnFatal(int number) {
  GiveBack();
  ::signal(number, SIG_DFL);
  ::raise(number);
}

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGQUIT};

void Handle(int number, void (*handler)(int), bool once) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = once ? SA_RESETHAND : 0;
  ::sigaction(number, &action, nullptr);
}

}  // namespace

void KeyDecoder::Feed(const char* bytes, size_t count, std::vector<Key>& keys) {
  for (size_t i = 0; i < count; ++i) Take(bytes[i], keys);
}

void KeyDecoder::Idle(std::vector<Key>& keys) {
  if (pending_ == std::string(1, kEsc)) keys.push_back(Key::kQuit);
  pending_.clear();
}

void KeyDecoder::Take(char c, std::vector<Key>& keys) {
  if (!pending_.empty()) {
    if (pending_.size() == 1) {
      if (c == '[' || c == 'O') {
        pending_ += c;
        return;
      }
      // Esc and a key at once: the terminal's Alt+key. The key counts alone.
      pending_.clear();
      if (c == kEsc) {
        pending_ = c;
        return;
      }
    } else {
      pending_ += c;
      // A sequence ends with a byte from @ to ~; parameters and the SS3 key come before.
      const bool ss3 = pending_[1] == 'O';
      if (ss3 || (c >= 0x40 && c <= 0x7E)) {
        if (c == 'C') keys.push_back(Key::kNextPosition);
        if (c == 'D') keys.push_back(Key::kPreviousPosition);
        pending_.clear();
      } else if (pending_.size() > 16) {
        pending_.clear();
      }
      return;
    }
  }
  switch (c) {
    case kEsc: pending_ = c; break;
    case ' ': keys.push_back(Key::kPause); break;
    case 'q': case 'Q': keys.push_back(Key::kQuit); break;
    case '+': case '=': keys.push_back(Key::kLouder); break;
    case '-': case '_': keys.push_back(Key::kQuieter); break;
    case 'm': case 'M': keys.push_back(Key::kMute); break;
    case 'n': case 'N': keys.push_back(Key::kNextSong); break;
    case 'p': case 'P': keys.push_back(Key::kPreviousSong); break;
    default: break;
  }
}

Terminal::Terminal(bool keys, bool view) : keys_(keys), view_(view) {
  g_stopSignal = 0;
  g_suspend = 0;
  for (int number : kStopSignals) Handle(number, OnStop, false);
  for (int number : kFatalSignals) Handle(number, OnFatal, true);
  Handle(SIGTSTP, OnSuspend, false);
  if (keys_ && ::tcgetattr(STDIN_FILENO, &g_saved) != 0) keys_ = false;
  Retake();
}

Terminal::~Terminal() {
  Restore();
  for (int number : kFatalSignals) ::signal(number, SIG_DFL);
  ::signal(SIGTSTP, SIG_DFL);
}

void Terminal::Retake() {
  if (keys_) {
    struct termios raw = g_saved;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO | ECHONL | IEXTEN));
    raw.c_iflag &= tcflag_t(~(IXON | ICRNL));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // The mask is set before the terminal changes, so a signal in between gives it back.
    g_keysTaken = 1;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  if (view_) {
    std::fflush(stdout);
    g_viewShown = 1;
    WriteAll(STDOUT_FILENO, kEnterView, sizeof kEnterView - 1);
  }
  taken_ = true;
}

void Terminal::Restore() {
  if (!taken_) return;
  taken_ = false;
  std::fflush(stdout);
  GiveBack();
}

void Terminal::ReadKeys(int timeoutMs, std::vector<Key>& keys) {
  if (!keys_) {
    ::poll(nullptr, 0, timeoutMs);
    return;
  }
  struct pollfd in {STDIN_FILENO, POLLIN, 0};
  // An Esc waits a short moment for the rest of its sequence.
  const int wait = decoder_.Waiting() ? std::min(timeoutMs, 30) : timeoutMs;
  if (::poll(&in, 1, wait) > 0 && (in.revents & POLLIN) != 0) {
    char bytes[64];
    const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
    if (n > 0) {
      decoder_.Feed(bytes, size_t(n), keys);
      return;
    }
    if (n == 0) keys_ = false;  // the terminal is gone
  }
  decoder_.Idle(keys);
}

void Terminal::Draw(const std::vector<std::string>& lines) {
  if (!view_) return;
  std::string out = "\x1b[H";
  // No line break after the last line, which may be the screen's last.
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += lines[i];
    out += "\x1b[K";
  }
  out += "\x1b[J";
  std::fflush(stdout);
  WriteAll(STDOUT_FILENO, out.data(), out.size());
}

void Terminal::Size(int* columns, int* rows) {
  struct winsize size {};
  *columns = 80;
  *rows = 24;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    *columns = size.ws_col;
    *rows = size.ws_row;
  }
}

int Terminal::StopSignal() { return g_stopSignal; }
bool Terminal::SuspendAsked() { return g_suspend != 0; }

void Terminal::Suspend() {
  g_suspend = 0;
  ::raise(SIGSTOP);
}

void Terminal::EndBySignal(int number) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::signal(number, SIG_DFL);
  ::raise(number);
  ::_exit(128 + number);
}

}  // namespace amdtool
