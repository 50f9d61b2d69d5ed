// Fuzz target: one file as the show's song. The loader either refuses it (loaded 0, nothing
// kept) or the player runs it: thousands of ticks with a chip attached, once driven by the
// host and once on the player's own timer, then stopped and freed. A module amdtool can read
// must also come back through its song text (checked for one input in four).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "music/effects.h"
#include "music/module.h"
#include "music/opl.h"
#include "music/player.h"
#include "opl2/opl2.h"
#include "pc/host.h"
#include "songtext/song_pack.h"
#include "songtext/song_text.h"

namespace {

// The work one input may cause. Every port access of the player moves the chip's bus clock,
// so the chip renders through the status reads of each write's waits, and a tick costs about
// as much as the chip's work for it; the start and the stop (a detection and a write to every
// register each) are the same for every input. 150 ticks on the host's clock are three
// seconds of song (150 rows at speed 1, two patterns and more: effects, pattern breaks and
// jumps, the end of a short order list); 50 on the player's own timer see it reprogram the
// timer and give interrupt 8 back.
constexpr int kHostTicks = 150;
constexpr int kTimerTicks = 50;
constexpr int kTicksBetweenRenders = 10;
constexpr size_t kSamplesPerRender = 8;

opl2::Chip Chip;

void PlayOnHostTicks(const Module& module) {
  StartPlayer(module.data, module.playerState, 1);
  int16_t samples[kSamplesPerRender];
  for (int tick = 0; tick < kHostTicks; ++tick) {
    PlayerTick(module.data, module.playerState);
    if (tick % kTicksBetweenRenders == 0) Chip.Generate(samples, kSamplesPerRender);
  }
  StopPlayer();
}

// The player's own timer may reprogram the interval timer (speed effects of 0 and 32 or
// more); stopping must give interrupt 8 back.
void PlayOnOwnTimer(const Module& module) {
  const pc::InterruptHandler before = pc::GetInterruptVector(8);
  StartPlayer(module.data, module.playerState, 0);
  for (int tick = 0; tick < kTimerTicks; ++tick) pc::RaiseTimerInterrupt();
  StopPlayer();
  if (pc::GetInterruptVector(8) != before) fuzz::Broken("the player's timer stayed installed");
}

// FNV-1a of the input.
uint32_t Digest(const uint8_t* data, size_t size) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * 16777619u;
  return h;
}

// What amdtool text prints, amdtool build must pack again, into the same song.
void CheckSongText(std::span<const uint8_t> bytes) {
  song::Song unpacked;
  song::PackProblem problem;
  if (!song::UnpackSong(bytes, unpacked, problem)) return;
  if (!FindModuleProblem(bytes.data(), uint32_t(bytes.size())).empty()) {
    fuzz::Broken("amdtool reads a module the show refuses");
  }
  const std::string text = song::PrintSongText(unpacked);
  std::vector<uint8_t> rebuilt;
  std::vector<song::TextProblem> problems;
  if (!song::BuildModuleFromText(text, rebuilt, problems)) fuzz::Broken("the printed song text does not build");
  song::Song again;
  if (!song::UnpackSong(rebuilt, again, problem)) fuzz::Broken("the rebuilt module does not read back");
  if (!(again == unpacked)) fuzz::Broken("the rebuilt module holds another song");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  pc::SetShowDirectory(fuzz::WorkFolder().string());
  fuzz::CatchProgramStops();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Printing a song and parsing it again costs about as much as playing it: the round trip is
  // made for one input in four, chosen by other bits of the digest than the own-timer run, so
  // that any change of a module may bring it there and the two choices stay independent.
  const uint32_t digest = Digest(data, size);
  if (((digest >> 2) & 3) == 0) CheckSongText(std::span<const uint8_t>(data, size));

  fuzz::WriteInput(fuzz::WorkFolder() / "KLUVENOR.AMD", data, size);
  pc::ResetMachine();
  Chip.Reset();
  pc::AttachOpl(&Chip);
  ResetPlayerGlobals();

  Module module;
  module.fileName = "KLUVENOR.AMD";
  try {
    LoadModule(module);
  } catch (const fuzz::Halted&) {
    fuzz::Broken("loading a readable file stopped the program");
  }
  const bool playable = FindModuleProblem(data, uint32_t(size)).empty();
  if (module.loaded != (playable ? 1 : 0)) fuzz::Broken("loaded flag and the module's checks disagree");
  if (module.loaded == 1) {
    if (module.size != size) fuzz::Broken("module size is not the file size");
    PlayOnHostTicks(module);
    // A start and a stop cost as much as the host's ticks: the player's own timer is tried
    // on one input in four, chosen by a digest of its bytes, so that any change of a module
    // may bring it there.
    if ((digest & 3) == 0) PlayOnOwnTimer(module);
    FreeModule(module);
  } else if (module.data != nullptr || module.playerState != nullptr) {
    fuzz::Broken("a refused module kept memory");
  }
  pc::AttachOpl(nullptr);
  return 0;
}
