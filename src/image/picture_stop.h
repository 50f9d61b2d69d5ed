// How the picture code ends the program over a file it cannot use: the German console lines
// the show has always written, then one line on the error output that names the file, the
// folder it was looked up in and what is wrong with it, and the stop with exit code 1, a
// failure for a shell script and a desktop launcher alike. The window closes before anything
// is written.
#pragma once

#include <initializer_list>
#include <string_view>

inline constexpr std::string_view kFileMissingText = "Datei nicht vorhanden";
inline constexpr std::string_view kNotPcxText = "Keine gültige PCX-Datei";
inline constexpr std::string_view kWrongKindText = "PCX File besitzt ein falsches Format";
inline constexpr std::string_view kWrongKindHintText = "Es muß ein CGA, EGA, VGA, oder MCGA Bild sein";
inline constexpr std::string_view kReadFailedText = "Fehler beim Lesen der PCX-Daten";

// The exit code of a picture the show cannot use.
inline constexpr int kPictureFailure = 1;

// The German lines on the console (the window closed first).
void ShowPictureMessage(std::initializer_list<std::string_view> lines);
// The line that says what is wrong with `file` (a DOS path such as "GFX\DONUT1.PCX"), and the
// stop.
[[noreturn]] void StopAfterPictureMessage(std::string_view file, std::string_view problem);
[[noreturn]] void StopWithPictureMessage(std::string_view file, std::initializer_list<std::string_view> lines,
                                         std::string_view problem);
// The two lines for a picture of a kind the show cannot use.
[[noreturn]] void StopWithWrongKindMessage(std::string_view file, std::string_view problem);
// A file that cannot be opened: "Datei nicht vorhanden", and what the open's DOS error
// `dosError` means on this machine.
[[noreturn]] void StopWithMissingFile(std::string_view file, int dosError);
// A file operation that fails outside the image data stops the program the way the run-time
// environment does, with the I/O error number as exit code and no German line; the line on the
// error output names the file and says what went wrong.
[[noreturn]] void StopOnPictureIoError(std::string_view file, int error, std::string_view what);
