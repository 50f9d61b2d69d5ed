// The off-screen frame every scene draws into.
#pragma once

#include <cstdint>

constexpr int32_t kScreenWidth = 320;
constexpr int32_t kScreenHeight = 200;
constexpr uint32_t kFrameBufferBytes = 65536;  // one block, of which 64000 are the frame

// Allocated by start-up; row r starts at byte r * 320.
extern uint8_t* FrameBuffer;
