// YM3812 (OPL2) FM synthesizer: the chip as the sound card's ports see it, producing the
// 16-bit values that it sends to its YM3014 DAC, one per 72 master clocks.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace opl2 {

// The chip runs on a 3579545 Hz master clock and puts out one sample per 72 of its clocks.
constexpr uint32_t kMasterClockHz = 3579545;
constexpr int kMasterClocksPerSample = 72;
// The exact output rate, about 49715.9 Hz.
constexpr double kSampleRate = double(kMasterClockHz) / kMasterClocksPerSample;
// The output rate in whole samples a second (rounded), as sound devices and WAV files are told.
constexpr uint32_t kSampleRateHz = (kMasterClockHz + kMasterClocksPerSample / 2) / kMasterClocksPerSample;
static_assert(kSampleRateHz == 49716);

// A sum of operator outputs as the YM3014 DAC takes it: saturated to 16 bits, then a 10-bit
// signed mantissa and a 3-bit exponent; the bits shifted out are dropped.
inline int16_t DacValue(int32_t sum) {
  sum = std::clamp(sum, -32768, 32767);
  // The smallest shift that fits the value into 10 signed bits: 0 below 512, up to 6.
  const uint32_t magnitude = static_cast<uint32_t>(sum ^ (sum >> 31));
  const int width = std::bit_width(magnitude);
  const int shift = width > 9 ? width - 9 : 0;
  return static_cast<int16_t>((sum >> shift) << shift);
}

// The register map (what each register and bit does, which slot or channel an offset
// reaches) is in registers.h.
class Chip {
 public:
  Chip();                          // power-on state (== Reset())
  void Reset();
  void WriteAddress(uint8_t reg);  // port 388h write
  void WriteData(uint8_t value);   // port 389h write; takes effect as the chip would at the current sample
  uint8_t ReadStatus();            // port 388h read: bit7 IRQ, bit6 timer1 flag, bit5 timer2 flag; bit 6 clear on a present idle chip after reset
  void Generate(int16_t* out, size_t count);  // count mono samples at kSampleRate, signed 16-bit as the YM3014 DAC puts them out; timers advance with samples

  // A data write to the register last addressed, as a write cycle on the chip's bus that
  // starts `cycleStartClock` master clocks (0 or more) after the start of the coming sample
  // period. The cycle starts with the address strobe; the data strobe follows 16 clocks
  // later, and that is when a timer register takes the value. The address itself is
  // already latched by WriteAddress, which takes no time. WriteData is a cycle starting at
  // clock 0. The chip takes each operator's and channel's registers in at its own moment of
  // the period, so one write can reach some slots a sample later than others.
  void WriteDataAtClock(uint8_t value, int cycleStartClock);
  // A status read clockInPeriod master clocks into the coming sample period (ReadStatus
  // reads at its very start, before the timers count in it).
  uint8_t ReadStatusAtClock(int clockInPeriod);

  // The operator slots whose output the DAC hears (bit p for slot place p, the order of the
  // register offsets 00h-05h, 08h-0Dh, 10h-15h; in rhythm mode the hi-hat is place 13, the
  // tom 14, the snare 16, the cymbal 17); all by default and kept over Reset. For listening
  // to one channel or drum at a time; the chip works on as before.
  void SetHeardSlots(uint32_t places);
  // Generate gives the plain sum of the heard outputs, saturated to 16 bits, instead of the
  // DAC's values (kept over Reset): the sums of single channels add up to the whole.
  void SetLinearOutput(bool linear) { linearOutput_ = linear; }

  // Number of samples generated since the last reset.
  uint64_t SamplesGenerated() const { return sampleIndex_; }

  // What the chip is doing between two samples, read-only, for tools that look for the cause
  // of a difference between a render and a recording (tools/oplcompare); the chip itself
  // never uses it (chip_view.cpp).
  struct SlotView {
    char stage;         // the envelope's: 'A'ttack, 'D'ecay, 'S'ustain, 'R'elease
    int level;          // the envelope level, 0 (loudest) to 511
    int heardLevel;     // the attenuation the operator stage used in the last sample
    int rate;           // the effective rate (0..63) of the next envelope step
    uint32_t phase;     // 19 bits; bits 18-9 index the waveform
  };
  struct View {
    uint16_t lfoCounter;       // 10 bits, one step per sample
    uint32_t envelopeCounter;  // 18 bits, one step every second sample
    int tremoloPosition;       // 0..209
    int vibratoPosition;       // 0..7
    int timer1Count;
    int timer2Count;
    std::array<SlotView, 18> slots;  // by slot place
  };
  View Look() const;
  // Moves one slot's envelope level (kept within 0..511) and phase index (bits 18-9 of the
  // phase, modulo 1024) by the given steps, as an experiment: would a recording agree with
  // the chip had it been a little off there? For the same tools only.
  void NudgeSlot(int place, int levelSteps, int phaseIndexSteps);

