// The fire filter: sparks in the fuel row, then heat rising and cooling.
#include "render/glow.h"

void FireFilter(GlowBuffer&) {}
