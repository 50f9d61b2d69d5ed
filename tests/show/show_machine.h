// A show set up as start-up leaves it, but with small made-up pictures in the sprite bank
// and the offline host as the clock: each test decides how many ticks pass after each frame.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/offline_host.h"
#include "image/sprite_bank.h"
#include "music/timer.h"
#include "pc/host.h"
#include "render/frame.h"
#include "render/particles.h"
#include "show/actors.h"
#include "show/program.h"
#include "show/scene.h"
#include "support/program_stop.h"

// Every picture is a block whose first column has the colour of its slot number and whose
// other columns have slot + 100, so a pixel tells which slot was drawn and whether mirrored.
constexpr uint8_t kBackground = 99;
inline uint8_t MarkerColour(int32_t slot) { return uint8_t(slot); }
inline uint8_t BodyColour(int32_t slot) { return uint8_t(slot + 100); }

struct PictureSize {
  int32_t width, height;
};
// Slot 1 is the background; 2..9 the walker, 10..12 the donut cycle, 13 the falling donut,
// 14 and 15 the clouds, 16..23 the flyer, 24 and 25 the panic.
inline PictureSize TestPictureSize(int32_t slot) {
  if (slot == 1) return {320, 200};
  if (slot <= 9) return {10, 20};
  if (slot <= 13) return {6, 4};
  if (slot == 14) return {40, 10};
  if (slot == 15) return {24, 6};
  if (slot <= 23) return {16, 16};
  return {4, 3};
}

// The fire image covers this rectangle in every frame and maps the pixels under it.
inline bool UnderFire(int32_t x, int32_t y) { return x >= 147 && x < 173 && y >= 30 && y < 89; }

inline uint8_t ScreenPixel(const uint8_t* screen, int32_t x, int32_t y) {
  if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) throw std::out_of_range("pixel off screen");
  return screen[y * kScreenWidth + x];
}

// What a test keeps of one presented frame.
struct FrameRecord {
  uint64_t index;
  int32_t frameTime;
  int32_t previousFrameTime;  // LastFrameTime while the frame is shown
  Actor actors[kActorCount];
};

using testsupport::HaltCalled;

class ShowMachine {
 public:
  // Ticks that pass after a frame has been shown, before the next frame starts.
  using Clock = std::function<int(const FrameRecord&)>;
  // Sees each frame as it is shown; may queue keys.
  using Watch = std::function<void(const FrameRecord&, const uint8_t* screen, const uint8_t* dac)>;

  static int OneTick(const FrameRecord&) { return 1; }

  ShowMachine() {
    pc::ResetMachine();
    testsupport::ThrowOnHalt();
    // Start-up's steps, with made-up pictures and without the music.
    ShowModule = Module{};
    ResetClockAndScreen();
    CreateShowBuffers();
    std::memset(ParticleArray, 0, kParticleCount * sizeof(Particle));
    ReadMasterPalette();
    ClearSpriteBank();
    for (int32_t slot = 1; slot <= 25; ++slot) {
      const PictureSize size = TestPictureSize(slot);
      SetPicture(slot, size.width, size.height);
    }
    PrepareShowColours();
    StartShowTimer();
  }

  ~ShowMachine() {
    RemoveTimer();
    pc::SetHost(nullptr);
    ClearSpriteBank();
    ReleaseShowBuffers();
    pc::SetHaltHandler(nullptr);
  }

  ShowMachine(const ShowMachine&) = delete;
  ShowMachine& operator=(const ShowMachine&) = delete;

  // A picture of the marker pattern (the background: one colour), replacing the slot's.
  static void SetPicture(int32_t slot, int32_t width, int32_t height) {
    SpriteSlot& sprite = SpriteBank[slot];
    pc::Release(sprite.pixels);
    sprite = SpriteSlot{width, height, nullptr};
    if (width <= 0 || height <= 0) return;
    sprite.pixels = static_cast<uint8_t*>(pc::Allocate(size_t(width) * size_t(height)));
    for (int32_t r = 0; r < height; ++r) {
      for (int32_t c = 0; c < width; ++c) {
        sprite.pixels[r * width + c] = slot == 1 ? kBackground : c == 0 ? MarkerColour(slot) : BodyColour(slot);
      }
    }
  }

  // Plays the timeline on the offline host (SetupActors is the test's own business).
  // After `frameLimit` frames every key read is ESC, so a loop that never ends fails instead
  // of hanging.
  std::vector<FrameRecord> Run(const Clock& clock, const Watch& watch = nullptr, uint64_t frameLimit = 20000) {
    std::vector<FrameRecord> frames;
    OfflineHost host([&](const uint8_t* screen, const uint8_t* dac, uint64_t index) {
      FrameRecord record{index, FrameTime, LastFrameTime, {}};
      std::memcpy(record.actors, Actors, sizeof Actors);
      frames.push_back(record);
      if (watch) watch(record, screen, dac);
      for (int ticks = clock(record); ticks > 0; --ticks) pc::RaiseTimerInterrupt();
    });
    host.SetFrameLimit(frameLimit);
    pc::SetHost(&host);
    RunTimeline();
    pc::SetHost(nullptr);
    return frames;
  }
};

// One tick per frame up to `from`, then one frame that spans the ticks (from, to], then one
// tick per frame again.
inline ShowMachine::Clock JumpClock(int32_t from, int32_t to) {
  return [from, to](const FrameRecord& frame) { return frame.frameTime == from ? to - from : 1; };
}

// Ends the timeline with ESC in the first frame at or after `time`.
inline ShowMachine::Watch EscapeAt(int32_t time) {
  return [time](const FrameRecord& frame, const uint8_t*, const uint8_t*) {
    if (frame.frameTime >= time) pc::PushKey(pc::kEscKey);
  };
}
