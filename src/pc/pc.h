// The virtual PC as the show sees it: the one door between the show and the machine it runs
// on. The show calls these exactly where the DOS program used a port, a vector, the BIOS or
// DOS. What only hosts, tools and tests use to drive the machine is in pc/host.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// ---- The interval timer ----------------------------------------------------------------
constexpr uint32_t kTimerClock = 1193180;  // interval timer input clock, Hz

// ---- BIOS video and video memory -------------------------------------------------------
constexpr size_t kScreenBytes = 64000;
// Mode 13h clears video memory and loads the BIOS default palette; mode 3 ends graphics.
void SetBiosVideoMode(uint8_t mode);
// Video memory at A000:0000 (64000 bytes). Reading is always allowed.
uint8_t* VideoMemory();
// Block move of one whole frame into video memory; the host shows it.
void CopyFrameToScreen(const uint8_t* frame);
// Block fill of video memory; not a new frame of its own.
void FillScreen(uint8_t value);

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
// DOS paths such as "GFX\HINTER~2.PCX" are looked up in the show's directory (a host sets
// it): '\' separates, names match case-insensitively; absolute paths, drive letters and
// ".." are refused (kPathNotFound / kFileNotFound).
int DosOpen(std::string_view dosPath, FileHandle* handle);
int DosRead(FileHandle handle, void* buffer, uint32_t count, uint32_t* bytesRead);
int DosSeek(FileHandle handle, uint32_t offset);
int DosFileSize(FileHandle handle, uint32_t* size);
int DosClose(FileHandle handle);
// For messages about a file: the folder DOS paths are looked up in, as a full host path, and
// what a failed DosOpen of `dosPath` (its result `error`) means there: "not found", "a
// folder, not a file", "not readable (Permission denied)", ...
std::string DosFolderName();
std::string DescribeOpenError(std::string_view dosPath, int error);

// ---- Console and keyboard --------------------------------------------------------------
// Writes one line (UTF-8) and a line end.
void ConsoleWriteLine(std::string_view text);
// Before the program's last words: a host that shows the picture in a window closes it, so
// that the console is seen (a full-screen window would hide it).
void ShowConsole();
// One line on the error output (standard error): the remake's own word on a failure, beside
// the console lines of the original.
void WriteErrorLine(std::string_view text);
constexpr uint8_t kEscKey = 27;  // the character code ReadKey gives for ESC
bool KeyPressed();
uint8_t ReadKey();  // waits for nothing: returns 0 when no key is queued

// ---- Program stop and memory -----------------------------------------------------------
// Stops the program with an exit code, closing the window and the audio device first.
[[noreturn]] void Halt(int exitCode);
// Allocation of the run-time environment: stops with 203 when memory runs out.
void* Allocate(size_t bytes);
void Release(void* block);
constexpr int kOutOfMemory = 203;

// ---- Run-time operations ---------------------------------------------------------------
// random(n): 0..n-1 from one fixed generator; the same choices on every run and machine.
uint32_t Random(uint32_t n);

}  // namespace pc
