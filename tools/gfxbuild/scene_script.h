// The drawing language of the background picture: a few commands per line that paint
// shapes, dithered mixes and stamped pixel maps into a canvas.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "pixel_map.h"

// Loads the pixel map a "stamp FILE" command names (the tool finds FILE beside the script);
// returns "" or a message.
using StampLoader = std::function<std::string(const std::string& file, const Legend& legend, PixelMap* map)>;

// Runs the script `text` (named `name` in messages) and gives the finished canvas. Every
// pixel must end up in a show colour. Returns "" or a message "NAME:LINE: ...".
std::string RunSceneScript(std::string_view text, const std::string& name, const Legend& legend,
                           const StampLoader& loadStamp, PixelMap* canvas);
