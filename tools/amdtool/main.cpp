// amdtool: looks at, plays, renders and converts AMD music modules.
#include "cli/command_line.h"
#include "music_commands.h"

// Gathers the seven subcommand descriptions into one tool description and hands it with the
// arguments to cli::Main, whose return value becomes the exit code of the process.
int main(int argc, char** argv) {
  const cli::Tool tool{"amdtool",
                       "Looks at, plays, renders and converts AMD music modules (the show's music format) and\n"
                       "packs song texts into modules.\n",
                       {InfoCommand(), PlayCommand(), RenderCommand(), WritesCommand(), VgmCommand(), BuildCommand(),
                        TextCommand()},
                       "0 done, 1 a file that cannot be read, played or written, 2 a usage mistake"};
  return cli::Main(tool, argc, argv);
}
