// The difference finder of oplcompare: replays a log from shortly before a difference with
// one change at a time and counts how many samples after it then match the recording. Each
// analysis is a function of its own over the same Difference; the chip is seen through its
// public view (Chip::Look) only.
#include "explain.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "opl2/opl2.h"
#include "opl2/registers.h"

namespace opl2ref {

namespace {

// Puts log commands on a clock, finds where a render departs from a recording, and prints which
// small change would bring the two together. Recording sample i is compared with render sample i +
// lag throughout. The chip is played once to a point shortly before the difference, and trials
// that need the chip go on from copies of that playback. Each trial is scored by counting equal
// samples over the same range, so the scores can be ranked against that of the unchanged render.
constexpr int kClocks = opl2::kMasterClocksPerSample;

// Samples before the difference that a change must keep matching as well.
constexpr long kBefore = 8;

// How many samples before the difference a slot's level or phase is nudged.
constexpr std::array<int, 16> kNudgeTimes = {1,  2,  3,  4,   6,   8,   12,  16,
                                             24, 32, 64, 128, 256, 512, 1024, 2048};
// Must stay equal to the largest entry of kNudgeTimes: the replay's starting point is derived from
// it, and nudges before that point are skipped.
constexpr long kFarthestNudge = 2048;

// Slot place -> channel and side, as "ch3 car".
std::string SlotName(int place) {
  return "ch" + std::to_string(opl2::ChannelOfSlot(place)) + (opl2::IsCarrier(place) ? " car" : " mod");
}

std::string Describe(uint8_t reg, uint8_t value) {
  namespace field = opl2::field;
  char text[96];
  if (opl2::IsOperatorRegister(reg)) {
    const int place = opl2::SlotOfRegister(reg);
    if (place < 0) return "(no slot)";
    const char* what = "";
    switch (opl2::OperatorGroupOf(reg)) {
      case opl2::kOperatorFlagsGroup:
        std::snprintf(text, sizeof text, "%s (place %d) AM %d VIB %d EGT %d KSR %d MULT %d",
                      SlotName(place).c_str(), place, field::Tremolo(value), field::Vibrato(value),
                      field::Sustaining(value), field::KeyScaleRate(value), field::Multiplier(value));
        return text;
      case opl2::kLevelGroup:
        std::snprintf(text, sizeof text, "%s (place %d) KSL %d TL %d", SlotName(place).c_str(), place,
                      field::KeyScaleLevel(value), field::TotalLevel(value));
        return text;
      case opl2::kAttackDecayGroup:
        std::snprintf(text, sizeof text, "%s (place %d) AR %d DR %d", SlotName(place).c_str(), place,
                      field::AttackRate(value), field::DecayRate(value));
        return text;
      case opl2::kSustainReleaseGroup:
        std::snprintf(text, sizeof text, "%s (place %d) SL %d RR %d", SlotName(place).c_str(), place,
                      field::SustainLevel(value), field::ReleaseRate(value));
        return text;
      default:
        what = "waveform";
        break;
    }
    std::snprintf(text, sizeof text, "%s (place %d) %s %d", SlotName(place).c_str(), place, what,
                  field::Waveform(value));
    return text;
  }
  if (opl2::IsChannelRegister(reg)) {
    const int ch = opl2::ChannelOfRegister(reg);
    if (ch < 0) return "(no channel)";
    const char* alias = (reg & 0x0F) > 8 ? " (alias)" : "";
    if (opl2::ChannelGroupOf(reg) == opl2::kFrequencyGroup) {
      std::snprintf(text, sizeof text, "ch%d F-number low%s", ch, alias);
    } else if (opl2::ChannelGroupOf(reg) == opl2::kKeyBlockGroup) {
      std::snprintf(text, sizeof text, "ch%d key %s, block %d, F-number high %d%s", ch,
                    field::KeyOn(value) ? "on" : "off", field::Block(value), field::FNumberHigh(value),
                    alias);
    } else {
      std::snprintf(text, sizeof text, "ch%d feedback %d, %s%s", ch, field::Feedback(value),
                    field::Additive(value) ? "additive" : "FM", alias);
    }
    return text;
  }
  switch (reg) {
    case opl2::kWaveSelectRegister:
      return field::WaveSelectEnable(value) ? "waveform select on" : "waveform select off";
    case opl2::kTimer1Register:
      return "timer 1 preset";
    case opl2::kTimer2Register:
      return "timer 2 preset";
    case opl2::kTimerControlRegister:
      if (field::ResetsFlags(value)) return "IRQ reset";
      std::snprintf(text, sizeof text, "timers: mask %d%d, start %d%d", field::MasksTimer1(value),
                    field::MasksTimer2(value), field::StartsTimer2(value), field::StartsTimer1(value));
      return text;
    case opl2::kNoteSelectRegister:
      std::snprintf(text, sizeof text, "CSM %d, NOTE-SEL %d", field::Csm(value), field::NoteSelect(value));
      return text;
    case opl2::kRhythmRegister:
      std::snprintf(text, sizeof text, "depth AM %d VIB %d, rhythm %d, BD SD TOM TC HH %d%d%d%d%d",
                    field::DeepTremolo(value), field::DeepVibrato(value), field::RhythmMode(value),
                    (value & field::kBassDrumKey) != 0, (value & field::kSnareKey) != 0,
                    (value & field::kTomKey) != 0, (value & field::kCymbalKey) != 0,
                    (value & field::kHiHatKey) != 0);
      return text;
    default:
      return "(does nothing)";
  }
}

// The chip with its output so far, playing timed commands in order of their clocks; a copy
// goes on from the same moment.
struct Playback {
  // The length of `out` doubles as the chip's position in time, so the chip must be advanced
  // through GenerateTo and nowhere else. Copying a Playback forks it at that position.
  opl2::Chip chip;
  std::vector<int16_t> out;
  size_t next = 0;  // the next event of the list being played

