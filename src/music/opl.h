// OPL2 register access at ports 388h/389h and chip detection.
#pragma once

#include <cstdint>

extern uint8_t OplPresent;  // 1 once a chip has been detected; never cleared

void WriteOpl(uint8_t reg, uint8_t value);
void DetectAndResetOpl();
