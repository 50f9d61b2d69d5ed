// The program entry of the show: start-up, the scenes, shut-down.
#pragma once

void Startup();
void Shutdown();
// Runs the whole show; returns the exit code (0).
int RunShow();
