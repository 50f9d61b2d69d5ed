// flameshow-capture: runs the show off-line on the capture clock and writes its frames, video
// and sound, the same on every run and machine. `flameshow-capture --help` lists the options.
#include <cstdio>
#include <string>
#include <vector>

#include "capture_options.h"
#include "capture_run.h"
#include "cli/command_line.h"
#include "cli/output_file.h"

int main(int argc, char** argv) {
  cli::RemoveTemporaryFilesOnSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  int code = kCaptureDone;
  // --help and --version anywhere before "--", the first one given, as every tool has them.
  bool version = false;
  for (const std::string& a : args) {
    if (a == "--" || a == "--help" || a == "-h") break;
    if (a == "--version") {
      version = true;
      break;
    }
  }
  if (version) {
    std::fputs(CaptureVersion().c_str(), stdout);
  } else {
    code = RunCapture(args, argv[0]);
  }
  return cli::FinishStandardOutput("flameshow-capture", code);
}
