// A module played on the virtual PC the way the show plays its song.
#include "song_session.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_map>
#include <vector>

#include "audio/device_feed.h"
#include "audio/wav_stream.h"
#include "cli/command_line.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "music/amd_format.h"
#include "music/effects.h"
#include "music/opl.h"
#include "music/player.h"
#include "music/player_state.h"
#include "music/timer.h"
#include "opl2/opl2.h"
#include "pc/host.h"

namespace amdtool {
namespace {

Module* g_module = nullptr;
uint64_t g_endTick = 0;
std::atomic<uint64_t> g_ticks{0};
std::atomic<bool> g_started{false};
std::atomic<bool> g_finished{false};
std::function<void(uint64_t, uint8_t, uint8_t)> g_writeObserver;
SongPosition g_position;

std::string Trimmed(const uint8_t* bytes, size_t count) {
  std::string s;
  for (size_t i = 0; i < count && bytes[i] != 0; ++i) s += bytes[i] >= 32 && bytes[i] < 127 ? char(bytes[i]) : '?';
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The tool's interrupt 8 routine.
void SessionInterrupt() {
  if (!g_started) {
    StartPlayer(g_module->data, g_module->playerState, 1);
    g_started = true;
  } else if (!g_finished) {
    if (g_endTick != 0 && g_ticks + 1 >= g_endTick) {
      StopPlayer();
      g_finished = true;
    } else {
      g_ticks.fetch_add(1);
      const PlayerState& state = StateOf(g_module->playerState);
      if (state.tickCountdown == 1) g_position = {state.orderPosition, state.row};  // a row tick
      PlayerTick(g_module->data, g_module->playerState);
    }
  }
  pc::OutPort(0x20, 0x20);
}

}  // namespace

SongFile::~SongFile() {
  if (module_.loaded == 1) FreeModule(module_);
}

void SongFile::Load(const std::string& path) {
  // The tool takes a host path: the file is opened by that name and checked, and the show's
  // DOS services, which would take a backslash for a folder and a name in other case for the
  // file, read the open file through its descriptor's name.
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      cli::OpenInputStream(path, {amd::kMaxModuleBytes, "a module"}), std::fclose);
  const std::filesystem::path p(path);
  if (::access("/proc/self/fd", X_OK) == 0) {
    pc::SetShowDirectory("/proc/self/fd");
    module_.fileName = std::to_string(::fileno(file.get()));
  } else {  // without /proc: by name in its folder
    pc::SetShowDirectory(p.has_parent_path() ? p.parent_path().string() : ".");
    module_.fileName = p.filename().string();
  }
  // A failing read stops the show with the I/O error; the tool says so in its own words.
  struct ReadStopped {
    int code;
  };
  pc::SetHaltHandler([](int code) { throw ReadStopped{code}; });
  try {
    LoadModule(module_);
  } catch (const ReadStopped& stop) {
    pc::SetHaltHandler(nullptr);
    cli::Fail(path, "read error (I/O error " + std::to_string(stop.code) + ")");
  }
  pc::SetHaltHandler(nullptr);
  if (module_.loaded != 1) cli::Fail(path, ModuleLoadProblem());
}

bool SongFile::Load(const std::string& path, std::string* problem) {
  try {
    Load(path);
  } catch (const cli::Failure& failure) {
    *problem = failure.message;
    return false;
  }
  return true;
}

std::string SongName(const uint8_t* data) { return Trimmed(data, 24); }
std::string SongAuthor(const uint8_t* data) { return Trimmed(data + 24, 24); }
std::string InstrumentName(const uint8_t* data, int instrument) {
  return Trimmed(data + amd::kInstruments + amd::kInstrumentBytes * uint32_t(instrument - 1), amd::kInstrumentNameBytes);
}

PassTiming MeasurePass(Module& module) {
  pc::ResetMachine();
  opl2::Chip chip;
  pc::AttachOpl(&chip);
  ResetPlayerGlobals();
  StartPlayer(module.data, module.playerState, 1);
  const PlayerState& state = StateOf(module.playerState);
  std::unordered_map<uint32_t, uint64_t> firstPlayed;
  PassTiming timing;
  for (uint64_t tick = 1;; ++tick) {
    if (state.tickCountdown == 1) {
      // This tick plays a row; the row's length and what follows depend on nothing else.
      const uint32_t key = uint32_t(state.orderPosition) << 16 | uint32_t(state.row) << 8 | state.speed;
      if (timing.firstRowTick == 0) timing.firstRowTick = tick;
      if (state.row == 0 && timing.orderStartTick[state.orderPosition] == 0) {
        timing.orderStartTick[state.orderPosition] = tick;
      }
      auto [it, fresh] = firstPlayed.emplace(key, tick);
      if (!fresh) {
        timing.loopStartTick = it->second;
        timing.repeatTick = tick;
        timing.loopOrder = state.orderPosition;
        timing.loopRow = state.row;
        break;
      }
    }
    PlayerTick(module.data, module.playerState);
  }
  pc::AttachOpl(nullptr);
  pc::ResetMachine();
  ResetPlayerGlobals();
  return timing;
}

void BeginSession(Module& module, uint64_t endTick) {
  pc::ResetMachine();
  ResetPlayerGlobals();  // as when the program starts
  g_module = &module;
  g_endTick = endTick;
  g_ticks = 0;
  g_started = false;
  g_finished = false;
  g_position = {};
  SetOplWriteObserver([](uint8_t reg, uint8_t value) {
    if (g_writeObserver) g_writeObserver(g_ticks.load(), reg, value);
  });
  InstallTimer(SessionInterrupt, double(kTickRateHz));
}

void EndSession() {
  RemoveTimer();
  if (g_started && !g_finished) StopPlayer();
  SetOplWriteObserver(nullptr);
}

SongPosition SessionPosition() { return g_position; }

void SeekSession(uint8_t order, const PassTiming& timing) {
  if (!g_started || g_finished) return;
  PlayerState& state = StateOf(g_module->playerState);
  // The next tick is a row tick at row 0, which loads the position's tracks.
  state.orderPosition = order;
  state.row = 0;
  state.tickCountdown = 1;
  g_position = {order, 0};  // so that a second step goes on from here
  if (timing.orderStartTick[order] != 0) g_ticks = timing.orderStartTick[order] - 1;
}

uint64_t SessionTicks() { return g_ticks.load(); }
bool SessionStarted() { return g_started.load(); }
bool SessionFinished() { return g_finished.load(); }

void SetSessionWriteObserver(std::function<void(uint64_t, uint8_t, uint8_t)> observer) {
  g_writeObserver = std::move(observer);
}

uint32_t TickDivisor() { return uint32_t(std::lround(double(pc::kTimerClock) / double(kTickRateHz))); }

uint64_t SamplesBeforeTick(uint64_t tick) {
  // PlayerTick k runs in interrupt k + 1; interrupt j comes with the first sample boundary at
  // or after j whole timer periods.
  const uint64_t clocks = (tick + 1) * uint64_t(TickDivisor());
  return (clocks + pc::kTimerClocksPerSample - 1) / pc::kTimerClocksPerSample;
}

void RenderSession(uint64_t frames, uint32_t rate, const std::function<void(const int16_t*, size_t)>& sink) {
  audio::DeviceFeed feed(kNativeRate, rate, pc::RunMachine);
  std::vector<int16_t> out(4096);
  while (frames > 0) {
    const size_t n = size_t(std::min<uint64_t>(frames, out.size()));
    feed.Fill(out.data(), n, audio::DeviceFeed::State::kPlaying);
    sink(out.data(), n);
    frames -= n;
  }
}

// The samples go to the file as they are made, so that an hour needs no more memory than a
// second. The number of samples is known beforehand, so the header is whole from the start.
bool RenderWavFile(Module& module, const std::string& path, uint32_t rate, uint64_t endTick, uint64_t frames,
                   bool replace, std::string* problem) {
  const uint64_t dataBytes = frames * 2;
  if (dataBytes > 0xFFFFFFFFull - 36) {
    *problem = path + ": too many samples for a WAV file";
    return false;
  }
  cli::OutputFile file;
  if (!file.Open(path, replace, problem)) return false;
  file.SetBuffer(1 << 16);
  audio::WavStream wav(file.Stream(), rate);
  struct WriteFailed {
    int error;
  };
  opl2::Chip chip;
  BeginSession(module, endTick);
  pc::AttachOpl(&chip);
  int error = 0;
  try {
    if (!wav.Begin()) throw WriteFailed{errno};
    RenderSession(frames, rate, [&](const int16_t* block, size_t n) {
      if (!wav.Write(block, n)) throw WriteFailed{errno};
    });
    if (!wav.Finish()) throw WriteFailed{errno};
  } catch (const WriteFailed& failed) {
    error = failed.error != 0 ? failed.error : EIO;
  }
  EndSession();
  pc::AttachOpl(nullptr);
  if (error != 0) {
    *problem = path + ": " + cli::ErrnoText(error);
    return false;
  }
  return file.Commit(problem);
}

}  // namespace amdtool
