// Frames as 8-bit paletted PNG files: the screen's palette indices unchanged, the DAC's
// 6-bit components widened to 8 bits.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pc/host.h"

// The frame writers widen the DAC's components as the hosts do.
using pc::DacToEightBits;

// The PNG file of one 320 x 200 frame with its 256-entry DAC palette.
std::vector<uint8_t> EncodeFramePng(const uint8_t* screen, const uint8_t* dac);

// The name of frame `index` in a frame folder: frame_00000.png, frame_00001.png, ...
std::string FrameFileName(uint64_t index);

// Encodes the frame and writes it to `path`; returns "" or why it failed (the reason alone).
std::string WriteFramePng(const std::string& path, const uint8_t* screen, const uint8_t* dac);

// How many encoders run beside the show: the show keeps one core busy itself.
unsigned PngEncoderThreads();