  // Only extends the output; a count already reached does nothing, so several commands may fall
  // into one sample.
  void GenerateTo(uint64_t count) {
    if (out.size() < count) {
      const size_t have = out.size();
      out.resize(count);
      chip.Generate(out.data() + have, count - have);
    }
  }

  // Every period that begins before the command has been made first.
  void Apply(const TimedCommand& c) {
    GenerateTo(c.clock / kClocks);
    opl2::PlayAtClock(chip, c.command, c.clock, out.size());
  }

  // Plays `events` (sorted by clock) on from `next` and stops once `samples` samples exist.
  void Play(const std::vector<TimedCommand>& events, uint64_t samples) {
    // An event exactly on the clock of the end sample is left for a later call. Playing in two
    // steps therefore works as one, provided both get the same list.
    for (; next < events.size() && events[next].clock < samples * kClocks; ++next) {
      Apply(events[next]);
    }
    GenerateTo(samples);
  }
};

// Counts the recording samples in [from, to) whose render counterpart exists and is equal.
// Positions outside either vector count as no match.
int Matches(const std::vector<int16_t>& recording, const std::vector<int16_t>& render, int lag,
            long from, long to) {
  int same = 0;
  for (long i = std::max(0L, from); i < to && i < static_cast<long>(recording.size()); ++i) {
    const long j = i + lag;
    if (j >= 0 && j < static_cast<long>(render.size()) && render[j] == recording[i]) ++same;
  }
  return same;
}

// A difference and what every analysis of it starts from.
struct Difference {
  const std::vector<int16_t>& recording;
  const std::vector<int16_t>& render;
  int lag;
  long at;     // the recording's sample
  long j0;     // the render's sample there
  long end;    // the recording's sample where the window ends
  int total;   // samples a change must match: from kBefore before the difference to the end
  int baseline;  // of them, how many match today
  std::vector<TimedCommand> timed;  // the whole log
  long start;  // the render's sample from which every change replays
  Playback snapshot;  // the chip at `start`
  std::vector<TimedCommand> rest;  // the commands from `start` on
  uint64_t until;  // the render's samples a replay makes

