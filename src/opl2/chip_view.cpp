// The chip's state as tools see it (Chip::Look), and the one change they may make to it
// (Chip::NudgeSlot).
#include <algorithm>

#include "opl2/opl2.h"

namespace opl2 {

Chip::View Chip::Look() const {
  View view{};
  view.lfoCounter = lfoCounter_;
  view.envelopeCounter = egCounter_;
  view.tremoloPosition = tremoloPos_;
  view.vibratoPosition = vibratoPos_;
  view.timer1Count = timer1Count_;
  view.timer2Count = timer2Count_;
  for (size_t place = 0; place < ops_.size(); ++place) {
    const Operator& op = ops_[place];
    view.slots[place] = {"ADSR"[static_cast<int>(op.state)], op.level, op.outLevel, op.rate, op.phase};
  }
  return view;
}

void Chip::NudgeSlot(int place, int levelSteps, int phaseIndexSteps) {
  Operator& op = ops_[static_cast<size_t>(place)];
  op.level = std::clamp(op.level + levelSteps, 0, 511);
  op.phase = (op.phase + static_cast<uint32_t>(phaseIndexSteps * 512)) & 0x7FFFF;
  op.envelopeCheck = true;  // the envelope takes the new level in at its next step
}

}  // namespace opl2
