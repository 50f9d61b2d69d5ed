// Access to the chip's internal state for the difference finder: what each slot's envelope
// and phase are, and small changes to them to see which one a recording agrees with.
#pragma once

#include <cstdint>

#include "opl2/opl2.h"

namespace opl2 {

struct ChipProbe {
  static int32_t& Level(Chip& chip, int place) { return chip.ops_[place].level; }
  static uint32_t& Phase(Chip& chip, int place) { return chip.ops_[place].phase; }
  static int State(const Chip& chip, int place) { return static_cast<int>(chip.ops_[place].state); }
  static int Rate(const Chip& chip, int place) { return chip.ops_[place].rate; }
  static int OutLevel(const Chip& chip, int place) { return chip.ops_[place].outLevel; }
  static void Touch(Chip& chip, int place) { chip.ops_[place].envelopeCheck = true; }
  static uint16_t LfoCounter(const Chip& chip) { return chip.lfoCounter_; }
  static uint32_t EnvelopeCounter(const Chip& chip) { return chip.egCounter_; }
  static int TremoloPosition(const Chip& chip) { return chip.tremoloPos_; }
  static int VibratoPosition(const Chip& chip) { return chip.vibratoPos_; }
  static int TimerCount(const Chip& chip, int timer) {
    return timer == 1 ? chip.timer1Count_ : chip.timer2Count_;
  }
};

}  // namespace opl2
