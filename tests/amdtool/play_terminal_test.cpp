// amdtool play on a pseudo-terminal, with SDL's disk sound driver as the device: the view is
// drawn and redrawn, the keys act on what is heard, and the terminal is as it was afterwards,
// however the player ends.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "music/music_fixture.h"
#include "support/files.h"
#include "support/process.h"

namespace musictest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testsupport::ProgramRun;
using testsupport::ReadAll;

constexpr int kDeviceRate = 48000;

// Three patterns of a sustained note per channel pair, so that the song is never silent for
// long: 7.68 s a position.
TestModule HeldNotesSong() {
  TestModule m;
  m.header = std::string("Held Notes") + std::string(14, '\0') + "Tester";
  m.order.clear();
  const Note notes[3] = {C, E, G};
  for (uint16_t k = 0; k < 3; ++k) {
    std::array<uint16_t, 9> numbers;
    for (uint16_t c = 0; c < 9; ++c) {
      numbers[c] = uint16_t(9 * k + c);
      Track track;
      if (c < 2) {
        for (int r = 0; r < 8; ++r) track.Event(notes[k], uint8_t(3 + c), 2, 0, 0).Skip(7);
      } else {
        track.Skip(64);
      }
      m.AddTrack(numbers[c], track);
    }
    m.Pattern(numbers);
    m.order.push_back(uint8_t(k));
  }
  return m;
}

bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// amdtool play running on the slave side of a pseudo-terminal of 80 x 24.
class PlayOnTerminal {
 public:
  PlayOnTerminal(const std::vector<std::string>& args, const fs::path& deviceFile, const fs::path& errors) {
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    ::tcgetattr(slave_, &before_);
    std::vector<std::string> argv = {AMDTOOL, "play"};
    argv.insert(argv.end(), args.begin(), args.end());
    const std::string audioFile = "SDL_DISKAUDIOFILE=" + deviceFile.string();
    child_ = ::fork();
    if (child_ == 0) {
      ::setsid();
      ::ioctl(slave_, TIOCSCTTY, 0);
      ::dup2(slave_, STDIN_FILENO);
      ::dup2(slave_, STDOUT_FILENO);
      const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(err, STDERR_FILENO);
      ::close(master_);
      ::setenv("SDL_AUDIODRIVER", "disk", 1);
      ::setenv("SDL_DISKAUDIOFILE", deviceFile.c_str(), 1);
      ::setenv("LANG", "C", 1);
      ::unsetenv("LC_ALL");
      std::vector<char*> raw;
      for (std::string& a : argv) raw.push_back(a.data());
      raw.push_back(nullptr);
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PlayOnTerminal() {
    if (child_ > 0 && !ended_) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  bool Started() const { return child_ > 0; }

  // Reads what the player draws until `done` says so or `seconds` pass.
  bool ReadUntil(const std::function<bool(const std::string&)>& done, double seconds) {
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
      if (done(out_)) return true;
      pollfd in{master_, POLLIN, 0};
      if (::poll(&in, 1, 20) > 0) {
        char bytes[4096];
        const ssize_t n = ::read(master_, bytes, sizeof bytes);
        if (n > 0) out_.append(bytes, size_t(n));
      }
    }
    return done(out_);
  }
  // What the player drew since `from` has `text`.
  bool Shows(const std::string& text, double seconds, size_t from = 0) {
    return ReadUntil([&](const std::string& out) { return out.find(text, from) != std::string::npos; }, seconds);
  }
  void Read(double seconds) {
    ReadUntil([](const std::string&) { return false; }, seconds);
  }
  void Type(const std::string& keys) { ASSERT_EQ(::write(master_, keys.data(), keys.size()), ssize_t(keys.size())); }
  void Signal(int number) { ::kill(child_, number); }
  // How the player ended (waits up to 20 s, reading on).
  int Wait() {
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
      if (::waitpid(child_, &status, WNOHANG) == child_) {
        ended_ = true;
        Read(0.05);
        return status;
      }
      Read(0.01);
    }
    return -1;
  }
  bool ModesAsBefore() const {
    termios after{};
    ::tcgetattr(slave_, &after);
    return SameModes(before_, after);
  }
  const std::string& Out() const { return out_; }

 private:
  int master_ = -1, slave_ = -1;
  pid_t child_ = -1;
  bool ended_ = false;
  termios before_{};
  std::string out_;
};

class PlayTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDirectory("play-terminal");
    song_ = (dir_ / "HELD.AMD").string();
    WriteFile(song_, HeldNotesSong().Bytes());
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
  std::string song_;
};

