// The off-screen frame every scene draws into.
#include "render/frame.h"

uint8_t* FrameBuffer = nullptr;
