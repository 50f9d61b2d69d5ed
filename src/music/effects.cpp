// Pattern effects: arpeggio, slides, volume, jumps, speed, tone portamento and effect 9.
#include "music/effects.h"

#include "music/notes.h"
#include "music/opl.h"
#include "music/player.h"
#include "pc/pc.h"

uint8_t DepthBits = 0;
uint8_t JumpPending = 0;
uint8_t JumpOrder = 0;
uint8_t JumpRow = 0;

namespace {

ChannelState& ChannelOf(const PlayerSong& song, uint8_t c) { return song.state.channel[c]; }

// The pitch of the channel's note without any slide.
int16_t BasePitch(const ChannelState& ch) { return int16_t(NotePitch(ch.note, ch.octave)); }

void ArpeggioReset(const PlayerSong& song, uint8_t c) { ChannelOf(song, c).arpeggioPhase = 0; }

// Cycles base, +tens and +units semitones, one step a tick.
void Arpeggio(const PlayerSong& song, uint8_t c) {
  ChannelState& ch = ChannelOf(song, c);
  const uint8_t p = ch.parameter & 0x7F;
  if (p == 0) return;
  const uint8_t phase = ch.arpeggioPhase;
  ch.arpeggioPhase = phase + 1 == 3 ? 0 : uint8_t(phase + 1);
  uint8_t note = ch.note;
  if (phase == 1) note = uint8_t(note + p / 10);
  if (phase == 2) note = uint8_t(note + p % 10);
  uint8_t octave = ch.octave;
  if (note > 12) {
    note = uint8_t(note - 12);
    octave = uint8_t(octave + 1);
  }
  if (octave >= 8) {
    octave = 7;
    note = 12;
  }
  WritePitch(c, int16_t(NotePitch(note, octave) + ch.slide));
}

void SlideUp(const PlayerSong& song, uint8_t c) {
  ChannelState& ch = ChannelOf(song, c);
  ch.slide = int16_t(ch.slide + ch.parameter);
  const int16_t base = BasePitch(ch);
  int16_t p = int16_t(base + ch.slide);
  // Compared unsigned: a pitch below 0 counts as too high as well.
  if (uint16_t(p) >= uint16_t(kHighestPitch)) {
    ch.slide = int16_t(kHighestPitch - base);
    p = kHighestPitch;
  }
  WritePitch(c, p);
}

void SlideDown(const PlayerSong& song, uint8_t c) {
  ChannelState& ch = ChannelOf(song, c);
  ch.slide = int16_t(ch.slide - ch.parameter);
  const int16_t base = BasePitch(ch);
  int16_t p = int16_t(base + ch.slide);
  if (p < 0) {
    ch.slide = int16_t(-base);
    p = 0;
  }
  WritePitch(c, p);
}

void SetVolume(const PlayerSong& song, uint8_t c) {
  // Volumes run 0..63; a larger parameter means the loudest.
  const uint8_t p = song.state.eventParameter;
  ChannelOf(song, c).volume = p > 63 ? 63 : p;
  ApplyVolume(song, c);
}

void PositionJump(const PlayerSong& song, uint8_t) {
  JumpOrder = song.state.eventParameter;
  JumpRow = 0;
  JumpPending = 1;
}

void PatternBreak(const PlayerSong& song, uint8_t) {
  JumpRow = song.state.eventParameter & 0x3F;
  JumpOrder = uint8_t(song.state.orderPosition + 1);
  JumpPending = 1;
}

// Ticks per row below 32; above, in internal-timer mode, the tick rate in Hz.
void SetSpeed(const PlayerSong& song, uint8_t) {
  PlayerState& state = song.state;
  const uint8_t p = state.eventParameter;
  if (p == 0) {
    if (TimerMode != 1) {
      pc::OutPort(0x40, 0xFF);
      pc::OutPort(0x40, 0xFF);
    }
  } else if (p < 32) {
    state.speed = p;
    state.tickCountdown = p;
  } else if (TimerMode != 1) {
    // The channel is already in low-then-high byte access; no command byte is sent.
    const uint16_t divisor = uint16_t(pc::kTimerClock / p);
    pc::OutPort(0x40, uint8_t(divisor & 0xFF));
    pc::OutPort(0x40, uint8_t(divisor >> 8));
  }
}

void TonePortamentoStep(const PlayerSong& song, uint8_t c) {
  ChannelState& ch = ChannelOf(song, c);
  const int base = BasePitch(ch);
  const int speed = ch.portamentoSpeed;
  const int target = int16_t(ch.portamentoTarget);
  int cur = int16_t(base + ch.slide);
  if (cur < target) {
    if (cur + speed > target) {
      cur = target;
      ch.slide = int16_t(target - base);
    } else {
      cur += speed;
      ch.slide = int16_t(ch.slide + speed);
    }
  } else if (cur > target) {
    if (cur - speed < target) {
      cur = target;
      ch.slide = int16_t(target - base);
    } else {
      cur -= speed;
      ch.slide = int16_t(ch.slide - speed);
    }
  }
  WritePitch(c, int16_t(cur));
}

// The note of an effect 8 event is the glide's target; the sounding note is kept.
void TonePortamentoStart(const PlayerSong& song, uint8_t c) {
  const PlayerState& state = song.state;
  if (state.eventNote == 0) return;
  ChannelOf(song, c).portamentoTarget = NotePitch(state.eventNote, state.eventOctave);
  TonePortamentoStep(song, c);
}

// The units digit of the channel's parameter, for the sub-effects of effect 9.
uint8_t UnitsOf(const PlayerSong& song, uint8_t c) { return ChannelOf(song, c).parameter % 10; }

// The depth bits are the chip's for all channels at once.
void SetDepthBit(const PlayerSong& song, uint8_t bit) {
  if (song.state.eventParameter % 10 != 0) {
    DepthBits = uint8_t(DepthBits | bit);
  } else {
    DepthBits = uint8_t(DepthBits & ~bit);
  }
  WriteOpl(0xBD, DepthBits);
}

void SetAmDepth(const PlayerSong& song, uint8_t) { SetDepthBit(song, 0x80); }
void SetVibratoDepth(const PlayerSong& song, uint8_t) { SetDepthBit(song, 0x40); }

void VolumeUp(const PlayerSong& song, uint8_t c) {
  ChannelState& ch = ChannelOf(song, c);
  const uint8_t v = uint8_t(ch.volume + UnitsOf(song, c));
  ch.volume = v > 63 ? 63 : v;
  ApplyVolume(song, c);
}

void VolumeDown(const PlayerSong& song, uint8_t c) {
  ChannelState& ch = ChannelOf(song, c);
  const int8_t v = int8_t(ch.volume - UnitsOf(song, c));
  ch.volume = v < 0 ? 0 : uint8_t(v);
  ApplyVolume(song, c);
}

// Tens digits 10..12 (parameters 100..127) have no sub-effect.
void ExtendedRow(const PlayerSong& song, uint8_t c) {
  const uint8_t tens = song.state.eventParameter / 10;
  if (tens < 10 && ExtendedRowTable[tens] != nullptr) ExtendedRowTable[tens](song, c);
}

void ExtendedTick(const PlayerSong& song, uint8_t c) {
  const uint8_t tens = ChannelOf(song, c).parameter / 10;
  if (tens < 10 && ExtendedTickTable[tens] != nullptr) ExtendedTickTable[tens](song, c);
}

}  // namespace

const EffectAction RowEffectTable[16] = {
    ArpeggioReset, SlideUp, SlideDown, nullptr, SetVolume, PositionJump, PatternBreak, SetSpeed,
    TonePortamentoStart, ExtendedRow, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const EffectAction TickEffectTable[16] = {
    Arpeggio, SlideUp, SlideDown, nullptr, nullptr, nullptr, nullptr, nullptr,
    TonePortamentoStep, ExtendedTick, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

const EffectAction ExtendedRowTable[10] = {SetAmDepth, SetVibratoDepth, VolumeUp, VolumeDown, VolumeUp,
                                           VolumeDown, nullptr, nullptr, nullptr, nullptr};

const EffectAction ExtendedTickTable[10] = {nullptr, nullptr, VolumeUp, VolumeDown, nullptr,
                                            nullptr, nullptr, nullptr, nullptr, nullptr};
