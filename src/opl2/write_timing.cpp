// When a write reaches the chip's state: the moments of the sample period at which the operator
// slots, the channels, the global registers and the timers take a write in, the parts a write
// is split into where its bits arrive at different moments, the queue that holds a part until
// its period, and what each part sets when it lands. In the order of the timing rules in
// README.md; what a whole write does (ApplyWrite) is chip.cpp's.
#include "opl2/opl2.h"
#include "opl2/registers.h"

namespace opl2 {

namespace {

// Master clock, relative to the start of its sample period, at which the chip takes in the
// registers of a slot place or channel (4 clocks per slot, starting 12 clocks early).
constexpr int TakeInClock(int place) { return 4 * place - 12; }

// Periods from a write that starts clockInPeriod clocks into the coming period to the first
// period whose take-in moment lies at or after that start.
constexpr int PeriodsUntil(int clockInPeriod, int takeIn) {
  const int lead = clockInPeriod - takeIn;
  return lead <= 0 ? 0 : (lead + kMasterClocksPerSample - 1) / kMasterClocksPerSample;
}

// Each slot's part of the global registers BDh and 08h, one slot time after its registers;
// the rest of those registers (and 01h) at the start of the period.
constexpr int GlobalTakeInClock(int place) { return TakeInClock(place) + 4; }
constexpr int kGlobalTakeInClock = 0;

// The data strobe of a bus write follows its address strobe by 16 clocks; the timers count
// 4 clocks into a period.
constexpr int kDataStrobeClock = 16;
constexpr int kTimerCountClock = 4;

// Writes that land with their data strobe against the timers' count.
constexpr bool IsTimedLikeTheTimers(uint8_t reg) {
  return reg == kTimer1Register || reg == kTimer2Register || reg == kTimerControlRegister ||
         reg == kNoteSelectRegister;
}

}  // namespace

void Chip::WriteAddress(uint8_t reg) { address_ = reg; }

void Chip::WriteData(uint8_t value) { WriteDataAtClock(value, 0); }

void Chip::WriteDataAtClock(uint8_t value, int clockInPeriod) {
  const uint8_t reg = address_;
  if (clockInPeriod < 0) clockInPeriod = 0;
  if (IsOperatorRegister(reg)) {
    TakeInOperatorWrite(reg, value, clockInPeriod);
  } else if (IsChannelRegister(reg)) {
    TakeInChannelWrite(reg, value, clockInPeriod);
  } else if (reg == kRhythmRegister) {
    TakeInRhythmWrite(value, clockInPeriod);
  } else if (IsTimedLikeTheTimers(reg)) {
    TakeInTimedWrite(reg, value, clockInPeriod);
  } else {
    // The waveform enable, and the registers that do nothing.
    ApplyOrSchedule(reg, value, PeriodsUntil(clockInPeriod, kGlobalTakeInClock), Part::kWhole);
  }
}

void Chip::TakeInOperatorWrite(uint8_t reg, uint8_t value, int clockInPeriod) {
  const int place = SlotOfRegister(reg);
  if (place < 0) return;
  // The first period whose take-in moment for the slot is at or after the start of the
  // write; for the slots before place 3 (the modulators of channels 0-2) that moment lies
  // before the period starts.
  const int delay = PeriodsUntil(clockInPeriod, TakeInClock(place));
  switch (OperatorGroupOf(reg)) {
    case kOperatorFlagsGroup:
      // Of the 20h-35h group the envelope bits arrive then, the tremolo, vibrato and
      // multiplier bits a period later.
      ApplyOrSchedule(reg, value, delay, Part::kEnvelopeBits);
      ApplyOrSchedule(reg, value, delay + 1, Part::kFrequencyBits);
      break;
    case kSustainReleaseGroup:
      // Of the 80h-95h group the release rate arrives then, the sustain level a period later.
      ApplyOrSchedule(reg, value, delay, Part::kReleaseRate);
      ApplyOrSchedule(reg, value, delay + 1, Part::kSustainLevel);
      break;
    case kAttackDecayGroup:
      // The modulators of channels 0-2 take their attack and decay rate a period later, but
      // their envelope steps with them at once (kModulatorRates): a key-on that lands in the
      // period of the write still decides its instant attack with the earlier attack rate.
      ApplyOrSchedule(reg, value, place < 3 ? delay + 1 : delay,
                      place < 3 ? Part::kModulatorRates : Part::kWhole);
      break;
    default:
      ApplyOrSchedule(reg, value, delay, Part::kWhole);
      break;
  }
}

void Chip::TakeInChannelWrite(uint8_t reg, uint8_t value, int clockInPeriod) {
  const int ch = ChannelOfRegister(reg);
  if (ch < 0) return;
  // The channel's latch takes the write at the channel's moment (for channels 0-2 before the
  // period starts); an alias offset (9-Fh) at the moment of its own offset.
  const int delay = PeriodsUntil(clockInPeriod, TakeInClock(reg & 0x0F));
  if (ChannelGroupOf(reg) == kFeedbackGroup) {
    // The feedback goes to the modulator, the connection to the carrier. A slot reads them
    // from its channel's latch more than three slot times before its own moment, which for
    // the modulators of channels 0-5 and the carriers of channels 0-2 comes before the
    // channel's moment: they take their part a period later.
    ApplyOrSchedule(reg, value, delay + (ch < 6 ? 1 : 0), Part::kFeedback);
    ApplyOrSchedule(reg, value, delay + (ch < 3 ? 1 : 0), Part::kConnection);
    return;
  }
  // A slot reads its channel's frequency and key shortly before its own moment; for the
  // modulators of channels 0-2 that comes before the channel's moment, so they take a write
  // a period after their carriers.
  ApplyOrSchedule(reg, value, delay + (ch < 3 ? 1 : 0), Part::kModulatorSide);
  ApplyOrSchedule(reg, value, delay, Part::kCarrierSide);
}

void Chip::TakeInRhythmWrite(uint8_t value, int clockInPeriod) {
  // Each slot takes its part of BDh (the depth bits; a rhythm slot its key bit too) one slot
  // time after its own registers; the rhythm mode bit is global.
  for (int place = 0; place < 18; ++place) {
    ApplyOrSchedule(kRhythmRegister, value, PeriodsUntil(clockInPeriod, GlobalTakeInClock(place)),
                    Part::kSlotBits, static_cast<uint8_t>(place));
  }
  ApplyOrSchedule(kRhythmRegister, value, PeriodsUntil(clockInPeriod, kGlobalTakeInClock),
                  Part::kWhole);
}

void Chip::TakeInTimedWrite(uint8_t reg, uint8_t value, int clockInPeriod) {
  if (reg == kNoteSelectRegister) {
    // Each slot takes NOTE-SEL in one slot time after its own registers, as it takes BDh.
    for (int place = 0; place < 18; ++place) {
      ApplyOrSchedule(reg, value, PeriodsUntil(clockInPeriod, GlobalTakeInClock(place)),
                      Part::kNoteSelect, static_cast<uint8_t>(place));
    }
  }
  // The timers count at the very start of a period; a timer write lands with its data
  // strobe, after every count that came before it. So does 08h, whose CSM bit the timer
  // overflow reads.
  const int strobe = clockInPeriod + kDataStrobeClock;
  const int delay = (strobe - kTimerCountClock) / kMasterClocksPerSample;
  if (delay == 0) {
    CountTimersOfThisPeriod();
    ApplyWrite(reg, value);
  } else {
    Schedule(reg, value, delay);
  }
}

uint8_t Chip::ReadStatus() { return ReadStatusAtClock(0); }

uint8_t Chip::ReadStatusAtClock(int clockInPeriod) {
  // A read at the very start of a period comes before the timers count in it.
  if (clockInPeriod >= kTimerCountClock) CountTimersOfThisPeriod();
  const bool flag1 = timer1Flag_;
  const bool flag2 = timer2Flag_;
  return static_cast<uint8_t>(((flag1 || flag2) ? 0x80 : 0) | (flag1 ? 0x40 : 0) |
                              (flag2 ? 0x20 : 0));
}

void Chip::ApplyOrSchedule(uint8_t reg, uint8_t value, int delay, Part part, uint8_t slot) {
  if (delay == 0) {
    ApplyPart(reg, value, part, slot);
  } else {
    Schedule(reg, value, delay, part, slot);
  }
}

void Chip::Schedule(uint8_t reg, uint8_t value, int delay, Part part, uint8_t slot) {
  if (pendingCount_ == pending_.size()) {
    // Only a caller that lets no time pass between many writes gets here: apply the
    // queue in order rather than lose a write.
    for (size_t i = 0; i < pendingCount_; ++i) {
      const PendingWrite& w = pending_[i];
      ApplyPart(w.reg, w.value, w.part, w.slot);
    }
    pendingCount_ = 0;
  }
  pending_[pendingCount_++] = {sampleIndex_ + static_cast<uint64_t>(delay), reg, value, part, slot};
}

void Chip::ApplyDuePendingWrites() {
  size_t kept = 0;
  for (size_t i = 0; i < pendingCount_; ++i) {
    const PendingWrite& w = pending_[i];
    if (w.period <= sampleIndex_) {
      ApplyPart(w.reg, w.value, w.part, w.slot);
    } else {
      pending_[kept++] = w;
    }
  }
  pendingCount_ = kept;
}

void Chip::ApplyPart(uint8_t reg, uint8_t value, Part part, uint8_t slot) {
  switch (part) {
    case Part::kWhole:
      if (IsTimedLikeTheTimers(reg)) CountTimersOfThisPeriod();
      ApplyWrite(reg, value);
      break;
    case Part::kSlotBits: {
      Operator& op = ops_[slot];
      if (slot >= 12) TakeInRhythmKey(slot, value);
      op.tremoloShift = field::DeepTremolo(value) ? 2 : 4;
      const bool deep = field::DeepVibrato(value);
      if (deep != op.vibratoDeep) {
        op.vibratoDeep = deep;
        if (op.vibrato) UpdatePhaseStep(slot);
      }
      break;
    }
    case Part::kNoteSelect: {
      Operator& op = ops_[slot];
      const bool sel = field::NoteSelect(value);
      if (sel != op.noteSelect) {
        op.noteSelect = sel;
        UpdateOperatorDerived(slot);
        // The new key-scale number reaches the envelope rate at once.
        op.rate = op.rates[static_cast<int>(op.state)];
      }
      break;
    }
    case Part::kModulatorSide:
    case Part::kCarrierSide: {
      const int ch = ChannelOfRegister(reg);
      WriteChannelRegister(part == Part::kModulatorSide ? ModulatorOf(ch) : CarrierOf(ch),
                           ChannelGroupOf(reg), value);
      break;
    }
    case Part::kFeedback:
      feedback_[ChannelOfRegister(reg)] = field::Feedback(value);
      break;
    case Part::kConnection:
      additive_[ChannelOfRegister(reg)] = field::Additive(value);
      break;
    case Part::kReleaseRate:
    case Part::kSustainLevel: {
      Operator& op = ops_[SlotOfRegister(reg)];
      if (part == Part::kReleaseRate) {
        op.releaseRate = field::ReleaseRate(value);
      } else {
        op.sustainLevel = field::SustainLevel(value);
      }
      UpdateEnvelopeRates(op);
      break;
    }
    case Part::kModulatorRates: {
      ApplyWrite(reg, value);
      // The step of this period already takes the new rate, not the one chosen at the end
      // of the period before.
      Operator& op = ops_[SlotOfRegister(reg)];
      op.rate = op.rates[static_cast<int>(op.state)];
      break;
    }
    case Part::kEnvelopeBits:
    case Part::kFrequencyBits: {
      const int place = SlotOfRegister(reg);
      Operator& op = ops_[place];
      if (part == Part::kEnvelopeBits) {
        op.sustaining = field::Sustaining(value);
        op.keyScaleRate = field::KeyScaleRate(value);
      } else {
        op.tremolo = field::Tremolo(value);
        op.vibrato = field::Vibrato(value);
        op.multiplier = field::Multiplier(value);
        op.tremoloMask = op.tremolo ? -1 : 0;
      }
      UpdateOperatorDerived(place);
      break;
    }
  }
}

}  // namespace opl2
