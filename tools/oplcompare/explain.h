// Looks for the cause of a difference between a render and its recording: the first
// differing sample, the voices sounding there one by one, the register writes around it,
// and which single change (one write earlier or later, one voice a sample off) would make the
// samples after it match.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "opl2/register_log.h"

namespace opl2ref {

// A log command with the master clock at which the bus starts it.
struct TimedCommand {
  opl2::LogCommand command;
  uint64_t clock = 0;  // for a wait: the clock at its end
};

// The commands of a log with the bus timing of opl2::RenderRegisterLog.
std::vector<TimedCommand> TimeCommands(const opl2::RegisterLog& log);

// The first recording sample at or after `from` that differs from render[i + lag] and
// starts a stretch of 16 samples with at least `atLeast` differences, or -1.
long FirstDifference(const std::vector<int16_t>& recording, const std::vector<int16_t>& render,
                     int lag, size_t from = 0, int atLeast = 1);

struct ExplainOptions {
  int window = 64;  // samples from the difference on that a change must match
};

// Prints to `out` what is known about the difference at recording sample `at`.
void ExplainDifference(std::FILE* out, const opl2::RegisterLog& log, const std::vector<int16_t>& recording,
                       const std::vector<int16_t>& render, int lag, long at, const ExplainOptions& options = {});

}  // namespace opl2ref
