// amdtool: looks at, plays, renders and converts AMD music modules.
#include <cstdio>
#include <cstring>

#include "music_commands.h"
#include "song_commands.h"

namespace {

struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  const char* summary;
};

const Command kCommands[] = {
    {"info", RunInfoCommand, "song length, patterns, tracks, instruments, order list and play time"},
    {"play", RunPlayCommand, "plays a module through the sound device"},
    {"render", RunRenderCommand, "renders a module to a WAV file"},
    {"writes", RunWritesCommand, "prints the OPL2 register writes of the player, tick by tick"},
    {"vgm", RunVgmCommand, "writes the register stream as a VGM file"},
    {"build", RunBuildCommand, "packs a song text into a module"},
    {"text", RunTextCommand, "prints a module as song text"},
};

void PrintUsage(std::FILE* out) {
  std::fprintf(out, "usage: amdtool COMMAND [ARGUMENTS]   (amdtool COMMAND --help for more)\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %-7s %s\n", c.name, c.summary);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(stderr);
    return 2;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "help") == 0) {
    PrintUsage(stdout);
    return 0;
  }
  for (const Command& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  std::fprintf(stderr, "amdtool: unknown command \"%s\"\n", argv[1]);
  PrintUsage(stderr);
  return 2;
}
