// A module played on the virtual PC the way the show plays its song: loaded through the DOS
// services, ticked 50 times a second from interrupt 8 in external-timer mode.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "music/module.h"
#include "opl2/opl2.h"

namespace amdtool {

constexpr uint32_t kNativeRate = opl2::kSampleRateHz;  // chip samples per second, as the sound device is told
constexpr uint32_t kTickRateHz = 50;
constexpr uint32_t kMaxRenderSeconds = 3600;  // the longest render, an hour

// A module file loaded with LoadModule; freed again when it goes.
class SongFile {
 public:
  SongFile() = default;
  SongFile(const SongFile&) = delete;
  SongFile& operator=(const SongFile&) = delete;
  ~SongFile();
  // A failure is thrown as cli::Failure "PATH: reason" (file missing, not a regular file,
  // larger than a module can be, unreadable, or refused by the module checks).
  void Load(const std::string& path);
  // The same with the failure's "PATH: reason" in `problem`.
  bool Load(const std::string& path, std::string* problem);
  Module& module() { return module_; }
  const uint8_t* data() const { return module_.data; }
  uint16_t size() const { return module_.size; }

 private:
  Module module_;
};

// The song name and author from the header text (24 bytes each), trimmed.
std::string SongName(const uint8_t* data);
std::string SongAuthor(const uint8_t* data);
// The name of instrument 1..26 (23 bytes), trimmed.
std::string InstrumentName(const uint8_t* data, int instrument);

// Where one pass through the order list ends: the song comes back to a position and row it
// has played before with the same speed. Tick numbers count PlayerTick calls from 1.
struct PassTiming {
  uint64_t firstRowTick = 0;   // the first row (the countdown starts at 6)
  uint64_t loopStartTick = 0;  // the first time the row that is played again was played
  uint64_t repeatTick = 0;     // the tick that plays it again
  uint8_t loopOrder = 0;       // that row's position and row
  uint8_t loopRow = 0;
  // The tick that first plays row 0 of each order position in the pass (0: not reached).
  std::array<uint64_t, 256> orderStartTick{};
  uint64_t PassTicks() const { return repeatTick - firstRowTick; }
  uint64_t LoopTicks() const { return repeatTick - loopStartTick; }
  // The first tick not played any more when the song is played `loops` times: one pass,
  // then the looping part again.
  uint64_t EndTick(uint64_t loops) const { return repeatTick + (loops - 1) * LoopTicks(); }
};
// Plays the song silently, row tick by row tick, on a machine of its own (reset before and
// after, with the player's static state back as at program start).
PassTiming MeasurePass(Module& module);

// The session: resets the machine and installs the tool's 50 Hz timer handler. The first
// interrupt starts the player (its writes are tick 0), every later one is one PlayerTick,
// so that the sound stream from machine sample 0 on is the same whoever renders it. From
// `endTick` on (0: never) the player is stopped instead and the chip stays silent.
void BeginSession(Module& module, uint64_t endTick);
// Removes the timer and silences the chip if the player still runs.
void EndSession();
uint64_t SessionTicks();    // PlayerTick calls so far
bool SessionStarted();      // the first interrupt has started the player
bool SessionFinished();     // endTick was reached
// The order position and row that the player played last (position 0, row 0 before the
// first row). Read with interrupts disabled, as the player's state.
struct SongPosition {
  uint8_t order = 0;
  uint8_t row = 0;
};
SongPosition SessionPosition();
// Goes on at row 0 of `order` with the next tick, and counts the ticks from where that row
// lies in one pass (`timing` from MeasurePass), so that the time and the end follow the
// song. Call with interrupts disabled.
void SeekSession(uint8_t order, const PassTiming& timing);
// The register writes of the session, with the number of the tick they belong to.
void SetSessionWriteObserver(std::function<void(uint64_t tick, uint8_t reg, uint8_t value)> observer);

// The timer divisor of the 50 Hz tick, as InstallTimer programs it (23864).
uint32_t TickDivisor();
// Machine samples up to (not including) the interrupt that runs PlayerTick `tick`.
uint64_t SamplesBeforeTick(uint64_t tick);

// Makes `frames` frames of the session's sound at `rate` Hz (kNativeRate: the chip's own
// samples) and hands them to `sink` in blocks. They come from the same feed as a sound
// device's, so they are the very frames a device at `rate` is sent.
void RenderSession(uint64_t frames, uint32_t rate, const std::function<void(const int16_t*, size_t)>& sink);

// A whole render into a WAV file: the session from machine sample 0, `frames` frames at
// `rate`, the player stopped from `endTick` on (0: never). The file is put in place only
// when complete (an existing one only with `replace`); false with "PATH: reason" if it
// cannot be written.
bool RenderWavFile(Module& module, const std::string& path, uint32_t rate, uint64_t endTick, uint64_t frames,
                   bool replace, std::string* problem);

}  // namespace amdtool