 private:
  enum class EnvelopeState : uint8_t { kAttack, kDecay, kSustain, kRelease };

  struct Operator {
    // Phase generator.
    uint32_t phase = 0;  // 19 bits; bits 18-9 index the waveform
    uint32_t phaseStep = 0;
    uint32_t phaseKeep = ~0u;  // 0 after a key-on: the phase restarts at 0 after this sample
    // Envelope generator.
    int32_t level = 511;  // 9 bits, 0 = loudest
    EnvelopeState state = EnvelopeState::kRelease;
    uint8_t rate = 0;     // effective rate (0..63) of the next envelope step
    std::array<uint8_t, 4> rates{};  // effective rate of each state
    int32_t sustainTarget = 0;       // level / 16 at which decay ends
    bool envelopeCheck = true;       // something changed that the envelope must look at
    uint8_t keyBits = 0;  // bit 0 channel key, bit 1 rhythm key, bit 2 CSM
    // The attenuation and muting the operator stage uses in this sample.
    int32_t outLevel = 511;  // envelope + total level + key-scale level
    int32_t totalLevelAtten = 0;
    bool outMuted = true;
    // Operator registers.
    bool tremolo = false;
    bool vibrato = false;
    bool sustaining = false;
    bool keyScaleRate = false;
    uint8_t multiplier = 0;
    uint8_t keyScaleLevel = 0;      // KSL register
    uint8_t totalLevel = 0;
    uint8_t attackRate = 0;
    uint8_t decayRate = 0;
    uint8_t sustainLevel = 0;  // in units of 16 envelope steps (15 stands for 31)
    uint8_t releaseRate = 0;
    uint8_t waveform = 0;
    const uint16_t* wave = nullptr;         // the waveform table the operator uses now
    const uint16_t* waveLatched = nullptr;  // ... and in the next sample
    int32_t tremoloMask = 0;         // -1 with tremolo on
    uint8_t tremoloShift = 4;        // the tremolo triangle >> 2 (4.8 dB) or >> 4 (1 dB)
    bool vibratoDeep = false;        // 14 or 7 cent
    bool noteSelect = false;         // 08h bit 6 as this slot has taken it
    // The channel's frequency as this operator has taken it in.
    uint16_t fnum = 0;
    uint8_t block = 0;
    // Derived from the registers.
    int32_t keyScaleFull = 0;       // key-scale level attenuation at full depth, envelope units
    uint8_t keyScaleLevelSeen = 0;  // the KSL register as the operator stage uses it
    uint8_t keyScale = 0;     // key-scale number as the rate sees it
    // Output history: out is the newest 13-bit output, prevOut the one before.
    int32_t out = 0;
    int32_t prevOut = 0;
  };

  static constexpr uint64_t kNever = ~uint64_t{0};
  // The part of a write that one moment of the period takes in.
  enum class Part : uint8_t {
    kWhole,
    kEnvelopeBits,   // 20h-35h: sustaining envelope, key-scale rate
    kFrequencyBits,  // 20h-35h: tremolo, vibrato, multiplier
    kSlotBits,       // BDh: one slot's depth bits and, for a rhythm slot, its key bit
    kNoteSelect,     // 08h: NOTE-SEL, as one slot takes it
    kModulatorSide,  // A0h-B8h, as the channel's modulator takes it in
    kCarrierSide,    // A0h-B8h, as the channel's carrier takes it in
    kFeedback,       // C0h-C8h: feedback, taken in by the modulator
    kConnection,     // C0h-C8h: connection, taken in by the carrier
    kReleaseRate,    // 80h-95h: release rate
    kSustainLevel,   // 80h-95h: sustain level
    kModulatorRates, // 60h-62h: attack and decay rate of a modulator of channels 0-2
  };
  struct PendingWrite {
    uint64_t period;
    uint8_t reg;
    uint8_t value;
    Part part;
    uint8_t slot;  // the slot of a kSlotBits part
  };

  struct EnvelopeClock {
    bool tick = false;        // the envelope counter advanced in this sample
    uint64_t slowSteps = 0;   // bit r: an envelope at rate r (< 48) steps in this sample
    uint32_t low = 0;         // index into the fast rates' step pattern
  };

