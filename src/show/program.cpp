// The program entry of the show: start-up, the actors, the timeline, the finale, shut-down.
#include "show/program.h"

#include <cstring>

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

void Startup() {
  ShowClock.store(0);                                                        // 1
  SetVideoMode(0x13);                                                        // 2
  ScreenMemory = pc::VideoMemory();                                          // 3
  FrameBuffer = static_cast<uint8_t*>(pc::Allocate(kFrameBufferBytes));      // 4
  ParticleArray = static_cast<Particle*>(pc::Allocate(kParticleCount * sizeof(Particle)));  // 5
  CreateGlowBuffer(GlowSmall, 7, 20);                                        // 6
  CreateGlowBuffer(GlowMedium, 26, 60);
  CreateGlowBuffer(GlowScreen, 320, 200);
  std::memset(GlowSmall.pixels + (GlowSmall.height - 1) * GlowSmall.width, 255,
              size_t(GlowSmall.width));                                      // 7
  std::memset(GlowScreen.pixels, 0, size_t(GlowScreen.width * GlowScreen.height));  // 8
  std::memset(GlowScreen.pixels + 199 * 320, 255, 320);
  ReadPalette(MasterPalette);                                                // 9
  LoadSpriteBank();                                                          // 10
  BuildFireRamp();                                                           // 11
  UploadPalette(MasterPalette);                                              // 12
  BuildBlendTable();                                                         // 13
  ShowModule.fileName = "KLUVENOR.AMD";                                      // 14
  LoadModule(ShowModule);
  // 15: external-timer mode; a module that did not load is not played at all.
  if (ShowModule.loaded == 1) StartPlayer(ShowModule.data, ShowModule.playerState, 1);
  InstallTimer(TimerInterrupt, 50.0);                                        // 16
}

void Shutdown() {
  SetVideoMode(0x03);  // 1: text mode; the music still plays until the timer is removed
  RemoveTimer();       // 2
  if (ShowModule.loaded == 1) {
    StopPlayer();            // 3
    FreeModule(ShowModule);  // 4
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
