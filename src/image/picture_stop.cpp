// Ending the program over an unusable picture file.
#include "image/picture_stop.h"

#include <string>

#include "pc/pc.h"

namespace {

// Leading space included, so it attaches directly to the problem text. The missing-file and I/O
// error lines place the folder themselves.
std::string Where() { return " (in " + pc::DosFolderName() + ")"; }

}  // namespace

void ShowPictureMessage(std::initializer_list<std::string_view> lines) {
  pc::ShowConsole();
  for (std::string_view line : lines) pc::ConsoleWriteLine(line);
}

// Writes no console lines of its own, so callers run ShowPictureMessage first. The split lets the
// PCX reader close its file between the message and the stop.
void StopAfterPictureMessage(std::string_view file, std::string_view problem) {
  pc::WriteErrorLine("flameshow: " + std::string(file) + ": " + std::string(problem) + Where());
  pc::Halt(kPictureFailure);
}

void StopWithPictureMessage(std::string_view file, std::initializer_list<std::string_view> lines,
                            std::string_view problem) {
  ShowPictureMessage(lines);
  StopAfterPictureMessage(file, problem);
}

void StopWithWrongKindMessage(std::string_view file, std::string_view problem) {
  StopWithPictureMessage(file, {kWrongKindText, kWrongKindHintText}, problem);
}

void StopWithMissingFile(std::string_view file, int dosError) {
  const std::string why = pc::DescribeOpenError(file, dosError);
  ShowPictureMessage({kFileMissingText});
  // "not found in <folder> (no folder GFX)" reads better than "not found (...) (in <folder>)".
  constexpr std::string_view kNotFound = "not found";
  // Only a reason that starts with these 9 characters is rearranged; substr(9) keeps the rest with
  // its leading space, or nothing when the reason is just "not found". Other reasons take the
  // general ending below.
  if (why.compare(0, kNotFound.size(), kNotFound) == 0) {
    pc::WriteErrorLine("flameshow: " + std::string(file) + ": not found in " + pc::DosFolderName() +
                       why.substr(kNotFound.size()));
    pc::Halt(kPictureFailure);
  }
  StopAfterPictureMessage(file, why);
}

void StopOnPictureIoError(std::string_view file, int error, std::string_view what) {
  pc::WriteErrorLine("flameshow: " + std::string(file) + ": " + std::string(what) + " (I/O error " +
                     std::to_string(error) + ", in " + pc::DosFolderName() + ")");
  // The error number becomes the exit code, so callers must pass a nonzero one: 0 would report
  // success.
  pc::Halt(error);
}
