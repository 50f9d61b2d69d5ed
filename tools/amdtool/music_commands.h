// The playing subcommands of amdtool: info, play, render, writes and vgm.
#pragma once

// Each takes the arguments after the subcommand name and returns the exit code.
int RunInfoCommand(int argc, char** argv);
int RunPlayCommand(int argc, char** argv);
int RunRenderCommand(int argc, char** argv);
int RunWritesCommand(int argc, char** argv);
int RunVgmCommand(int argc, char** argv);
