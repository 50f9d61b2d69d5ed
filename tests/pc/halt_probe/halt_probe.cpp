// Stops the way the argument says, so tests can watch the exit code of a real process.
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc/pc.h"

int main(int argc, char** argv) {
  const std::string how = argc > 1 ? argv[1] : "";
  if (how == "halt") pc::Halt(std::atoi(argv[2]));
  if (how == "oom") {
    // More than any machine has: the allocation routine stops with 203.
    pc::Allocate(size_t(1) << 62);
  }
  if (how == "message") {
    pc::ConsoleWriteLine("Es muß ein CGA, EGA, VGA, oder MCGA Bild sein");
    pc::Halt(0);
  }
  return 99;
}
