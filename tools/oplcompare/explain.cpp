// The difference finder of oplcompare: replays a log from shortly before a difference with
// one change at a time and counts how many samples after it then match the recording.
#include "explain.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <sstream>

#include "chip_probe.h"
#include "opl2/opl2.h"
#include "opl2/registers.h"

namespace opl2ref {

namespace {

constexpr int kClocks = opl2::kMasterClocksPerSample;

// Samples before the difference that a change must keep matching as well.
constexpr long kBefore = 8;

// How many samples before the difference a slot's level or phase is nudged.
constexpr std::array<int, 16> kNudgeTimes = {1,  2,  3,  4,   6,   8,   12,  16,
                                             24, 32, 64, 128, 256, 512, 1024, 2048};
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

// The chip with its output so far, playing timed commands in order of their clocks.
struct Playback {
  opl2::Chip chip;
  std::vector<int16_t> out;
  size_t next = 0;  // the next event of the list being played

  void GenerateTo(uint64_t count) {
    if (out.size() < count) {
      const size_t have = out.size();
      out.resize(count);
      chip.Generate(out.data() + have, count - have);
    }
  }

  void Apply(const TimedCommand& c) {
    switch (c.command.kind) {
      case opl2::LogCommand::Kind::kWait:
        GenerateTo(c.clock / kClocks);
        break;
      case opl2::LogCommand::Kind::kWrite:
        GenerateTo(c.clock / kClocks);
        chip.WriteAddress(c.command.reg);
        chip.WriteDataAtClock(c.command.value, static_cast<int>(c.clock - out.size() * kClocks));
        break;
      case opl2::LogCommand::Kind::kRead:
        GenerateTo(c.clock / kClocks);
        chip.ReadStatusAtClock(static_cast<int>(c.clock - out.size() * kClocks));
        break;
    }
  }

  // Plays `events` (sorted by clock) on from `next` and stops once `samples` samples exist.
  void Play(const std::vector<TimedCommand>& events, uint64_t samples) {
    for (; next < events.size() && events[next].clock < samples * kClocks; ++next) {
      Apply(events[next]);
    }
    GenerateTo(samples);
  }
};

int Matches(const std::vector<int16_t>& recording, const std::vector<int16_t>& render, int lag,
            long from, long to) {
  int same = 0;
  for (long i = std::max(0L, from); i < to && i < static_cast<long>(recording.size()); ++i) {
    const long j = i + lag;
    if (j >= 0 && j < static_cast<long>(render.size()) && render[j] == recording[i]) ++same;
  }
  return same;
}

struct Hypothesis {
  std::string what;
  int matches;
};

void PrintHypotheses(std::FILE* out, std::vector<Hypothesis> found, int baseline, int total) {
  std::stable_sort(found.begin(), found.end(),
                   [](const Hypothesis& a, const Hypothesis& b) { return a.matches > b.matches; });
  int shown = 0;
  for (const Hypothesis& h : found) {
    if (h.matches <= baseline || shown == 40) break;
    std::fprintf(out, "      %3d/%d  %s\n", h.matches, total, h.what.c_str());
    ++shown;
  }
  if (shown == 0) std::fprintf(out, "      (none matches more than today's %d/%d)\n", baseline, total);
}

}  // namespace

std::vector<TimedCommand> TimeCommands(const std::string& text, const opl2::RegisterLog& log) {
  // Line of each command: the lines with something left once the comment is cut off.
  std::vector<size_t> lines;
  std::istringstream in(text);
  std::string line;
  for (size_t number = 1; std::getline(in, line); ++number) {
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    if (line.find_first_not_of(" \t\r") != std::string::npos) lines.push_back(number);
  }
  std::vector<TimedCommand> timed;
  opl2::LogBusTiming bus;
  for (size_t i = 0; i < log.commands.size(); ++i) {
    TimedCommand t;
    t.command = log.commands[i];
    t.line = i < lines.size() ? lines[i] : 0;
    t.clock = bus.Next(t.command);
    timed.push_back(t);
  }
  return timed;
}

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
    for (size_t k = i; k < i + 16 && k < recording.size(); ++k) count += differs(k);
    if (count >= atLeast) return static_cast<long>(i);
  }
  return -1;
}

