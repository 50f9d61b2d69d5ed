// amdtool play: a terminal player. The songs go to the sound device through the same feed as
// render's samples; the terminal shows where the song is and takes keys.
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "audio/device_feed.h"
#include "audio/quiet_stderr.h"
#include "channel_meters.h"
#include "cli/command_line.h"
#include "music/amd_format.h"
#include "music/player_state.h"
#include "music_commands.h"
#include "opl2/opl2.h"
#include "pc/host.h"
#include "play_view.h"
#include "song_session.h"
#include "terminal.h"

namespace {

using namespace amdtool;
using Clock = std::chrono::steady_clock;

// Plays the listed modules in turn, with two threads at work. SDL's audio thread calls
// SoundDevice::Callback, which draws samples from the current song's feed; the feed runs the
// emulated machine, whose register writes also go to the meters. The main thread, in RunPlay,
// reads keys, polls SongPlayer::Look and draws. They meet in the device's atomics, the device lock
// around the feed pointer, and the disabled interrupts around reads of the player's state. Each
// song has its own SongPlayer, while the device and terminal last from the first playable song to
// the end.
constexpr int kDeviceRate = 48000;  // as the window's device: render's default rate
// At 48000 Hz these 512 samples last about 10.7 ms, well inside kPlayOut.
constexpr int kDeviceBuffer = 512;
// The playing loop has no other delay of its own, so this wait given to ReadKeys sets the pace of
// redraws and of the meters' fall.
constexpr int kRedrawMs = 40;
constexpr int kVolumeStep = 10;
// What the device holds when the song ends still has to sound out.
constexpr auto kPlayOut = std::chrono::milliseconds(200);

// The sound device: silence until a feed is set; the feed's samples with pause, mute and
// volume applied.
class SoundDevice {
 public:
  ~SoundDevice() { Close(); }
  bool Open(std::string* error) {
    // Must come before SDL_Init, or SDL would install its own SIGINT and SIGTERM handlers and turn
    // those signals into events that nothing here reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    audio::QuietStderr quiet;
    if (SDL_Init(SDL_INIT_AUDIO) != 0) {
      *error = SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = kDeviceRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kDeviceBuffer;
    want.callback = &SoundDevice::Callback;
    want.userdata = this;
    // With 0 for the allowed changes SDL converts to the device's own format itself, so the
    // callback can count on mono 16-bit samples at kDeviceRate.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      *error = SDL_GetError();
      // device_ is still 0 here, so Close would return early and not undo SDL_Init; it has to be
      // done on the spot, after the error text has been copied.
      SDL_Quit();
      return false;
    }
    // SDL opens a device paused. From here the callback runs, and writes silence until SetFeed.
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }
  // Can be called twice: RunPlay closes the device itself, and the destructor then finds device_
  // at 0. The destructor does the work when RunPlay is left by an exception.
  void Close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    SDL_Quit();
  }
  // The feed to play from now on (nullptr: silence); the callback never sees half a change.
  void SetFeed(audio::DeviceFeed* feed) {
    // SDL holds this lock while the callback runs, so once SetFeed returns the old feed is no
    // longer in use and its owner may destroy it.
    SDL_LockAudioDevice(device_);
    feed_ = feed;
    SDL_UnlockAudioDevice(device_);
  }
  // Set by the main thread and read by the callback, hence atomic. They belong to the device, not
  // the song, so pause, mute and volume carry over to the next file.
  std::atomic<bool> paused{false};
  std::atomic<bool> muted{false};
  std::atomic<int> volume{100};

 private:
  static void Callback(void* self, uint8_t* stream, int length) {
    auto* device = static_cast<SoundDevice*>(self);
    auto* out = reinterpret_cast<int16_t*>(stream);
    // SDL gives the length in bytes: 1024 bytes are 512 samples.
    const size_t count = size_t(length) / sizeof(int16_t);
    if (device->feed_ == nullptr) {
      std::memset(stream, 0, size_t(length));
      return;
    }
    using State = audio::DeviceFeed::State;
    // Pause wins over mute when both are set.
    device->feed_->Fill(out, count, device->paused ? State::kPaused : device->muted ? State::kMuted : State::kPlaying);
    // Read once, so that a key press cannot change the volume in the middle of a buffer.
    const int volume = device->volume;
    if (volume != 100) {
      // The volume stays within 0..100, so the result fits 16 bits: -32768 at 90 becomes -29491.
      for (size_t i = 0; i < count; ++i) out[i] = int16_t(int32_t(out[i]) * volume / 100);
    }
  }
  SDL_AudioDeviceID device_ = 0;
  audio::DeviceFeed* feed_ = nullptr;  // guarded by the device's lock
};

