// Ending the program over an unusable picture file.
#include "image/picture_stop.h"

#include "pc/host.h"

void ShowPictureMessage(std::initializer_list<std::string_view> lines) {
  if (pc::Host* host = pc::CurrentHost()) host->Stop();
  for (std::string_view line : lines) pc::ConsoleWriteLine(line);
}

void StopAfterPictureMessage() { pc::Halt(0); }

void StopWithPictureMessage(std::initializer_list<std::string_view> lines) {
  ShowPictureMessage(lines);
  StopAfterPictureMessage();
}

void StopWithWrongKindMessage() { StopWithPictureMessage({kWrongKindText, kWrongKindHintText}); }
