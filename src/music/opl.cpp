// OPL2 register access and detection.
#include "music/opl.h"

uint8_t OplPresent = 0;

void WriteOpl(uint8_t, uint8_t) {}
void DetectAndResetOpl() {}
