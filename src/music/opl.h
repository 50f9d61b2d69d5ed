// OPL2 register access at ports 388h/389h and chip detection.
#pragma once

#include <cstdint>
#include <functional>

extern uint8_t OplPresent;  // 1 once a chip has been detected; never cleared

// Writes one register: index to 388h, 6 status reads, data to 389h, 22 status reads.
void WriteOpl(uint8_t reg, uint8_t value);
// Tests for a chip through timer 1's preset and, if one answers, writes every register
// 01h..FFh to a silent state and enables waveform selection.
void DetectAndResetOpl();

// Sees every register write the player makes (the detection write included), after it
// has gone to the ports. For register logs and tests; nullptr stops observing.
using OplWriteObserver = std::function<void(uint8_t reg, uint8_t value)>;
void SetOplWriteObserver(OplWriteObserver observer);
