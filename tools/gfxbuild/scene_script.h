// The drawing language of the background picture: a few commands per line that paint
// shapes, dithered mixes and stamped pixel maps into a canvas.
#pragma once

#include <string>

#include "pixel_map.h"

// Runs the script at `path` (stamp files are found relative to its folder) and gives the
// finished canvas. Every pixel must end up in a show colour. Returns "" or a message.
std::string RunSceneScript(const std::string& path, const Legend& legend, PixelMap* canvas);
