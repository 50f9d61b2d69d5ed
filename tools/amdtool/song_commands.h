// The song-text subcommands of amdtool: build a module from text, print a module as text.
#pragma once

// Each takes the arguments after the subcommand name and returns the exit code.
int RunBuildCommand(int argc, char** argv);
int RunTextCommand(int argc, char** argv);
