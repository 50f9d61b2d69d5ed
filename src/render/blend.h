// The blend table: (intensity level, colour underneath) -> colour, built once at start-up.
#pragma once

#include <cstdint>

extern uint8_t BlendTable[128][256];

void BuildBlendTable();
