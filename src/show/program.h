// The program entry of the show: start-up, the scenes, shut-down.
#pragma once

#include <string_view>
#include <vector>

// The song, as the show opens it.
inline constexpr std::string_view kSongFile = "KLUVENOR.AMD";
// Every file the show reads (DOS paths): the song and the 25 pictures.
std::vector<std::string_view> ShowDataFiles();

// Start-up in named steps. Startup runs them in this order; a test fixture that sets up a
// show of its own runs the same steps and leaves out or replaces the ones it does not want
// (the pictures, the music).
void ResetClockAndScreen();  // ShowClock 0, mode 13h
// The FrameBuffer, the ParticleArray and the three glow buffers, with the fuel rows of the
// walker's flame and of the screen-sized glow lit.
void CreateShowBuffers();
// The MasterPalette as the adapter has it after the mode switch; LoadSpriteBank follows, so
// every picture is remapped to these colours before the fire ramp replaces entries 128..255.
void ReadMasterPalette();
// The fire ramp over entries 128..255, the palette uploaded, the BlendTable built from it.
void PrepareShowColours();
// KLUVENOR.AMD, and the player started in external-timer mode if the module loaded.
void LoadShowMusic();
// TimerInterrupt at 50 Hz: from here on the show clock runs and the music plays.
void StartShowTimer();

void Startup();
// Gives back what CreateShowBuffers made (tests and tools that set up more than one show;
// the show itself keeps its buffers to the end).
void ReleaseShowBuffers();
void Shutdown();
// Runs the whole show; returns the exit code (0).
int RunShow();
