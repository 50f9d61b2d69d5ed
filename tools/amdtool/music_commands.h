// The subcommands of amdtool, each as a command of the shared command line: info, play,
// render, writes, vgm, build and text.
#pragma once

#include "cli/command_line.h"

cli::Command InfoCommand();
cli::Command PlayCommand();
cli::Command RenderCommand();
cli::Command WritesCommand();
cli::Command VgmCommand();
cli::Command BuildCommand();
cli::Command TextCommand();