// 16-bit samples from `at` on, with the leading silence dropped.
std::vector<int16_t> FromFirstSound(const std::string& bytes, size_t at = 0) {
  std::vector<int16_t> samples((bytes.size() - at) / 2);
  std::memcpy(samples.data(), bytes.data() + at, samples.size() * 2);
  size_t k = 0;
  while (k < samples.size() && samples[k] == 0) ++k;
  return std::vector<int16_t>(samples.begin() + std::ptrdiff_t(k), samples.end());
}

size_t ZerosFrom(const std::vector<int16_t>& s, size_t at) {
  size_t n = 0;
  while (at + n < s.size() && s[at + n] == 0) ++n;
  return n;
}

TEST_F(PlayTerminalTest, TheViewRedrawsAndTheKeysAct) {
  const fs::path device = dir_ / "device.raw";
  PlayOnTerminal play({song_}, device, dir_ / "errors.txt");
  ASSERT_TRUE(play.Started());
  ASSERT_TRUE(play.Shows("0:00.5", 20)) << play.Out();
  const std::string& out = play.Out();
  for (const char* part : {"Held Notes", "Tester", "HELD.AMD", "order 0/3", "/ 0:23.1", "speed 6", "q quit"}) {
    EXPECT_NE(out.find(part), std::string::npos) << part;
  }
  EXPECT_NE(out.find("\x1b[?1049h"), std::string::npos) << "the alternate screen";
  EXPECT_NE(out.find("\x1b[?25l"), std::string::npos) << "the cursor hidden";
  const size_t redraws = size_t(std::count(out.begin(), out.end(), '\x1b'));

  // Nothing typed is echoed: a key the player does not know leaves no trace.
  play.Type("Z");
  // A pause of about a second, then on.
  size_t mark = play.Out().size();
  play.Type(" ");
  ASSERT_TRUE(play.Shows("paused", 5, mark));
  play.Read(1.0);
  mark = play.Out().size();
  play.Type(" ");
  ASSERT_TRUE(play.Shows("playing", 5, mark));
  play.Read(0.8);
  // The next order position, at once.
  mark = play.Out().size();
  play.Type("\x1b[C");
  ASSERT_TRUE(play.Shows("order 1/3", 5, mark)) << play.Out().substr(mark);
  EXPECT_TRUE(play.Shows("0:07.", 5, mark)) << "the time is the position's in the song";
  play.Type("q");
  const int status = play.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << ReadAll(dir_ / "errors.txt");
  EXPECT_TRUE(play.ModesAsBefore());
  EXPECT_GT(size_t(std::count(play.Out().begin(), play.Out().end(), '\x1b')), redraws + 20) << "redrawn";
  EXPECT_EQ(play.Out().find('Z'), std::string::npos) << "echoed";
  const std::string tail = play.Out().substr(play.Out().rfind("\x1b[?25l"));
  EXPECT_NE(tail.find("\x1b[?25h\x1b[?1049l"), std::string::npos) << "the cursor shown, the screen back";

  // What the device got: render's samples up to the pause, then the pause's silence, then
  // render's samples again from where they stopped, until the jump.
  const ProgramRun render =
      testsupport::RunProgram({AMDTOOL, "render", song_, "-o", (dir_ / "r.wav").string(), "--seconds", "10"});
  ASSERT_EQ(render.exitCode, 0) << render.err;
  const std::vector<int16_t> heard = FromFirstSound(ReadAll(device));
  const std::vector<int16_t> rendered = FromFirstSound(ReadAll(dir_ / "r.wav"), 44);
  size_t same = 0;
  while (same < heard.size() && same < rendered.size() && heard[same] == rendered[same]) ++same;
  ASSERT_GT(same, size_t(kDeviceRate / 4)) << "the device heard render's samples first";
  ASSERT_LT(same, heard.size());
  const size_t pause = ZerosFrom(heard, same) - ZerosFrom(rendered, same);
  EXPECT_GT(pause, size_t(kDeviceRate * 0.7)) << "about a second of silence";
  EXPECT_LT(pause, size_t(kDeviceRate * 3));
  size_t after = 0;
  while (same + pause + after < heard.size() && same + after < rendered.size() &&
         heard[same + pause + after] == rendered[same + after]) {
    ++after;
  }
  EXPECT_GT(after, size_t(kDeviceRate / 2)) << "after the pause the song goes on where it stopped";
}

