// The song-text subcommands of amdtool:
//   amdtool build SONG.song -o FILE.AMD   packs a song text into a module
//   amdtool text FILE.AMD [-o SONG.song]  prints a module as song text (to stdout without -o)
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "music/amd_format.h"
#include "music_commands.h"
#include "song_session.h"
#include "songtext/song_pack.h"
#include "songtext/song_text.h"

namespace {

// The text of the largest module is about 2.3 MB; comments may add to it.
constexpr uint64_t kMaxSongTextBytes = 16u << 20;

// Converts both ways between song text and packed modules, with the whole input and the whole
// result held in memory. Each direction checks the output path, reads the input under a size
// limit, converts it, and writes only after the conversion succeeded. A failed conversion ends in
// cli::Fail, so an existing output file is not touched by bad input. The two command tables at the
// end tie these functions to their names, options and help.
int RunBuild(const cli::Arguments& args) {
  const std::string& input = args.Operand(0);
  const std::string& output = args.Value("-o");
  if (output.empty()) cli::Usage("no output file given (-o FILE.AMD)");
  cli::CheckOutputPath(output, args.Force(), {input});
  const std::string text = cli::ReadInputText(input, {kMaxSongTextBytes, "a song text"});
  std::vector<uint8_t> module;
  std::vector<song::TextProblem> problems;
  if (!song::BuildModuleFromText(text, module, problems)) {
    // The parser hands back a list, so one run shows the user several mistakes, each with its
    // place in the input, before the closing failure.
    for (const song::TextProblem& problem : problems) {
      std::fprintf(stderr, "%s\n", cli::Printable(song::FormatProblem(input, problem)).c_str());
    }
    cli::Fail(input, "not a valid song text; " + output + " not written");
  }
  cli::WriteWholeFile(output, module.data(), module.size(), args.Force());
  cli::SayWritten(args, output, "a module of " + std::to_string(module.size()) + " bytes");
  return cli::kExitOk;
}

int RunText(const cli::Arguments& args) {
  const std::string& input = args.Operand(0);
  const std::string& output = args.Value("-o");
  // Here -o is optional, unlike in build, so there is a path to check only when it was given.
  if (args.Has("-o")) cli::CheckOutputPath(output, args.Force(), {input});
  const std::vector<uint8_t> bytes = cli::ReadInputFile(input, {amd::kMaxModuleBytes, "a module"});
  song::Song parsed;
  song::PackProblem problem;
  // The braces pass a pointer and a size into `bytes`, which therefore has to stay alive and
  // unchanged during the call.
  if (!song::UnpackSong({bytes.data(), bytes.size()}, parsed, problem)) {
    cli::Fail(input, "not a valid module: " + problem.message);
  }
  const std::string text = song::PrintSongText(parsed);
  // Without -o the song text alone goes to standard output, with no closing report, so it can be
  // piped into a file.
  if (output.empty()) {
    cli::WriteStandardOutput(text.data(), text.size());
  } else {
    cli::WriteWholeFile(output, text.data(), text.size(), args.Force());
    // Counts line breaks: "a\nb\n" is reported as 2 lines.
    cli::SayWritten(args, output,
                    "a song text of " + std::to_string(std::count(text.begin(), text.end(), '\n')) + " lines");
  }
  return cli::kExitOk;
}

}  // namespace

cli::Command BuildCommand() {
  // The 16 MiB in the help repeats kMaxSongTextBytes.
  return {"build", "packs a song text into a module", "SONG.song -o FILE.AMD [--force] [--verbose]",
          "Reads a song text (docs/SONG-FORMAT.md) and packs it into an AMD module. Every problem\n"
          "of the text is listed as 'SONG.song:LINE:COLUMN: error: ...' and nothing is written\n"
          "then. A song text may have at most 16 MiB.\n",
          {"SONG.song"},
          {{"-o", "FILE.AMD", "the module to write"},
           {"--force", "", "replace FILE.AMD if it exists"},
           cli::kVerboseOption},
          "0 done, 1 a text that cannot be read or is not a valid song, or a module that cannot be written, "
          "2 a usage mistake",
          RunBuild};
}

cli::Command TextCommand() {
  // The single operand named here is the Operand(0) that RunText reads.
  return {"text", "prints a module as song text", "FILE.AMD [-o SONG.song] [--force] [--verbose]",
          "Prints the module as a song text in its one canonical form, on standard output or into\n"
          "SONG.song; 'amdtool build' packs it into the same song again.\n",
          {"FILE.AMD"},
          {{"-o", "SONG.song", "write the text into this file instead of standard output"},
           {"--force", "", "replace SONG.song if it exists"},
           cli::kVerboseOption},
          "0 done, 1 a file that cannot be read or written, or not a valid module, 2 a usage mistake",
          RunText};
}
