// Fuzz target: one song text through the parser and packer of amdtool build. A text either
// gives problems with places inside the text, or a module the show accepts; a song that
// parses prints back to a text that parses into the same song.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "music/module.h"
#include "songtext/song_pack.h"
#include "songtext/song_text.h"

namespace {

// Problems must name a place in the text: lines from 1 to one past the last line.
void CheckProblems(std::string_view text, const std::vector<song::TextProblem>& problems) {
  if (problems.empty()) fuzz::Broken("a refused text with no problem");
  int lines = 1;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  for (const song::TextProblem& p : problems) {
    if (p.line < 1 || p.line > lines + 1 || p.column < 1) fuzz::Broken("a problem outside the text");
    if (p.message.empty()) fuzz::Broken("a problem without a message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  song::Song parsed;
  std::vector<song::TextProblem> problems;
  if (!song::ParseSongText(text, parsed, problems)) {
    CheckProblems(text, problems);
    return 0;
  }
  const std::string printed = song::PrintSongText(parsed);
  song::Song reparsed;
  std::vector<song::TextProblem> reprintProblems;
  if (!song::ParseSongText(printed, reparsed, reprintProblems)) fuzz::Broken("the printed song does not parse");
  if (!(reparsed == parsed)) fuzz::Broken("the printed song parses into another song");

  std::vector<uint8_t> module;
  problems.clear();
  if (!song::BuildModuleFromText(text, module, problems)) {
    CheckProblems(text, problems);
    return 0;
  }
  if (!FindModuleProblem(module.data(), uint32_t(module.size())).empty()) {
    fuzz::Broken("amdtool build made a module the show refuses");
  }
  song::Song unpacked;
  song::PackProblem packProblem;
  if (!song::UnpackSong(module, unpacked, packProblem)) fuzz::Broken("a built module does not read back");
  return 0;
}
