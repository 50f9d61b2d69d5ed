// The song-text subcommands of amdtool:
//   amdtool build SONG.song -o FILE.AMD   packs a song text into a module
//   amdtool text FILE.AMD [-o SONG.song]  prints a module as song text (to stdout without -o)
#include "song_commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "songtext/song_pack.h"
#include "songtext/song_text.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// The input path and the -o path of "<input> [-o <output>]"; false on anything else.
bool SplitArguments(int argc, char** argv, std::string& input, std::string& output) {
  for (int i = 0; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "-o") {
      if (i + 1 >= argc || !output.empty()) return false;
      output = argv[++i];
    } else if (input.empty() && !argument.empty() && argument[0] != '-') {
      input = argument;
    } else {
      return false;
    }
  }
  return !input.empty();
}

bool ReadWholeFile(const std::string& path, std::string& contents) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  contents.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// Writes through a temporary file that replaces the target only when complete, so a failed
// write never leaves a half-written module where the build expects a good one.
bool WriteWholeFile(const std::string& path, const void* data, size_t size) {
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "%s: cannot write: %s\n", path.c_str(), std::strerror(errno));
    return false;
  }
  const bool written = std::fwrite(data, 1, size, file) == size;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::fprintf(stderr, "%s: cannot write: %s\n", path.c_str(), std::strerror(errno));
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int RunBuildCommand(int argc, char** argv) {
  std::string input;
  std::string output;
  if (!SplitArguments(argc, argv, input, output) || output.empty()) {
    std::fprintf(stderr, "usage: amdtool build SONG.song -o FILE.AMD\n");
    return kExitUsage;
  }
  std::string text;
  if (!ReadWholeFile(input, text)) {
    std::fprintf(stderr, "%s: cannot read: %s\n", input.c_str(), std::strerror(errno));
    return kExitBadInput;
  }
  std::vector<uint8_t> module;
  std::vector<song::TextProblem> problems;
  if (!song::BuildModuleFromText(text, module, problems)) {
    for (const song::TextProblem& problem : problems) {
      std::fprintf(stderr, "%s\n", song::FormatProblem(input, problem).c_str());
    }
    std::fprintf(stderr, "amdtool build: %s not written\n", output.c_str());
    return kExitBadInput;
  }
  return WriteWholeFile(output, module.data(), module.size()) ? kExitOk : kExitBadInput;
}

int RunTextCommand(int argc, char** argv) {
  std::string input;
  std::string output;
  if (!SplitArguments(argc, argv, input, output)) {
    std::fprintf(stderr, "usage: amdtool text FILE.AMD [-o SONG.song]\n");
    return kExitUsage;
  }
  std::string bytes;
  if (!ReadWholeFile(input, bytes)) {
    std::fprintf(stderr, "%s: cannot read: %s\n", input.c_str(), std::strerror(errno));
    return kExitBadInput;
  }
  song::Song parsed;
  song::PackProblem problem;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  if (!song::UnpackSong({data, bytes.size()}, parsed, problem)) {
    std::fprintf(stderr, "%s: not a valid module: %s\n", input.c_str(), problem.message.c_str());
    return kExitBadInput;
  }
  const std::string text = song::PrintSongText(parsed);
  if (output.empty()) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? kExitOk : kExitBadInput;
  }
  return WriteWholeFile(output, text.data(), text.size()) ? kExitOk : kExitBadInput;
}
