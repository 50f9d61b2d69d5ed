// The program entry of the show: start-up, the actors, the timeline, the finale, shut-down.
#include "show/program.h"

#include <cstring>
#include <string>

#include "image/sprite_bank.h"
#include "music/module.h"
#include "music/player.h"
#include "music/timer.h"
#include "pc/pc.h"
#include "render/blend.h"
#include "render/frame.h"
#include "render/glow.h"
#include "render/palette.h"
#include "render/particles.h"
#include "show/actors.h"
#include "vga/vga.h"

std::vector<std::string_view> ShowDataFiles() {
  std::vector<std::string_view> files = {kSongFile};
  for (int32_t slot = 1; slot <= kSpriteSlotCount; ++slot) files.push_back(SpriteFiles[slot]);
  return files;
}

void ResetClockAndScreen() {
  ShowClock.store(0);
  SetVideoMode(0x13);
}

void CreateShowBuffers() {
  FrameBuffer = static_cast<uint8_t*>(pc::Allocate(kFrameBufferBytes));
  ParticleArray = static_cast<Particle*>(pc::Allocate(kParticleCount * sizeof(Particle)));
  CreateGlowBuffer(GlowSmall, 7, 20);
  CreateGlowBuffer(GlowMedium, 26, 60);
  CreateGlowBuffer(GlowScreen, 320, 200);
  // The flame burns from its fuel row from the start; the hill's fire waits for its seed.
  std::memset(GlowSmall.pixels + (GlowSmall.height - 1) * GlowSmall.width, 255, size_t(GlowSmall.width));
  std::memset(GlowScreen.pixels, 0, size_t(GlowScreen.width * GlowScreen.height));
  std::memset(GlowScreen.pixels + 199 * 320, 255, 320);
}

void ReadMasterPalette() { ReadPalette(MasterPalette); }

void PrepareShowColours() {
  BuildFireRamp();
  UploadPalette(MasterPalette);
  BuildBlendTable();
}

void LoadShowMusic() {
  ShowModule.fileName = kSongFile;
  LoadModule(ShowModule);
  // A module that did not load is not played at all; the show goes on without music, and
  // one line says why.
  if (ShowModule.loaded == 1) {
    StartPlayer(ShowModule.data, ShowModule.playerState, 1);
  } else {
    std::string why = ModuleLoadProblem();
    if (why.rfind("cannot open", 0) == 0) why = pc::DescribeOpenError(kSongFile, 0);
    pc::WriteErrorLine("flameshow: " + std::string(kSongFile) + ": " + why + " (in " + pc::DosFolderName() +
                       "); the show runs without music");
  }
}

void StartShowTimer() { InstallTimer(TimerInterrupt, 50.0); }

void Startup() {
  ResetClockAndScreen();
  CreateShowBuffers();
  ReadMasterPalette();
  LoadSpriteBank();
  PrepareShowColours();
  LoadShowMusic();
  StartShowTimer();
}

void ReleaseShowBuffers() {
  for (GlowBuffer* glow : {&GlowSmall, &GlowMedium, &GlowScreen}) {
    pc::Release(glow->pixels);
    *glow = GlowBuffer{};
  }
  pc::Release(ParticleArray);
  ParticleArray = nullptr;
  pc::Release(FrameBuffer);
  FrameBuffer = nullptr;
}

void Shutdown() {
  SetVideoMode(0x03);  // text mode; the music still plays until the timer is removed
  RemoveTimer();
  if (ShowModule.loaded == 1) {
    StopPlayer();
    FreeModule(ShowModule);
  }
}

int RunShow() {
  Startup();
  SetupActors();
  RunTimeline();
  RunFinale();
  Shutdown();
  return 0;
}
