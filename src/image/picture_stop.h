// How the picture code ends the program over a file it cannot use: the German console lines
// and the stop with exit code 0, the window closed before anything is written.
#pragma once

#include <initializer_list>
#include <string_view>

inline constexpr std::string_view kFileMissingText = "Datei nicht vorhanden";
inline constexpr std::string_view kNotPcxText = "Keine gültige PCX-Datei";
inline constexpr std::string_view kWrongKindText = "PCX File besitzt ein falsches Format";
inline constexpr std::string_view kWrongKindHintText = "Es muß ein CGA, EGA, VGA, oder MCGA Bild sein";
inline constexpr std::string_view kReadFailedText = "Fehler beim Lesen der PCX-Daten";

// Closes the window (a message behind a full-screen window would go unseen), then writes the
// lines to the console.
void ShowPictureMessage(std::initializer_list<std::string_view> lines);
// Stops the program the way a picture message does: exit code 0, no shut-down sequence.
[[noreturn]] void StopAfterPictureMessage();
[[noreturn]] void StopWithPictureMessage(std::initializer_list<std::string_view> lines);
// The two lines for a picture of a kind the show cannot use.
[[noreturn]] void StopWithWrongKindMessage();
