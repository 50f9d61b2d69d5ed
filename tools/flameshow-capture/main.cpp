// flameshow-capture: runs the show off-line on the capture clock and writes its frames, video
// and sound, the same on every run and machine. `flameshow-capture --help` lists the options.
#include "capture_options.h"
#include "capture_run.h"
#include "cli/command_line.h"

int main(int argc, char** argv) {
  SetCaptureProgram(argv[0]);
  return cli::Main(CaptureTool(), argc, argv);
}