  int MatchesOf(const std::vector<int16_t>& replay) const {
    return Matches(recording, replay, lag, at - kBefore, end);
  }
};

struct Hypothesis {
  std::string what;
  int matches;
};

// Lists at most 40 trials that beat the unchanged render, best first. The stable sort keeps equal
// scores in the order they were tried.
void PrintHypotheses(std::FILE* out, std::vector<Hypothesis> found, int baseline, int total) {
  std::stable_sort(found.begin(), found.end(),
                   [](const Hypothesis& a, const Hypothesis& b) { return a.matches > b.matches; });
  int shown = 0;
  for (const Hypothesis& h : found) {
    // The list is sorted, so nothing after the first score at or below the baseline can be better.
    if (h.matches <= baseline || shown == 40) break;
    std::fprintf(out, "      %3d/%d  %s\n", h.matches, total, h.what.c_str());
    ++shown;
  }
  if (shown == 0) std::fprintf(out, "      (none matches more than today's %d/%d)\n", baseline, total);
}

}  // namespace

std::vector<TimedCommand> TimeCommands(const opl2::RegisterLog& log) {
  std::vector<TimedCommand> timed;
  opl2::LogBusTiming bus;
  for (const opl2::LogCommand& command : log.commands) timed.push_back({command, bus.Next(command)});
  return timed;
}

// Returns the recording index of the first differing sample that has at least `atLeast` differing
// ones among the 16 starting with it, or -1. With atLeast 4, differences at 100, 110 and 111 alone
// are passed over. Where the render has no sample it counts as 0.
long FirstDifference(const std::vector<int16_t>& recording, const std::vector<int16_t>& render,
                     int lag, size_t from, int atLeast) {
  auto differs = [&](size_t i) {
    const long j = static_cast<long>(i) + lag;
    const int ours = (j >= 0 && j < static_cast<long>(render.size())) ? render[j] : 0;
    return ours != recording[i];
  };
  for (size_t i = from; i < recording.size(); ++i) {
    if (!differs(i)) continue;
    int count = 0;
    // Fewer than 16 samples are looked at near the end of the recording, with the same threshold.
    for (size_t k = i; k < i + 16 && k < recording.size(); ++k) count += differs(k);
    if (count >= atLeast) return static_cast<long>(i);
  }
  return -1;
}

namespace {

// The register writes around the difference, in the render's time (sample.clock into its period).
void PrintWritesAround(std::FILE* out, const Difference& d) {
  std::fprintf(out, "    writes from 12 samples before to 2 after (ours: sample.clock, line):\n");
  int listed = 0;
  for (const TimedCommand& t : d.timed) {
    const long sample = static_cast<long>(t.clock / kClocks);
    if (t.command.kind == opl2::LogCommand::Kind::kWait || sample < d.j0 - 12 || sample > d.j0 + 2) {
      continue;
    }
    if (++listed > 60) continue;
    if (t.command.kind == opl2::LogCommand::Kind::kRead) {
      std::fprintf(out, "      %8ld.%02d  line %6u  r\n", sample, static_cast<int>(t.clock % kClocks),
                   t.command.line);
      continue;
    }
    std::fprintf(out, "      %8ld.%02d  line %6u  w %02X %02X  %s\n", sample,
                 static_cast<int>(t.clock % kClocks), t.command.line, t.command.reg, t.command.value,
                 Describe(t.command.reg, t.command.value).c_str());
  }
  if (listed > 60) std::fprintf(out, "      ... and %d more\n", listed - 60);
  if (listed == 0) std::fprintf(out, "      (none)\n");
}

// Whether a replay from the snapshot gives the render again (else every change is unsure).
void CheckReplay(std::FILE* out, const Difference& d) {
  Playback same = d.snapshot;
  same.Play(d.rest, d.until);
  std::vector<int16_t> full = d.render;
  full.resize(std::min(full.size(), same.out.size()));
  if (!std::equal(full.begin() + d.start, full.end(), same.out.begin() + d.start)) {
    std::fprintf(out, "    (the replay differs from the render: the changes below are unsure)\n");
  }
}

// One write at another time, or left out. The global registers can act long after their
// write (timers, CSM, rhythm keys), so their writes are tried from further back.
void TryMovedWrites(std::FILE* out, const Difference& d) {
  std::vector<Hypothesis> moves;
  constexpr std::array<int, 17> kShifts = {-144, -72, -36, -24, -16, -12, -8, -4, 4,
                                           8,    12,  16,  24,  36,  72,  144, 0};
  const uint64_t startClock = static_cast<uint64_t>(d.start) * kClocks;
  for (size_t k = 0; k < d.rest.size(); ++k) {
    const TimedCommand& w = d.rest[k];
    if (w.command.kind != opl2::LogCommand::Kind::kWrite) continue;
    const long sample = static_cast<long>(w.clock / kClocks);
    const bool global = opl2::IsGlobalRegister(w.command.reg);
    if (sample < d.j0 - (global ? 256 : 8) || sample > d.j0 + 1) continue;
    for (int shift : kShifts) {
      std::vector<TimedCommand> changed = d.rest;
      if (shift == 0) {
        changed.erase(changed.begin() + static_cast<long>(k));
      } else {
        if (static_cast<long>(w.clock) + shift < static_cast<long>(startClock)) continue;
        changed[k].clock = static_cast<uint64_t>(static_cast<long>(w.clock) + shift);
        std::stable_sort(changed.begin(), changed.end(),
                         [](const TimedCommand& a, const TimedCommand& b) { return a.clock < b.clock; });
      }
      Playback p = d.snapshot;
      p.Play(changed, d.until);
      char what[120];
      if (shift == 0) {
        std::snprintf(what, sizeof what, "line %u (w %02X %02X) left out", w.command.line, w.command.reg,
                      w.command.value);
      } else {
        std::snprintf(what, sizeof what, "line %u (w %02X %02X) %+d clocks", w.command.line, w.command.reg,
                      w.command.value, shift);
      }
      moves.push_back({what, d.MatchesOf(p.out)});
    }
  }
  std::fprintf(out, "    one write moved or left out (identical from 8 samples before on):\n");
  PrintHypotheses(out, moves, d.baseline, d.total);
}

// Each slot's output alone, as plain sums, and their sum.
struct Voices {
  std::array<std::vector<int16_t>, 18> slot;
  std::vector<int32_t> sum;
  std::vector<int> sounding;  // the slots heard within 4 samples of the difference
};

Voices RenderVoices(const Difference& d) {
  Voices v;
  v.sum.assign(d.until, 0);
  for (int p = 0; p < 18; ++p) {
    Playback one = d.snapshot;
    one.chip.SetHeardSlots(1u << p);
    one.chip.SetLinearOutput(true);
    one.Play(d.rest, d.until);
    v.slot[p] = std::move(one.out);
    for (uint64_t i = static_cast<uint64_t>(d.start) + 2; i < d.until; ++i) v.sum[i] += v.slot[p][i];
  }
  for (int p = 0; p < 18; ++p) {
    for (long j = std::max(d.start + 2, d.j0 - 4); j <= d.j0 + 4 && j < static_cast<long>(d.until); ++j) {
      if (v.slot[p][j] != 0) {
        v.sounding.push_back(p);
        break;
      }
    }
  }
  return v;
}

// The slots sounding there, and the samples around the difference with each one's share.
void PrintVoices(std::FILE* out, const Difference& d, const Voices& v) {
  std::fprintf(out, "    slots sounding there (ours, peak in the window):");
  for (int p = 0; p < 18; ++p) {
    int peak = 0;
    for (long i = std::max(d.start + 2, d.j0 - kBefore); i < static_cast<long>(d.until); ++i) {
      peak = std::max(peak, std::abs(static_cast<int>(v.slot[p][i])));
    }
    if (peak > 0) std::fprintf(out, " %s %d;", SlotName(p).c_str(), peak);
  }
  std::fprintf(out, "\n");
  std::fprintf(out, "    %8s %7s %7s", "sample", "record", "ours");
  for (int p : v.sounding) std::fprintf(out, " %7s", SlotName(p).c_str());
  std::fprintf(out, "\n");
  for (long i = d.at - 4; i <= d.at + 4; ++i) {
    const long j = i + d.lag;
    if (i < 0 || i >= static_cast<long>(d.recording.size()) || j < d.start + 2 ||
        j >= static_cast<long>(d.until)) {
      continue;
    }
    std::fprintf(out, "    %8ld %7d %7d", i, d.recording[i], d.render[j]);
    for (int p : v.sounding) std::fprintf(out, " %7d", v.slot[p][j]);
    std::fprintf(out, "%s\n", d.recording[i] == d.render[j] ? "" : "  *");
  }
}

// The registers of the channels sounding there, as written up to the difference.
void PrintRegisters(std::FILE* out, const Difference& d, const Voices& v) {
  std::array<int, 256> regs;
  regs.fill(-1);
  for (const TimedCommand& t : d.timed) {
    if (t.clock >= static_cast<uint64_t>(d.j0 + 1) * kClocks) break;
    if (t.command.kind == opl2::LogCommand::Kind::kWrite) regs[t.command.reg] = t.command.value;
  }
  auto hex = [&regs](int r) {
    char h[12];
    if (regs[r] < 0) return std::string("--");
    std::snprintf(h, sizeof h, "%02X", regs[r]);
    return std::string(h);
  };
  std::string globals = "    registers then:";
  for (uint8_t r : opl2::kGlobalRegisters) {
    char h[8];
    std::snprintf(h, sizeof h, " %02X=", r);
    globals += h + hex(r);
  }
  std::fprintf(out, "%s\n", globals.c_str());
  std::array<bool, 9> shown{};
  for (int p : v.sounding) {
    const int ch = opl2::ChannelOfSlot(p);
    if (shown[ch]) continue;
    shown[ch] = true;
    const int mod = opl2::OffsetOfSlot(opl2::ModulatorOf(ch));
    std::string line = "      ch" + std::to_string(ch) + ": A0 " + hex(opl2::kFrequencyGroup + ch) +
                       " B0 " + hex(opl2::kKeyBlockGroup + ch) + " C0 " + hex(opl2::kFeedbackGroup + ch);
    for (int side = 0; side < 2; ++side) {
      const int o = mod + 3 * side;
      line += side == 0 ? " | mod" : " | car";
      for (int g : {opl2::kOperatorFlagsGroup, opl2::kLevelGroup, opl2::kAttackDecayGroup,
                    opl2::kSustainReleaseGroup, opl2::kWaveformGroup}) {
        line += " " + hex(g + o);
      }
    }
    std::fprintf(out, "%s\n", line.c_str());
  }
}

// One slot's output a sample or two off, or silent, in the sum of the voices.
void TryShiftedSlots(std::FILE* out, const Difference& d, const Voices& v) {
  auto score = [&](int slot, int shift, bool silent) {
    std::vector<int16_t> hyp = d.render;
    for (long j = std::max(d.start + 4, d.j0 - kBefore); j < static_cast<long>(d.until) - 2; ++j) {
      int32_t s = v.sum[j] - v.slot[slot][j];
      if (!silent) s += v.slot[slot][j + shift];
      hyp[j] = opl2::DacValue(s);
    }
    return d.MatchesOf(hyp);
  };
  std::vector<Hypothesis> slots;
  for (int p = 0; p < 18; ++p) {
    for (int shift : {-2, -1, 1, 2}) {
      char what[64];
      std::snprintf(what, sizeof what, "%s (place %d) %d sample%s %s", SlotName(p).c_str(), p,
                    std::abs(shift), std::abs(shift) == 1 ? "" : "s",
                    shift > 0 ? "earlier" : "later");
      slots.push_back({what, score(p, shift, false)});
    }
    slots.push_back({SlotName(p) + " (place " + std::to_string(p) + ") silent", score(p, 0, true)});
  }
  std::fprintf(out, "    one slot's output shifted or silent:\n");
  PrintHypotheses(out, slots, d.baseline, d.total);
}

// The state of the sounding slots at the difference, and the shared counters.
void PrintState(std::FILE* out, const Difference& d) {
  Playback p = d.snapshot;
  p.Play(d.rest, static_cast<uint64_t>(std::max(d.j0, d.start)));
  const opl2::Chip::View view = p.chip.Look();
  std::fprintf(out, "    state before ours %ld: LFO %u, envelope counter %u, tremolo %d, vibrato %d\n",
               d.j0, view.lfoCounter, view.envelopeCounter, view.tremoloPosition, view.vibratoPosition);
  for (int place = 0; place < 18; ++place) {
    const opl2::Chip::SlotView& slot = view.slots[place];
    if (slot.stage == 'R' && slot.level == 511) continue;
    std::fprintf(out, "      %s (place %2d): %c level %3d, heard at %3d, rate %2d, phase %4u.%03u\n",
                 SlotName(place).c_str(), place, slot.stage, slot.level, slot.heardLevel, slot.rate,
                 slot.phase >> 9, slot.phase & 511);
  }
}

// One slot's envelope level or phase a little off from some sample before the difference.
void TryNudgedSlots(std::FILE* out, const Difference& d) {
  std::vector<Hypothesis> nudges;
  for (int before : kNudgeTimes) {
    const long from = d.j0 - before;
    if (from < d.start) continue;
    Playback base = d.snapshot;
    base.Play(d.rest, static_cast<uint64_t>(from));
    const opl2::Chip::View view = base.chip.Look();
    for (int place = 0; place < 18; ++place) {
      for (int kind = 0; kind < 2; ++kind) {
        for (int delta : {1, -1, 2, -2, 4, -4}) {
          const int level = view.slots[place].level;
          if (kind == 0 && (level + delta < 0 || level + delta > 511)) continue;
          Playback p = base;
          p.chip.NudgeSlot(place, kind == 0 ? delta : 0, kind == 1 ? delta : 0);
          p.Play(d.rest, d.until);
          char what[120];
          std::snprintf(what, sizeof what, "%s (place %d) %s %+d from ours %ld on",
                        SlotName(place).c_str(), place, kind == 0 ? "level" : "phase index",
                        delta, from);
          nudges.push_back({what, d.MatchesOf(p.out)});
        }
      }
    }
  }
  std::fprintf(out, "    one slot's level or phase nudged:\n");
  PrintHypotheses(out, nudges, d.baseline, d.total);
}

}  // namespace

void ExplainDifference(std::FILE* out, const opl2::RegisterLog& log, const std::vector<int16_t>& recording,
                       const std::vector<int16_t>& render, int lag, long at, const ExplainOptions& options) {
  const long j0 = at + lag;
  const long end = std::min<long>(at + options.window, static_cast<long>(recording.size()));
  // Every change replays from shortly before the difference, from one snapshot.
  const long start = std::max(0L, j0 - kFarthestNudge - 4);
  Difference d{recording, render, lag, at, j0, end,
               static_cast<int>(end - std::max(0L, at - kBefore)),
               Matches(recording, render, lag, at - kBefore, end),
               TimeCommands(log), start, {}, {},
               static_cast<uint64_t>(std::max(0L, end + lag + 4))};
  size_t next = 0;
  while (next < d.timed.size() && d.timed[next].clock < static_cast<uint64_t>(start) * kClocks) {
    d.snapshot.Apply(d.timed[next++]);
  }
  d.snapshot.GenerateTo(static_cast<uint64_t>(start));
  d.rest.assign(d.timed.begin() + static_cast<long>(next), d.timed.end());

  const int differing = static_cast<int>(end - at) - Matches(recording, render, lag, at, end);
  std::fprintf(out, "  difference at recording sample %ld (%.4f s; ours %ld): recording %d, ours %d;"
               " %d of the %ld samples from there differ\n",
               at, static_cast<double>(at) / opl2::kSampleRate, j0, recording[at],
               j0 >= 0 && j0 < static_cast<long>(render.size()) ? render[j0] : 0, differing, end - at);
  PrintWritesAround(out, d);
  CheckReplay(out, d);
  TryMovedWrites(out, d);
  const Voices voices = RenderVoices(d);
  PrintVoices(out, d, voices);
  PrintRegisters(out, d, voices);
  TryShiftedSlots(out, d, voices);
  PrintState(out, d);
  TryNudgedSlots(out, d);
}

}  // namespace opl2ref
