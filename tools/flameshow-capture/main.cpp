// flameshow-capture: runs the show off-line on the capture clock and writes its frames, video
// and sound, the same on every run and machine. `flameshow-capture --help` lists the options.
#include <string>
#include <vector>

#include "capture_run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  return RunCapture(args, argv[0]);
}