void ExplainDifference(std::FILE* out, const std::string& text, const opl2::RegisterLog& log,
                       const std::vector<int16_t>& recording, const std::vector<int16_t>& render,
                       int lag, long at, const ExplainOptions& options) {
  const long window = options.window;
  const long j0 = at + lag;  // the render's sample at the difference
  const long end = std::min<long>(at + window, static_cast<long>(recording.size()));
  const int total = static_cast<int>(end - std::max(0L, at - kBefore));
  const int differing = static_cast<int>(end - at) - Matches(recording, render, lag, at, end);
  std::fprintf(out, "  difference at recording sample %ld (%.4f s; ours %ld): recording %d, ours %d;"
               " %d of the %ld samples from there differ\n",
               at, static_cast<double>(at) / opl2::kSampleRate, j0, recording[at],
               j0 >= 0 && j0 < static_cast<long>(render.size()) ? render[j0] : 0, differing,
               end - at);

  const std::vector<TimedCommand> timed = TimeCommands(text, log);
  // The register writes around it, in the render's time (sample.clock into its period).
  std::fprintf(out, "    writes from 12 samples before to 2 after (ours: sample.clock, line):\n");
  int listed = 0;
  for (const TimedCommand& t : timed) {
    const long sample = static_cast<long>(t.clock / kClocks);
    if (t.command.kind == opl2::LogCommand::Kind::kWait || sample < j0 - 12 || sample > j0 + 2) {
      continue;
    }
    if (++listed > 60) continue;
    if (t.command.kind == opl2::LogCommand::Kind::kRead) {
      std::fprintf(out, "      %8ld.%02d  line %6zu  r\n", sample, static_cast<int>(t.clock % kClocks),
                   t.line);
      continue;
    }
    std::fprintf(out, "      %8ld.%02d  line %6zu  w %02X %02X  %s\n", sample,
                 static_cast<int>(t.clock % kClocks), t.line, t.command.reg, t.command.value,
                 Describe(t.command.reg, t.command.value).c_str());
  }
  if (listed > 60) std::fprintf(out, "      ... and %d more\n", listed - 60);
  if (listed == 0) std::fprintf(out, "      (none)\n");

  // Play up to shortly before the difference once; every change starts from there.
  const long start = std::max(0L, j0 - kFarthestNudge - 4);
  const uint64_t startClock = static_cast<uint64_t>(start) * kClocks;
  Playback snapshot;
  size_t next = 0;
  while (next < timed.size() && timed[next].clock < startClock) snapshot.Apply(timed[next++]);
  snapshot.GenerateTo(static_cast<uint64_t>(start));
  const std::vector<TimedCommand> rest(timed.begin() + static_cast<long>(next), timed.end());
  const uint64_t until = static_cast<uint64_t>(std::max(0L, end + lag + 4));
  {
    Playback same = snapshot;
    same.Play(rest, until);
    std::vector<int16_t> full = render;
    full.resize(std::min(full.size(), same.out.size()));
    if (!std::equal(full.begin() + start, full.end(), same.out.begin() + start)) {
      std::fprintf(out, "    (the replay differs from the render: the changes below are unsure)\n");
    }
  }
  const int baseline = Matches(recording, render, lag, at - kBefore, end);

  // One write at another time, or left out.
  std::vector<Hypothesis> moves;
  constexpr std::array<int, 17> kShifts = {-144, -72, -36, -24, -16, -12, -8, -4, 4,
                                           8,    12,  16,  24,  36,  72,  144, 0};
  for (size_t k = 0; k < rest.size(); ++k) {
    const TimedCommand& w = rest[k];
    if (w.command.kind != opl2::LogCommand::Kind::kWrite) continue;
    const long sample = static_cast<long>(w.clock / kClocks);
    // The global registers can act long after their write (timers, CSM, rhythm keys).
    const uint8_t reg = w.command.reg;
    const bool global = opl2::IsGlobalRegister(reg);
    if (sample < j0 - (global ? 256 : 8) || sample > j0 + 1) continue;
    for (int shift : kShifts) {
      std::vector<TimedCommand> changed = rest;
      if (shift == 0) {
        changed.erase(changed.begin() + static_cast<long>(k));
      } else {
        if (static_cast<long>(w.clock) + shift < static_cast<long>(startClock)) continue;
        changed[k].clock = static_cast<uint64_t>(static_cast<long>(w.clock) + shift);
        std::stable_sort(changed.begin(), changed.end(),
                         [](const TimedCommand& a, const TimedCommand& b) { return a.clock < b.clock; });
      }
      Playback p = snapshot;
      p.Play(changed, until);
      char what[120];
      if (shift == 0) {
        std::snprintf(what, sizeof what, "line %zu (w %02X %02X) left out", w.line, w.command.reg,
                      w.command.value);
      } else {
        std::snprintf(what, sizeof what, "line %zu (w %02X %02X) %+d clocks", w.line, w.command.reg,
                      w.command.value, shift);
      }
      moves.push_back({what, Matches(recording, p.out, lag, at - kBefore, end)});
    }
  }
  std::fprintf(out, "    one write moved or left out (identical from 8 samples before on):\n");
  PrintHypotheses(out, moves, baseline, total);

  // The slots one by one, as plain sums; one of them a sample off or silent.
  std::array<std::vector<int16_t>, 18> voices;
  std::vector<int32_t> sum(until, 0);
  for (int p = 0; p < 18; ++p) {
    Playback v = snapshot;
    v.chip.SetHeardSlots(1u << p);
    v.chip.SetLinearOutput(true);
    v.Play(rest, until);
    voices[p] = std::move(v.out);
    for (uint64_t i = static_cast<uint64_t>(start) + 2; i < until; ++i) sum[i] += voices[p][i];
  }
  std::fprintf(out, "    slots sounding there (ours, peak in the window):");
  for (int p = 0; p < 18; ++p) {
    int peak = 0;
    for (long i = std::max(start + 2, j0 - kBefore); i < static_cast<long>(until); ++i) {
      peak = std::max(peak, std::abs(static_cast<int>(voices[p][i])));
    }
    if (peak > 0) std::fprintf(out, " %s %d;", SlotName(p).c_str(), peak);
  }
  std::fprintf(out, "\n");
  // The samples around the difference with each sounding slot's share.
  std::vector<int> sounding;
  for (int p = 0; p < 18; ++p) {
    for (long j = std::max(start + 2, j0 - 4); j <= j0 + 4 && j < static_cast<long>(until); ++j) {
      if (voices[p][j] != 0) {
        sounding.push_back(p);
        break;
      }
    }
  }
  std::fprintf(out, "    %8s %7s %7s", "sample", "record", "ours");
  for (int p : sounding) std::fprintf(out, " %7s", SlotName(p).c_str());
  std::fprintf(out, "\n");
  for (long i = at - 4; i <= at + 4; ++i) {
    const long j = i + lag;
    if (i < 0 || i >= static_cast<long>(recording.size()) || j < start + 2 ||
        j >= static_cast<long>(until)) {
      continue;
    }
    std::fprintf(out, "    %8ld %7d %7d", i, recording[i], render[j]);
    for (int p : sounding) std::fprintf(out, " %7d", voices[p][j]);
    std::fprintf(out, "%s\n", recording[i] == render[j] ? "" : "  *");
  }
  // The registers of the channels sounding there, as written up to the difference.
  {
    std::array<int, 256> regs;
    regs.fill(-1);
    for (const TimedCommand& t : timed) {
      if (t.clock >= static_cast<uint64_t>(j0 + 1) * kClocks) break;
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
    for (int p : sounding) {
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
  auto score = [&](int slot, int shift, bool silent) {
    std::vector<int16_t> hyp = render;
    for (long j = std::max(start + 4, j0 - kBefore); j < static_cast<long>(until) - 2; ++j) {
      int32_t s = sum[j] - voices[slot][j];
      if (!silent) s += voices[slot][j + shift];
      hyp[j] = opl2::DacValue(s);
    }
    return Matches(recording, hyp, lag, at - kBefore, end);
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
  PrintHypotheses(out, slots, baseline, total);

  // The state of the sounding slots at the difference, and the shared counters.
  {
    Playback p = snapshot;
    p.Play(rest, static_cast<uint64_t>(std::max(j0, start)));
    static constexpr const char* kStates = "ADSR";
    std::fprintf(out, "    state before ours %ld: LFO %u, envelope counter %u, tremolo %d, vibrato %d\n",
                 j0, opl2::ChipProbe::LfoCounter(p.chip), opl2::ChipProbe::EnvelopeCounter(p.chip),
                 opl2::ChipProbe::TremoloPosition(p.chip), opl2::ChipProbe::VibratoPosition(p.chip));
    for (int place = 0; place < 18; ++place) {
      if (opl2::ChipProbe::State(p.chip, place) == 3 && opl2::ChipProbe::Level(p.chip, place) == 511) {
        continue;
      }
      std::fprintf(out, "      %s (place %2d): %c level %3d, heard at %3d, rate %2d, phase %4u.%03u\n",
                   SlotName(place).c_str(), place, kStates[opl2::ChipProbe::State(p.chip, place)],
                   opl2::ChipProbe::Level(p.chip, place), opl2::ChipProbe::OutLevel(p.chip, place),
                   opl2::ChipProbe::Rate(p.chip, place), opl2::ChipProbe::Phase(p.chip, place) >> 9,
                   opl2::ChipProbe::Phase(p.chip, place) & 511);
    }
  }

  // One slot's envelope level or phase a little off from some sample before the difference.
  std::vector<Hypothesis> nudges;
  for (int before : kNudgeTimes) {
    const long from = j0 - before;
    if (from < start) continue;
    Playback base = snapshot;
    base.Play(rest, static_cast<uint64_t>(from));
    for (int place = 0; place < 18; ++place) {
      for (int kind = 0; kind < 2; ++kind) {
        for (int delta : {1, -1, 2, -2, 4, -4}) {
          Playback p = base;
          if (kind == 0) {
            int32_t& level = opl2::ChipProbe::Level(p.chip, place);
            if (level + delta < 0 || level + delta > 511) continue;
            level += delta;
          } else {
            uint32_t& phase = opl2::ChipProbe::Phase(p.chip, place);
            phase = (phase + static_cast<uint32_t>(delta * 512)) & 0x7FFFF;
          }
          opl2::ChipProbe::Touch(p.chip, place);
          p.Play(rest, until);
          char what[120];
          std::snprintf(what, sizeof what, "%s (place %d) %s %+d from ours %ld on",
                        SlotName(place).c_str(), place, kind == 0 ? "level" : "phase index",
                        delta, from);
          nudges.push_back({what, Matches(recording, p.out, lag, at - kBefore, end)});
        }
      }
    }
  }
  std::fprintf(out, "    one slot's level or phase nudged:\n");
  PrintHypotheses(out, nudges, baseline, total);
}

}  // namespace opl2ref
