// The song-text subcommands of amdtool.
#include "song_commands.h"

#include <cstdio>

int RunBuildCommand(int, char**) {
  std::fprintf(stderr, "amdtool build: not available yet\n");
  return 1;
}

int RunTextCommand(int, char**) {
  std::fprintf(stderr, "amdtool text: not available yet\n");
  return 1;
}