  void Schedule(uint8_t reg, uint8_t value, int delay, Part part = Part::kWhole, uint8_t slot = 0);
  void ApplyPart(uint8_t reg, uint8_t value, Part part, uint8_t slot);
  void ApplyOrSchedule(uint8_t reg, uint8_t value, int delay, Part part, uint8_t slot = 0);
  // The take-in moments of each kind of write (write_timing.cpp).
  void TakeInOperatorWrite(uint8_t reg, uint8_t value, int clockInPeriod);
  void TakeInChannelWrite(uint8_t reg, uint8_t value, int clockInPeriod);
  void TakeInRhythmWrite(uint8_t value, int clockInPeriod);
  void TakeInTimedWrite(uint8_t reg, uint8_t value, int clockInPeriod);
  void ApplyWrite(uint8_t reg, uint8_t value);
  void ApplyDuePendingWrites();
  void WriteOperatorRegister(int slot, uint8_t group, uint8_t value);
  void WriteChannelRegister(int slot, uint8_t group, uint8_t value);
  void WriteTimerControl(uint8_t value);
  void TakeInRhythmKey(int slot, uint8_t bd);
  void CsmKeyOn();
  void UpdateOperatorDerived(int slot);
  void UpdatePhaseStep(int slot);
  void SetKeyBit(int slot, uint8_t bit, bool on);
  static void UpdateEnvelopeRates(Operator& op);
  static EnvelopeClock MakeEnvelopeClock(bool tick, uint32_t counter);
  void ClockEnvelope(Operator& op, const EnvelopeClock& clock);
  void CountTimersOfThisPeriod();
  void ClockNoise(int shifts);
  int32_t OperatorValue(const Operator& op, uint32_t index, int32_t tremolo) const;
  int32_t OperatorOutput(Operator& op, uint32_t index, int32_t tremolo);
  void RhythmOutput(int32_t tremolo, int32_t& early, int32_t& late);
  // A channel's heard outputs: its carrier, and its modulator in additive mode (only the
  // carriers of channels 6-8 reach the DAC a sample late, not their modulators).
  struct ChannelSum {
    int32_t modulator;
    int32_t carrier;
  };
  template <int Ch>
  ChannelSum ChannelOutput(int32_t tremolo, bool bassDrum);
  int16_t GenerateOne();

  const uint16_t* magnitude_ = nullptr;
  const std::array<uint16_t, 1024>* waveTables_ = nullptr;
  std::array<Operator, 18> ops_{};
  std::array<uint8_t, 9> feedback_{};  // taken in by the modulator side
  std::array<bool, 9> additive_{};     // taken in by the carrier side
  std::array<int32_t, 18> heard_;      // -1 for a slot the DAC hears, 0 for one left out
  bool linearOutput_ = false;

  uint8_t address_ = 0;
  bool waveSelectEnable_ = false;
  bool csm_ = false;
  bool rhythm_ = false;

  // Timers.
  uint8_t timer1Preset_ = 0;
  uint8_t timer2Preset_ = 0;
  uint8_t timer1Count_ = 0;
  uint8_t timer2Count_ = 0;
  bool timer1Running_ = false;
  bool timer2Running_ = false;
  bool timer1Masked_ = false;
  bool timer2Masked_ = false;
  bool timer1Flag_ = false;
  bool timer2Flag_ = false;
  uint64_t timer1CountsFrom_ = 0;  // first period in which a started timer counts
  uint64_t timer2CountsFrom_ = 0;
  bool csmKeyPending_ = false;  // every slot keyed by CSM in this sample
  uint64_t csmStartKeyPeriod_ = kNever;  // the period a CSM-mode start of timer 1 keys on

  // Shared counters.
  uint16_t lfoCounter_ = 0;  // 10 bits, one step per sample
  uint8_t tremoloPos_ = 0;   // 0..209
  uint8_t vibratoPos_ = 0;   // 0..7
  uint32_t egCounter_ = 0;  // 18 bits
  bool egTick_ = false;      // the envelope counter advances on every second sample
  int32_t tremoloTriangle_ = 0;  // 0..105..0, as the operators see it in the next sample
  uint32_t noise_ = 0;       // 23-bit shift register
  uint32_t hhNoise_ = 0;
  uint32_t tcPrevPhase_ = 0;

  // Channels 6-8 reach the DAC one sample after channels 0-5.
  int32_t lateSum_ = 0;

  uint64_t sampleIndex_ = 0;
  uint64_t timersCounted_ = 0;  // periods whose timer count has been done
  std::array<PendingWrite, 1024> pending_{};
  size_t pendingCount_ = 0;
};

}  // namespace opl2
