// The PCX reader.
#include "image/pcx.h"

PcxHeaderRecord PcxHeader;

void LoadPcx(uint8_t*, uint8_t*, std::string_view, uint8_t) {}
