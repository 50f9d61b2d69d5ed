// The blend table.
#include "render/blend.h"

uint8_t BlendTable[128][256];

void BuildBlendTable() {}