// Whether the terminal takes UTF-8 (for the meters' block characters).
bool Utf8Terminal() {
  // The first variable that is set and not empty decides, in the locale's own order of precedence:
  // LC_ALL=C with LANG=en_US.UTF-8 gives false.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string v = value;
    // Taken as unsigned char because tolower is undefined for negative values.
    std::transform(v.begin(), v.end(), v.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return v.find("utf-8") != std::string::npos || v.find("utf8") != std::string::npos;
  }
  return false;
}

// How a song was left. A stop signal has no value here; RunPlay asks Terminal for it separately.
enum class After { kNext, kPrevious, kQuit };

// The player of one song: the session on the machine, its meters, and what the view shows.
class SongPlayer {
 public:
  // Keeps references to the song and the device, so both must outlive the player. Session, chip
  // and observer are reached through free functions, not an object, so one player must be gone
  // before the next is made.
  SongPlayer(SongFile& song, const std::string& file, uint64_t loops, SoundDevice& device)
      : song_(song), device_(device), timing_(MeasurePass(song.module())) {
    endTick_ = timing_.EndTick(loops);
    shown_.file = cli::Printable(std::filesystem::path(file).filename().string());
    shown_.title = SongName(song.data());
    shown_.author = SongAuthor(song.data());
    shown_.orderCount = song.data()[amd::kSongLength];
    shown_.total = Seconds(endTick_);
    shown_.passes = loops;
    shown_.loopOrder = timing_.loopOrder;
    shown_.loopRow = timing_.loopRow;
    for (int c = 0; c < kChannelCount; ++c) shown_.channels[size_t(c)] = {};

    BeginSession(song.module(), endTick_);
    pc::AttachOpl(&chip_);
    // The observer's first argument is ignored: each write is stamped with the heard chip's sample
    // count, the same count that Follow is given below, so the meters replay it at the right
    // sample.
    SetSessionWriteObserver([this](uint64_t, uint8_t reg, uint8_t value) {
      meters_.Write(chip_.SamplesGenerated(), reg, value);
    });
    // Follow comes after RunMachine, when the writes of this stretch are queued and the chip's
    // count has moved on.
    feed_ = std::make_unique<audio::DeviceFeed>(kNativeRate, kDeviceRate, [this](int16_t* samples, size_t count) {
      pc::RunMachine(samples, count);
      meters_.Follow(chip_.SamplesGenerated());
    });
    // Last, because the audio thread may run the machine from this moment and needs the session,
    // chip and observer in place.
    device_.SetFeed(feed_.get());
  }
  ~SongPlayer() {
    // First, so that the audio thread has left the machine before the observer, session and chip
    // are taken from under it.
    device_.SetFeed(nullptr);
    SetSessionWriteObserver(nullptr);
    EndSession();
    pc::AttachOpl(nullptr);
  }
  SongPlayer(const SongPlayer&) = delete;
  SongPlayer& operator=(const SongPlayer&) = delete;

  bool Finished() const { return SessionFinished(); }

  // Goes `step` order positions on from the one playing.
  void Move(int step) {
    // Keeps the tick from moving the song between reading its position and seeking.
    pc::DisableInterrupts();
    // Both ends hold: with 20 positions, a step of 1 from 19 seeks to 19 again, and -1 from 0 to
    // 0. The inner max keeps the upper bound at 0 for a song of length 0.
    const int order = std::clamp(int(SessionPosition().order) + step, 0, std::max(0, int(shown_.orderCount) - 1));
    SeekSession(uint8_t(order), timing_);
    pc::EnableInterrupts();
  }