// A TERM, an INT or a HUP ends the player; the terminal is given back first.
TEST_F(PlayTerminalTest, SignalsGiveTheTerminalBack) {
  for (int number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(number);
    PlayOnTerminal play({song_, "--loops", "2"}, dir_ / "device.raw", dir_ / "errors.txt");
    ASSERT_TRUE(play.Started());
    ASSERT_TRUE(play.Shows("0:00.3", 20)) << play.Out();
    play.Signal(number);
    const int status = play.Wait();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << status;
    EXPECT_TRUE(play.ModesAsBefore());
    const std::string tail = play.Out().substr(play.Out().rfind("\x1b[?25l"));
    EXPECT_NE(tail.find("\x1b[?25h\x1b[?1049l"), std::string::npos);
  }
}

// Several files are a playlist: one that cannot be played is skipped with a line, n goes on
// to the next, and the exit code says that one failed.
TEST_F(PlayTerminalTest, APlaylistSkipsWhatCannotBePlayed) {
  const std::string bad = (dir_ / "NONE.AMD").string();
  PlayOnTerminal play({song_, bad, song_}, dir_ / "device.raw", dir_ / "errors.txt");
  ASSERT_TRUE(play.Started());
  ASSERT_TRUE(play.Shows("1/3  HELD.AMD", 20)) << play.Out();
  size_t mark = play.Out().size();
  play.Type("n");
  ASSERT_TRUE(play.Shows("3/3  HELD.AMD", 10, mark)) << play.Out().substr(mark);
  EXPECT_TRUE(play.Shows("NONE.AMD: No such file", 5, mark));
  play.Type("\x1b");  // Esc by itself quits too
  const int status = play.Wait();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_TRUE(play.ModesAsBefore());
  const std::string errors = ReadAll(dir_ / "errors.txt");
  EXPECT_EQ(errors, "amdtool: " + bad + ": No such file or directory\n");
}

// Without a terminal the player prints plain lines, one as each position begins.
TEST_F(PlayTerminalTest, WithoutATerminalPlainLines) {
  TestModule shortSong = HeldNotesSong();
  shortSong.order = {0};
  const std::string song = (dir_ / "SHORT.AMD").string();
  WriteFile(song, shortSong.Bytes());
  testsupport::ProgramOptions options;
  options.environment = {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", (dir_ / "d.raw").string()},
                         {"SDL_DISKAUDIODELAY", "0"}};
  const ProgramRun run = testsupport::RunShell(std::string(AMDTOOL) + " play " + song + " " + song + " < /dev/null", options);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "no control codes";
  EXPECT_NE(run.out.find("SHORT.AMD: \"Held Notes\" by \"Tester\", 0:07.8\n"), std::string::npos) << run.out;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 4) << run.out;
}

}  // namespace
}  // namespace musictest
