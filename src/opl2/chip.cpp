// The YM3812 chip: what a register write changes, timers and status, phase and envelope
// generators, operators, rhythm section and the DAC's floating-point output format. When in the
// sample period a write lands is write_timing.cpp's.
#include <algorithm>
#include <bit>

#include "opl2/opl2.h"
#include "opl2/registers.h"
#include "opl2/tables.h"

namespace opl2 {

namespace {

// Twice the frequency multiplier; 11, 13 and 15 repeat the value below them.
constexpr std::array<uint8_t, 16> kMultiplierX2 = {1,  2,  4,  6,  8,  10, 12, 14,
                                                   16, 18, 20, 20, 24, 24, 30, 30};

// Key-scale level base, indexed by the top four F-number bits.
constexpr std::array<uint8_t, 16> kKeyScaleLevelBase = {0,  32, 40, 45, 48, 51, 53, 55,
                                                        56, 58, 59, 60, 61, 62, 63, 64};

// KSL register value -> right shift of the full key-scale attenuation: 01 is 3 dB/octave,
// 10 is 1.5 dB/octave, 11 is 6 dB/octave (00, no attenuation, is handled apart).
constexpr std::array<uint8_t, 4> kKeyScaleLevelShift = {0, 1, 2, 0};

// Extra step of the fast envelope rates, by the rate's low two bits and the counter's low bits.
constexpr std::array<std::array<uint8_t, 4>, 4> kEnvelopeStepHigh = {{
    {0, 0, 0, 0},
    {1, 0, 0, 0},
    {1, 0, 1, 0},
    {1, 1, 1, 0},
}};

// State of the shared counters at the first sample after power-on, as the chip has them
// after its reset pulse: the LFO counter and the noise register keep running during reset.
constexpr uint16_t kLfoCounterAtStart = 71;
constexpr uint32_t kEnvelopeCounterAtStart = 3;

// The envelope counter has 18 bits and never shows 0 after the reset: its highest value is
// followed by 1.
constexpr uint32_t NextEnvelopeCount(uint32_t counter) {
  counter = (counter + 1) & 0x3FFFF;
  return counter == 0 ? 1 : counter;
}
constexpr bool kEnvelopeTickAtStart = false;
constexpr int kNoiseShiftsAtStart = 73 * 18;

// Shifts the 23-bit noise register `count` (1..9) times at once: each new bit is bit 22
// XOR bit 8 of the register before its shift. (The all-zero state is left by seeding.)
inline uint32_t ShiftNoise(uint32_t n, int count) {
  const uint32_t fresh = ((n >> (23 - count)) ^ (n >> (9 - count))) & ((1u << count) - 1);
  return ((n << count) | fresh) & 0x7FFFFF;
}

}  // namespace

Chip::Chip() {
  heard_.fill(-1);
  Reset();
}

void Chip::SetHeardSlots(uint32_t places) {
  for (int p = 0; p < 18; ++p) heard_[p] = ((places >> p) & 1) ? -1 : 0;
}

void Chip::Reset() {
  magnitude_ = MagnitudeTable().data();
  waveTables_ = WaveTables().data();
  ops_ = {};
  for (auto& op : ops_) {
    op.wave = op.waveLatched = waveTables_[0].data();
    UpdateEnvelopeRates(op);
  }
  feedback_ = {};
  additive_ = {};
  address_ = 0;
  waveSelectEnable_ = false;
  csm_ = false;
  rhythm_ = false;
  timer1Preset_ = timer2Preset_ = 0;
  timer1Count_ = timer2Count_ = 0;
  timer1Running_ = timer2Running_ = false;
  timer1Masked_ = timer2Masked_ = false;
  timer1Flag_ = timer2Flag_ = false;
  timer1CountsFrom_ = timer2CountsFrom_ = 0;
  csmKeyPending_ = false;
  csmStartKeyPeriod_ = kNever;

  lfoCounter_ = kLfoCounterAtStart;
  tremoloPos_ = static_cast<uint8_t>(kLfoCounterAtStart >> 6);
  vibratoPos_ = 0;
  egCounter_ = kEnvelopeCounterAtStart;
  egTick_ = kEnvelopeTickAtStart;
  tremoloTriangle_ = 0;
  noise_ = 0;
  ClockNoise(kNoiseShiftsAtStart);
  hhNoise_ = noise_;
  tcPrevPhase_ = 0;

  lateSum_ = 0;
  sampleIndex_ = 0;
  timersCounted_ = 0;
  pendingCount_ = 0;
}

void Chip::ApplyWrite(uint8_t reg, uint8_t value) {
  if (IsOperatorRegister(reg)) {
    const int place = SlotOfRegister(reg);
    if (place >= 0) WriteOperatorRegister(place, OperatorGroupOf(reg), value);
    return;
  }
  // A0h-C8h arrive in parts, each slot's at its own moment (ApplyPart).
  switch (reg) {
    case kWaveSelectRegister:
      waveSelectEnable_ = field::WaveSelectEnable(value);
      break;
    case kTimer1Register:
      timer1Preset_ = value;
      break;
    case kTimer2Register:
      timer2Preset_ = value;
      break;
    case kTimerControlRegister:
      WriteTimerControl(value);
      break;
    case kNoteSelectRegister:
      csm_ = field::Csm(value);  // NOTE-SEL goes to each slot (ApplyPart)
      break;
    case kRhythmRegister:
      rhythm_ = field::RhythmMode(value);
      break;
    default:
      break;
  }
}

void Chip::WriteOperatorRegister(int slot, uint8_t group, uint8_t value) {
  Operator& op = ops_[slot];
  switch (group) {
    // 20h-35h arrive in two parts (ApplyPart).
    case kLevelGroup:
      op.keyScaleLevel = field::KeyScaleLevel(value);
      op.totalLevel = field::TotalLevel(value);
      op.envelopeCheck = true;
      UpdateOperatorDerived(slot);
      break;
    case kAttackDecayGroup:
      op.attackRate = field::AttackRate(value);
      op.decayRate = field::DecayRate(value);
      UpdateEnvelopeRates(op);
      break;
    // 80h-95h arrive in two parts (ApplyPart).
    case kWaveformGroup:
      // Waveform selection only reaches the operators while it is enabled in 01h.
      if (waveSelectEnable_) {
        op.waveform = field::Waveform(value);
        op.envelopeCheck = true;
      }
      break;
    default:
      break;
  }
}

void Chip::WriteChannelRegister(int slot, uint8_t group, uint8_t value) {
  Operator& op = ops_[slot];
  switch (group) {
    case kFrequencyGroup:
      op.fnum = static_cast<uint16_t>((op.fnum & 0x300) | value);
      UpdateOperatorDerived(slot);
      break;
    case kKeyBlockGroup: {
      op.fnum = static_cast<uint16_t>((op.fnum & 0xFF) | (field::FNumberHigh(value) << 8));
      op.block = field::Block(value);
      SetKeyBit(slot, 1, field::KeyOn(value));
      UpdateOperatorDerived(slot);
      // A new key-scale number from the block and F-number reaches the envelope rate at once.
      op.rate = op.rates[static_cast<int>(op.state)];
      break;
    }
    // C0h-C8h arrive in two parts (ApplyPart).
    default:
      break;
  }
}

void Chip::WriteTimerControl(uint8_t value) {
  if (field::ResetsFlags(value)) {
    // IRQ reset: clears the flags, the rest of the write is ignored.
    timer1Flag_ = timer2Flag_ = false;
    return;
  }
  timer1Masked_ = field::MasksTimer1(value);
  timer2Masked_ = field::MasksTimer2(value);
  if (timer1Masked_) timer1Flag_ = false;
  if (timer2Masked_) timer2Flag_ = false;
  const bool start1 = field::StartsTimer1(value);
  const bool start2 = field::StartsTimer2(value);
  // A start loads the preset; timer 1 counts from the second period after the write on,
  // timer 2 from the first.
  if (start1 && !timer1Running_) {
    timer1Count_ = timer1Preset_;
    timer1CountsFrom_ = sampleIndex_ + 2;
    // In CSM mode the start keys every channel on as an overflow does, a period later.
    if (csm_) csmStartKeyPeriod_ = sampleIndex_ + 1;
  }
  if (start2 && !timer2Running_) {
    timer2Count_ = timer2Preset_;
    timer2CountsFrom_ = sampleIndex_ + 1;
  }
  timer1Running_ = start1;
  timer2Running_ = start2;
}

void Chip::SetKeyBit(int slot, uint8_t bit, bool on) {
  Operator& op = ops_[slot];
  op.keyBits = static_cast<uint8_t>(on ? (op.keyBits | bit) : (op.keyBits & ~bit));
  op.envelopeCheck = true;
}

void Chip::TakeInRhythmKey(int slot, uint8_t bd) {
  // BDh bit 4 keys both bass drum slots, bits 3-0 the snare, tom, cymbal and hi-hat; only in
  // rhythm mode (bit 5) as this slot reads it.
  SetKeyBit(slot, 2, field::RhythmMode(bd) && (bd & field::RhythmKeyOfSlot(slot)) != 0);
}

void Chip::UpdateOperatorDerived(int slot) {
  Operator& op = ops_[slot];
  // Key-scale level at full depth: 0.75 dB per table step, 6 dB per block below 7, never
  // negative.
  const int k = kKeyScaleLevelBase[op.fnum >> 6] - 8 * (8 - op.block);
  op.keyScaleFull = k > 0 ? 4 * k : 0;
  const int noteBit = op.noteSelect ? (op.fnum >> 8) & 1 : (op.fnum >> 9) & 1;
  const int keyScale = 2 * op.block + noteBit;
  op.keyScale = static_cast<uint8_t>(op.keyScaleRate ? keyScale : keyScale >> 2);
  UpdateEnvelopeRates(op);
  UpdatePhaseStep(slot);
}

void Chip::UpdatePhaseStep(int slot) {
  Operator& op = ops_[slot];
  int fnum = op.fnum;
  if (op.vibrato) {
    // Offsets 0, r/2, r, r/2, 0, -r/2, -r, -r/2 with r the top three F-number bits,
    // halved once more at the shallow depth.
    const uint8_t pos = vibratoPos_;
    int range = fnum >> 7;
    if ((pos & 3) == 0) {
      range = 0;
    } else if (pos & 1) {
      range >>= 1;
    }
    if (!op.vibratoDeep) range >>= 1;
    fnum += (pos & 4) ? -range : range;
  }
  const uint32_t base = (static_cast<uint32_t>(fnum) << op.block) >> 1;
  op.phaseStep = (base * kMultiplierX2[op.multiplier]) >> 1;
}

void Chip::CountTimersOfThisPeriod() {
  if (timersCounted_ > sampleIndex_) return;
  timersCounted_ = sampleIndex_ + 1;
  // The shared counter as the coming period will have it.
  const uint16_t lfo = (lfoCounter_ + 1) & 1023;
  if ((lfo & 3) == 0 && timer1Running_ && sampleIndex_ >= timer1CountsFrom_) {
    if (++timer1Count_ == 0) {
      timer1Count_ = timer1Preset_;
      if (!timer1Masked_) timer1Flag_ = true;
      if (csm_) CsmKeyOn();
    }
  }
  if ((lfo & 15) == 0 && timer2Running_ && sampleIndex_ >= timer2CountsFrom_) {
    if (++timer2Count_ == 0) {
      timer2Count_ = timer2Preset_;
      if (!timer2Masked_) timer2Flag_ = true;
    }
  }
}

void Chip::CsmKeyOn() {
  for (int slot = 0; slot < 18; ++slot) SetKeyBit(slot, 4, true);
  csmKeyPending_ = true;
}

void Chip::ClockNoise(int shifts) {
  uint32_t n = noise_;
  for (int i = 0; i < shifts; ++i) {
    uint32_t bit = ((n >> 22) ^ (n >> 8)) & 1;
    if (n == 0) bit = 1;
    n = ((n << 1) | bit) & 0x7FFFFF;
  }
  noise_ = n;
}

Chip::EnvelopeClock Chip::MakeEnvelopeClock(bool tick, uint32_t counter) {
  EnvelopeClock clock;
  clock.tick = tick;
  // The fast rates' step pattern follows the counter one sample late, plus one.
  clock.low = (tick ? counter : counter + 1) & 3;
  // The slow rates (4 to 47; rate 0 never moves) step when rate/4 plus the counter's
  // trailing zero bits plus one makes 12, or 13 for rates with bit 1 set, or 14 for rates
  // with bit 0 set; so none of them steps where the low 13 bits are all 0.
  if (tick) {
    const int z = std::countr_zero(counter) + 1;
    constexpr uint64_t kRowAll = 0xF;   // rate/4 = 12 - z: every rate of the row
    constexpr uint64_t kRowBit1 = 0xC;  // rate/4 = 13 - z: rates with bit 1 set
    constexpr uint64_t kRowBit0 = 0xA;  // rate/4 = 14 - z: rates with bit 0 set
    uint64_t mask = 0;
    if (12 - z >= 1 && 12 - z < 12) mask |= kRowAll << (4 * (12 - z));
    if (13 - z >= 1 && 13 - z < 12) mask |= kRowBit1 << (4 * (13 - z));
    if (14 - z >= 1 && 14 - z < 12) mask |= kRowBit0 << (4 * (14 - z));
    clock.slowSteps = mask;
  }
  return clock;
}

void Chip::UpdateEnvelopeRates(Operator& op) {
  op.envelopeCheck = true;
  auto effective = [&op](uint8_t rate) -> uint8_t {
    return rate == 0 ? 0 : static_cast<uint8_t>(std::min(63, 4 * rate + op.keyScale));
  };
  op.rates[static_cast<int>(EnvelopeState::kAttack)] = effective(op.attackRate);
  op.rates[static_cast<int>(EnvelopeState::kDecay)] = effective(op.decayRate);
  op.rates[static_cast<int>(EnvelopeState::kSustain)] =
      op.sustaining ? 0 : effective(op.releaseRate);
  op.rates[static_cast<int>(EnvelopeState::kRelease)] = effective(op.releaseRate);
  op.sustainTarget = op.sustainLevel == 15 ? 31 : op.sustainLevel;
}

[[gnu::always_inline]] inline void Chip::ClockEnvelope(Operator& op, const EnvelopeClock& clock) {
  // Step size of this sample, by the rate chosen at the end of the previous sample.
  const int rate = op.rate;
  int shift;
  if (rate < 48) {
    shift = static_cast<int>((clock.slowSteps >> rate) & 1);
  } else {
    shift = ((rate >> 2) & 3) + kEnvelopeStepHigh[rate & 3][clock.low];
    if (shift > 3) shift = 3;
    if (shift == 0) shift = clock.tick ? 1 : 0;
  }
  // Most of the time nothing moves: no step, and nothing changed since the last sample
  // that the envelope or the operator stage would have to follow.
  if (shift == 0 && !op.envelopeCheck) return;

  // The operator stage sees the envelope level, the total level and the key-scale level
  // register of the previous sample, and the key-scale depth of this sample's frequency.
  const int32_t previousLevel = op.level;
  const int32_t previousTotalLevel = op.totalLevelAtten;
  const EnvelopeState previousState = op.state;
  const uint8_t previousRate = op.rate;
  const int32_t keyScaleAtten =
      op.keyScaleLevelSeen == 0 ? 0 : op.keyScaleFull >> kKeyScaleLevelShift[op.keyScaleLevelSeen];
  op.outLevel = previousLevel + previousTotalLevel + keyScaleAtten;
  op.totalLevelAtten = 4 * op.totalLevel;
  const bool keyScaleLevelMoved = op.keyScaleLevelSeen != op.keyScaleLevel;
  op.keyScaleLevelSeen = op.keyScaleLevel;
  // A waveform change reaches the operator stage a sample later, like the total level.
  op.wave = op.waveLatched;
  op.waveLatched = waveTables_[op.waveform].data();

  int32_t level = previousLevel;
  EnvelopeState state = previousState;
  const bool keyed = op.keyBits != 0;
  // A sample in which the envelope enters or leaves the attack, or reaches its sustain
  // level, is spent on that change: the level does not step in it. A key-off from the decay
  // or the sustain keeps the step of the state it leaves.
  if (keyed && state == EnvelopeState::kRelease) {
    state = EnvelopeState::kAttack;
    op.phaseKeep = 0;
    // Rate 15 attacks at once (and never steps).
    if (op.rates[static_cast<int>(EnvelopeState::kAttack)] >= 60) level = 0;
  } else if (!keyed && state == EnvelopeState::kAttack) {
    state = EnvelopeState::kRelease;
  } else if (state == EnvelopeState::kAttack && level == 0) {
    state = EnvelopeState::kDecay;
  } else if (state == EnvelopeState::kDecay && (level >> 4) == op.sustainTarget) {
    state = keyed ? EnvelopeState::kSustain : EnvelopeState::kRelease;
  } else {
    if (state == EnvelopeState::kAttack) {
      // Exponential approach to 0 (it never passes it).
      if (shift != 0 && rate < 60) level += (~level) >> (4 - shift);
    } else if ((level & 0x1F8) == 0x1F8) {
      level = 511;
    } else if (shift != 0) {
      level += 1 << (shift - 1);
    }
    if (!keyed) state = EnvelopeState::kRelease;
  }
  op.level = level;
  op.state = state;
  // Muting follows a key-on at once but a key-off (from the attack) only a sample later.
  op.outMuted = state != EnvelopeState::kAttack && previousState != EnvelopeState::kAttack &&
                (previousLevel & 0x1F8) == 0x1F8;
  op.rate = op.rates[static_cast<int>(state)];
  // Look again next sample if anything moved that the next sample still has to take in.
  op.envelopeCheck = level != previousLevel || state != previousState ||
                     op.rate != previousRate || op.totalLevelAtten != previousTotalLevel ||
                     op.wave != op.waveLatched || keyScaleLevelMoved ||
                     (state != EnvelopeState::kAttack && level >= 504 && level != 511);
}

[[gnu::always_inline]] inline int32_t Chip::OperatorValue(const Operator& op, uint32_t index,
                                                          int32_t tremolo) const {
  const uint16_t w = op.wave[index & 1023];
  int32_t e = op.outLevel + ((tremolo >> op.tremoloShift) & op.tremoloMask);
  if (e > 511) e = 511;
  const int32_t mag = magnitude_[(w & 0x0FFF) + (e << 3)];
  // Negative half-waves are the ones' complement of the magnitude.
  return mag ^ -static_cast<int32_t>(w >> 15);
}

[[gnu::always_inline]] inline int32_t Chip::OperatorOutput(Operator& op, uint32_t index,
                                                           int32_t tremolo) {
  const int32_t value = OperatorValue(op, index, tremolo);
  op.prevOut = op.out;
  op.out = value;
  return value;
}

template <int Ch>
[[gnu::always_inline]] inline Chip::ChannelSum Chip::ChannelOutput(int32_t tremolo,
                                                                   bool bassDrum) {
  constexpr int kMod = ModulatorOf(Ch);
  Operator& mod = ops_[kMod];
  Operator& car = ops_[kMod + 3];
  const int fbShift = feedback_[Ch];
  const int32_t fb = fbShift ? (mod.out + mod.prevOut) >> (9 - fbShift) : 0;
  const int32_t m = OperatorOutput(mod, (mod.phase >> 9) + static_cast<uint32_t>(fb), tremolo);
  if (additive_[Ch] && !bassDrum) {
    const int32_t v = OperatorValue(car, car.phase >> 9, tremolo);
    return {(mod.outMuted ? 0 : m) & heard_[kMod], (car.outMuted ? 0 : v) & heard_[kMod + 3]};
  }
  const int32_t v = OperatorValue(car, (car.phase >> 9) + static_cast<uint32_t>(m), tremolo);
  // The bass drum is heard at twice an operator's level.
  return {0, (car.outMuted ? 0 : (bassDrum ? 2 * v : v)) & heard_[kMod + 3]};
}

// Aligned to a 64-byte line: the speed of the per-sample work depends on where its loops fall
// in the instruction cache's lines (by about 10 % in bench_opl2), and a fixed start keeps
// edits elsewhere in the file from moving them.
[[gnu::aligned(64)]] int16_t Chip::GenerateOne() {
  if (csmStartKeyPeriod_ == sampleIndex_) CsmKeyOn();
  // Shared counters.
  if (timer1Running_ || timer2Running_) {
    CountTimersOfThisPeriod();
  } else {
    timersCounted_ = sampleIndex_ + 1;
  }
  lfoCounter_ = (lfoCounter_ + 1) & 1023;
  if ((lfoCounter_ & 63) == 0) {
    tremoloPos_ = static_cast<uint8_t>(tremoloPos_ + 1 == 210 ? 0 : tremoloPos_ + 1);
  }
  if (lfoCounter_ == 0) {
    vibratoPos_ = (vibratoPos_ + 1) & 7;
    for (int slot = 0; slot < 18; ++slot) {
      if (ops_[slot].vibrato) UpdatePhaseStep(slot);
    }
  }
  // The operators see the tremolo position of the previous sample, at today's depth.
  const int32_t tremolo = tremoloTriangle_;
  tremoloTriangle_ = tremoloPos_ < 105 ? tremoloPos_ : 210 - tremoloPos_;
  egTick_ = !egTick_;
  if (egTick_) egCounter_ = NextEnvelopeCount(egCounter_);
  const EnvelopeClock now = MakeEnvelopeClock(egTick_, egCounter_);
  for (auto& op : ops_) ClockEnvelope(op, now);

  int32_t early = 0;
  int32_t late = 0;
  auto add = [&early, &late](ChannelSum sum, bool isLate) {
    early += sum.modulator;
    (isLate ? late : early) += sum.carrier;
  };
  add(ChannelOutput<0>(tremolo, false), false);
  add(ChannelOutput<1>(tremolo, false), false);
  add(ChannelOutput<2>(tremolo, false), false);
  add(ChannelOutput<3>(tremolo, false), false);
  add(ChannelOutput<4>(tremolo, false), false);
  add(ChannelOutput<5>(tremolo, false), false);
  if (!rhythm_) {
    add(ChannelOutput<6>(tremolo, false), true);
    add(ChannelOutput<7>(tremolo, false), true);
    add(ChannelOutput<8>(tremolo, false), true);
  } else {
    add(ChannelOutput<6>(tremolo, true), true);
    RhythmOutput(tremolo, early, late);
  }

  tcPrevPhase_ = ops_[kCymbalSlot].phase >> 9;
  for (auto& op : ops_) {
    op.phase = ((op.phase & op.phaseKeep) + op.phaseStep) & 0x7FFFF;
    op.phaseKeep = ~0u;
  }
  // One noise shift per slot; the hi-hat (slot place 13) samples the register three shifts
  // before the snare (place 16), which sees the state at the end of the sample.
  noise_ = ShiftNoise(ShiftNoise(noise_, 9), 6);
  hhNoise_ = noise_;
  noise_ = ShiftNoise(noise_, 3);

  if (csmKeyPending_) {
    // The CSM key-on lasts for the one sample of the overflow.
    for (int slot = 0; slot < 18; ++slot) SetKeyBit(slot, 4, false);
    csmKeyPending_ = false;
  }

  const int32_t total = early + lateSum_;
  lateSum_ = late;
  ++sampleIndex_;
  if (linearOutput_) return static_cast<int16_t>(std::clamp(total, -32768, 32767));
  return DacValue(total);
}

void Chip::RhythmOutput(int32_t tremolo, int32_t& early, int32_t& late) {
  Operator& hh = ops_[kHiHatSlot];
  Operator& tom = ops_[kTomSlot];
  Operator& sd = ops_[kSnareSlot];
  Operator& tc = ops_[kCymbalSlot];
  const uint32_t hhPhase = hh.phase >> 9;
  const uint32_t tcPhase = tc.phase >> 9;
  const uint32_t noise = (noise_ >> 22) & 1;
  const uint32_t mix = (((hhPhase >> 2) ^ (hhPhase >> 7)) | ((hhPhase >> 3) ^ (tcPhase >> 5)) |
                        ((tcPhase >> 3) ^ (tcPhase >> 5))) &
                       1;
  // The rhythm voices are heard at twice an operator's level. The hi-hat and the tom sit
  // in slots that reach the DAC with channels 0-5, the snare and the cymbal a sample later.
  {
    const uint32_t hn = (hhNoise_ >> 22) & 1;
    // The cymbal's slot comes after the hi-hat's, so the hi-hat sees its previous phase.
    const uint32_t tcOld = tcPrevPhase_;
    const uint32_t hmix = (((hhPhase >> 2) ^ (hhPhase >> 7)) | ((hhPhase >> 3) ^ (tcOld >> 5)) |
                        ((tcOld >> 3) ^ (tcOld >> 5))) & 1;
    const uint32_t p = (hmix << 9) | ((hmix ^ hn) ? 0xD0 : 0x34);
    const int32_t v = OperatorOutput(hh, p, tremolo);
    if (!hh.outMuted) early += (2 * v) & heard_[kHiHatSlot];
  }
  {
    const int32_t v = OperatorOutput(tom, tom.phase >> 9, tremolo);
    if (!tom.outMuted) early += (2 * v) & heard_[kTomSlot];
  }
  {
    const uint32_t bit8 = (hhPhase >> 8) & 1;
    const uint32_t p = (bit8 << 9) | ((bit8 ^ noise) << 8);
    const int32_t v = OperatorOutput(sd, p, tremolo);
    if (!sd.outMuted) late += (2 * v) & heard_[kSnareSlot];
  }
  {
    const uint32_t p = (mix << 9) | 0x100;
    const int32_t v = OperatorOutput(tc, p, tremolo);
    if (!tc.outMuted) late += (2 * v) & heard_[kCymbalSlot];
  }
}

void Chip::Generate(int16_t* out, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (pendingCount_ != 0) ApplyDuePendingWrites();
    out[i] = GenerateOne();
  }
}

}  // namespace opl2