  // The view's figures as they are now.
  PlayShown& Look() {
    pc::DisableInterrupts();  // the tick must not change the state while it is read
    const PlayerState& state = StateOf(song_.module().playerState);
    const SongPosition at = SessionPosition();
    shown_.speed = state.speed;
    // The channels are copied out so that interrupts are off only for the copy, not for the name
    // lookups below.
    std::array<ChannelState, kChannelCount> channels;
    std::copy(std::begin(state.channel), std::end(state.channel), channels.begin());
    const uint64_t ticks = SessionTicks();
    pc::EnableInterrupts();
    shown_.order = at.order;
    shown_.row = at.row;
    // The order is held to the last entry of the order list, so the read stays within it.
    shown_.pattern = song_.data()[amd::kOrderList + std::min<uint32_t>(at.order, amd::kOrderListBytes - 1)];
    shown_.elapsed = Seconds(ticks);
    const std::array<float, ChannelMeters::kChannels> peaks = meters_.TakePeaks();
    // Each call takes the peaks and lets the levels fall, so calling Look more often makes the
    // meters drop faster: from 1.0, silence gives 0.6, 0.36, then 0.216.
    for (size_t c = 0; c < channels.size(); ++c) {
      ChannelShown& ch = shown_.channels[c];
      ch.note = channels[c].note;
      ch.octave = channels[c].octave;
      // The name is built only when the instrument changes; numbers outside 1..26 get an empty
      // one.
      if (ch.instrument != channels[c].instrument) {
        ch.instrument = channels[c].instrument;
        ch.instrumentName = ch.instrument >= 1 && ch.instrument <= 26 ? InstrumentName(song_.data(), ch.instrument) : "";
      }
      ch.effect = channels[c].effect;
      ch.parameter = channels[c].parameter;
      // The meter falls back slowly, as a needle would.
      ch.level = std::max(peaks[c], ch.level * 0.6f);
    }
    shown_.paused = device_.paused;
    shown_.muted = device_.muted;
    shown_.volume = device_.volume;
    // A reference to the player's own record: RunPlay adds the song number and message to it
    // before drawing.
    return shown_;
  }

 private:
  static double Seconds(uint64_t ticks) { return double(ticks) * TickDivisor() / pc::kTimerClock; }

  SongFile& song_;
  SoundDevice& device_;
  PassTiming timing_;
  uint64_t endTick_ = 0;
  opl2::Chip chip_;
  ChannelMeters meters_;
  // Declared after the chip and meters its callback uses, so it is destroyed before them.
  std::unique_ptr<audio::DeviceFeed> feed_;
  PlayShown shown_;
};

