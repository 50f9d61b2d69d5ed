// The virtual PC: the one door between the show and the machine it runs on.
// The show calls these exactly where the DOS program used a port, a vector, the BIOS or DOS.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace opl2 {
class Chip;
}

namespace pc {

// ---- I/O ports -------------------------------------------------------------------------
// Devices: 20h interrupt controller, 40h-43h interval timer, 3C7h-3C9h VGA DAC,
// 388h/389h OPL2 (once a chip is attached). Unknown ports read FFh and ignore writes.
void OutPort(uint16_t port, uint8_t value);
uint8_t InPort(uint16_t port);

// ---- Interrupts ------------------------------------------------------------------------
using InterruptHandler = void (*)();
InterruptHandler GetInterruptVector(uint8_t number);
void SetInterruptVector(uint8_t number, InterruptHandler handler);
// A real exclusion against the tick source: while disabled, no interrupt handler runs.
void DisableInterrupts();
void EnableInterrupts();

// ---- BIOS video and video memory -------------------------------------------------------
constexpr size_t kScreenBytes = 64000;
// Mode 13h clears video memory and loads the BIOS default palette; mode 3 ends graphics.
void SetBiosVideoMode(uint8_t mode);
uint8_t CurrentVideoMode();
// Video memory at A000:0000 (64000 bytes). Reading is always allowed.
uint8_t* VideoMemory();
// Block move of one whole frame into video memory; the host shows it.
void CopyFrameToScreen(const uint8_t* frame);
// Block fill of video memory; not a new frame of its own.
void FillScreen(uint8_t value);
// The 256 DAC entries as they stand (6-bit components, 768 bytes).
const uint8_t* DacEntries();

// ---- DOS file services -----------------------------------------------------------------
// Results are 0 or a DOS run-time I/O error number.
enum IoError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kInvalidHandle = 6,
  kReadError = 100,
  kSeekError = 103,  // not a DOS code of its own; reported for a seek outside the file
};
using FileHandle = int;
// The show's directory, where DOS paths such as "GFX\HINTER~2.PCX" are looked up.
void SetShowDirectory(const std::string& path);
const std::string& ShowDirectory();
// Maps a DOS path to a host path: '\' separates, names match case-insensitively.
// Absolute paths, drive letters and ".." are refused (kPathNotFound / kFileNotFound).
int ResolveDosPath(std::string_view dosPath, std::string* hostPath);
int DosOpen(std::string_view dosPath, FileHandle* handle);
int DosRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* bytesRead);
int DosSeek(FileHandle handle, uint32_t offset);
int DosFileSize(FileHandle handle, uint32_t* size);
int DosClose(FileHandle handle);

// ---- Console and keyboard --------------------------------------------------------------
// Writes one line (UTF-8) and a line end.
void ConsoleWriteLine(std::string_view text);
// Tests may catch console output; nullptr restores standard output.
void SetConsoleSink(std::function<void(std::string_view)> sink);
bool KeyPressed();
uint8_t ReadKey();  // waits for nothing: returns 0 when no key is queued
// For hosts: queue a key's character code (ESC = 27).
void PushKey(uint8_t code);
// For hosts: the user closed the window; from now on every key read is ESC.
void RequestQuit();
bool QuitRequested();
void ClearKeyboard();

// ---- Program stop and memory -----------------------------------------------------------
// Stops the program with an exit code, closing the window and the audio device first.
[[noreturn]] void Halt(int exitCode);
// Tests and fuzzers may catch the stop: the handler must not return (throw instead).
using HaltHandler = std::function<void(int exitCode)>;
void SetHaltHandler(HaltHandler handler);
// Allocation of the run-time environment: stops with 203 when memory runs out.
void* Allocate(size_t bytes);
void Release(void* block);
constexpr int kOutOfMemory = 203;

// ---- Run-time operations ---------------------------------------------------------------
// random(n): 0..n-1 from one fixed generator; the same choices on every run and machine.
uint32_t Random(uint32_t n);
void SetRandomState(uint32_t state);
uint32_t RandomState();

// ---- The sound chip --------------------------------------------------------------------
// Attaches a chip at ports 388h/389h (nullptr: none, the ports read FFh).
void AttachOpl(opl2::Chip* chip);
// Writes to the data port (389h) that reached an attached chip, counted from power-on.
uint64_t ChipWriteCount();

// ---- For hosts: the machine's time -----------------------------------------------------
constexpr uint32_t kTimerClock = 1193180;  // interval timer input clock, Hz
// One chip sample lasts 24 timer clocks. The timer's input clock and the chip's master clock
// divide the same 14.31818 MHz crystal, by 12 and by 4, so the timer runs at exactly a third
// of the chip's clock and a sample of 72 master clocks is 24 timer clocks long.
constexpr uint32_t kTimerClocksPerSample = 24;
// Runs the machine for `count` chip samples: the timer advances 24 clocks per sample and
// raises interrupt 8 before the next sample whenever its count runs out. `samples` may be
// nullptr (a silent run: the chip still advances).
void RunMachine(int16_t* samples, size_t count);
// Renders `count` chip samples without advancing the timer (for hosts that raise the timer
// interrupt themselves, like the capture clock). `samples` may be nullptr.
void RenderChip(int16_t* samples, size_t count);
// Samples until the timer's count next runs out (at least 1).
size_t SamplesUntilTimerInterrupt();
// Raises interrupt 8 now (runs the installed handler under the interrupt lock).
void RaiseTimerInterrupt();
// Channel 0's divisor as programmed (1..65536) and the number of interrupts raised so far.
uint32_t TimerDivisor();
uint64_t TimerInterruptCount();
// Blocks until more than `seen` timer interrupts have been raised, or `timeoutMs` passed.
// Returns true if one arrived.
bool WaitForTimerInterrupt(uint64_t seen, int timeoutMs);
// The standard handler's time-of-day count (it runs while no other handler is installed).
uint32_t BiosTickCount();
// End-of-interrupt writes seen by the interrupt controller.
uint64_t EndOfInterruptCount();

// What a host does for the machine. All calls come from the main thread.
class Host {
 public:
  virtual ~Host() = default;
  virtual void VideoModeChanged(uint8_t mode) { (void)mode; }
  // A whole frame has been copied to video memory; `dac` holds the 256 entries now.
  virtual void FramePresented(const uint8_t* screen, const uint8_t* dac) {
    (void)screen;
    (void)dac;
  }
  // The program is about to stop: close the window and the audio device.
  virtual void Stop() {}
};
void SetHost(Host* host);
Host* CurrentHost();

// Puts the whole machine back to its power-on state (tests, tools): ports, vectors,
// timer, DAC, video memory, keyboard, random generator. Files stay as they are.
void ResetMachine();

}  // namespace pc