int RunPlay(const cli::Arguments& args) {
  const std::vector<std::string>& files = args.Operands();
  const uint64_t loops = uint64_t(args.Integer("--loops", 1, 1000, 1));
  // Tested apart, since output may go to a pipe while keys still come from a terminal.
  const bool view = ::isatty(STDOUT_FILENO) != 0;
  const bool keys = ::isatty(STDIN_FILENO) != 0;
  const bool unicode = Utf8Terminal();
  const std::string tool(args.tool().name);

  SoundDevice device;
  bool deviceOpen = false;
  std::unique_ptr<Terminal> terminal;
  std::vector<std::string> problems;  // said again once the view is gone
  // Holds positions in the list, not names. It keeps a bad file from being loaded or reported
  // again, and decides the exit code.
  std::set<size_t> failed;
  std::string message;
  // Which way to go past a file that fails, so that going back over a bad one continues backwards.
  int direction = 1;
  bool quit = false;

  for (size_t index = 0; index < files.size() && !quit;) {
    const std::string& file = files[index];
    auto step = [&](int by) {
      if (by < 0 && index == 0) return;
      index = size_t(int64_t(index) + by);
    };
    SongFile song;
    std::string problem;
    if (failed.count(index) != 0 || !song.Load(file, &problem)) {
      if (failed.insert(index).second) {
        message = cli::Printable(problem) + " (skipped)";
        if (terminal && view) {
          problems.push_back(problem);
        } else {
          cli::Say(problem);
        }
      }
      // At the first file a step back does nothing, so the loop would stay here for good. If file
      // 0 is bad and p is pressed in file 1, the search turns round and file 1 plays again.
      if (direction < 0 && index == 0) direction = 1;
      step(direction);
      continue;
    }
    // Opened at the first file that loads, so a list of bad files needs no sound device. The
    // terminal is taken only afterwards, which leaves it untouched if the device fails.
    if (!deviceOpen) {
      std::string error;
      if (!device.Open(&error)) {
        const std::string stem = std::filesystem::path(file).stem().string();
        throw cli::Failure{"no sound device (" + error + "); to hear the music anyway, write it to a file: " + tool +
                           " render " + file + " -o " + stem + ".wav"};
      }
      deviceOpen = true;
      terminal = std::make_unique<Terminal>(keys, view);
    }

    // Declared after the song it refers to, so it is destroyed first at the end of each turn.
    SongPlayer player(song, file, loops, device);
    if (!view) {
      std::printf("%s: \"%s\" by \"%s\", %s\n", cli::Printable(std::filesystem::path(file).filename().string()).c_str(),
                  SongName(song.data()).c_str(), SongAuthor(song.data()).c_str(), PlayTime(player.Look().total).c_str());
      // Output to a pipe or file is buffered in blocks; without the flush the lines would appear
      // late.
      std::fflush(stdout);
    }
    // No order position equals -1, so the first one is printed too.
    int lastOrder = -1;
    After after = After::kNext;
    std::vector<Key> typed;
    Clock::time_point finishedAt{};
    for (bool playing = true; playing;) {
      typed.clear();
      terminal->ReadKeys(kRedrawMs, typed);
      for (Key key : typed) {
        switch (key) {
          case Key::kPause: device.paused = !device.paused; break;
          case Key::kQuit: after = After::kQuit; playing = false; break;
          case Key::kPreviousPosition: player.Move(-1); break;
          case Key::kNextPosition: player.Move(1); break;
          case Key::kLouder: device.volume = std::min(100, device.volume + kVolumeStep); break;
          case Key::kQuieter: device.volume = std::max(0, device.volume - kVolumeStep); break;
          case Key::kMute: device.muted = !device.muted; break;
          case Key::kNextSong: after = After::kNext; playing = false; break;
          case Key::kPreviousSong: after = After::kPrevious; playing = false; break;
        }
      }
      if (Terminal::StopSignal() != 0) break;
      if (Terminal::SuspendAsked()) {
        // The terminal is given back before the process is suspended and retaken once Suspend
        // returns.
        terminal->Restore();
        Terminal::Suspend();
        terminal->Retake();
      }
      PlayShown& shown = player.Look();
      shown.song = index;
      shown.songs = files.size();
      shown.message = message;
      if (view) {
        int columns = 80, rows = 24;
        // Asked on each redraw, so the view follows a resized window.
        Terminal::Size(&columns, &rows);
        terminal->Draw(ViewLines(shown, columns, rows, unicode));
      } else if (shown.order != lastOrder) {
        std::printf("%s\n", ProgressLine(shown).c_str());
        std::fflush(stdout);
      }
      lastOrder = shown.order;
      if (player.Finished()) {
        // A zero time point means not finished yet. The first turn that sees the end notes the
        // time, and the loop goes on until kPlayOut has passed.
        if (finishedAt == Clock::time_point{}) finishedAt = Clock::now();
        if (Clock::now() - finishedAt >= kPlayOut) playing = false;
      }
    }
    // The inner break left only the song's loop; this one leaves the list.
    if (Terminal::StopSignal() != 0) break;
    if (after == After::kQuit) quit = true;
    direction = after == After::kPrevious ? -1 : 1;
    if (after == After::kPrevious && index == 0) continue;  // the first song again
    step(direction);
  }

  const int stop = Terminal::StopSignal();
  device.SetFeed(nullptr);
  // The view must be gone before the problems are printed, or they would be lost with it.
  terminal.reset();
  device.Close();
  for (const std::string& problem : problems) cli::Say(problem);
  if (stop != 0) Terminal::EndBySignal(stop);
  // One bad file is enough for the failure code, even if the others played.
  return failed.empty() ? cli::kExitOk : cli::kExitFailure;
}

}  // namespace

cli::Command PlayCommand() {
  return {"play", "plays modules through the sound device, with a live view and keys", "FILE... [--loops N]",
          "Plays the modules one after the other through the sound device, each for one pass\n"
          "through the song (see 'amdtool info'), or N passes with --loops N. On a terminal it\n"
          "shows the song, the order position, pattern, row and speed, the time played and the\n"
          "song's length, and for each channel the note, instrument and effect with a level meter;\n"
          "elsewhere it prints a line as each order position begins. The emulated machine runs\n"
          "exactly as in 'amdtool render', so the device hears what render writes at the device's\n"
          "rate (48000 Hz).\n"
          "\n"
          "Keys: space pauses and goes on, q or Esc quits, the left and right arrows go to the\n"
          "previous and next order position, + and - change the volume, m mutes, n and p go to the\n"
          "next and previous file. A file that cannot be played is skipped with a line saying why.\n",
          {"FILE..."},
          {{"--loops", "N", "N passes through each song, 1..1000 (default 1)"}},
          "0 done, 1 a file that cannot be read or played (the others are played), or no sound device, "
          "2 a usage mistake",
          RunPlay};
}
