// Modules found by the module fuzz target (fuzz/fuzz_module.cpp) that broke the player or the
// chip, replayed the way the target played them: host ticks, with a few samples rendered
// every 25 ticks straight from the chip. Run under the sanitizers, a read outside a table
// stops the test.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "music/effects.h"
#include "music/module.h"
#include "music/opl.h"
#include "music/player.h"
#include "opl2/opl2.h"
#include "pc/host.h"

namespace {

struct FuzzInput {
  const char* file;  // in tests/music/fuzz_inputs
  const char* what;
};

TEST(FuzzRegressions, FoundModulesPlayTheirTicks) {
  const FuzzInput inputs[] = {
      // A carrier keyed off and on again while its attack had reached level 0: the new
      // attack stepped below 0 and read in front of the chip's attenuation table.
      {"key-on-at-level-0.amd", "key-on at envelope level 0"},
  };
  for (const FuzzInput& input : inputs) {
    SCOPED_TRACE(input.what);
    pc::ResetMachine();
    pc::SetShowDirectory(std::string(FLAMESHOW_SOURCE_DIR) + "/tests/music/fuzz_inputs");
    opl2::Chip chip;
    pc::AttachOpl(&chip);
    ResetPlayerGlobals();
    Module module;
    module.fileName = input.file;
    LoadModule(module);
    ASSERT_EQ(module.loaded, 1) << ModuleLoadProblem();
    StartPlayer(module.data, module.playerState, 1);
    int16_t samples[32];
    for (int tick = 0; tick < 3000; ++tick) {
      PlayerTick(module.data, module.playerState);
      if (tick % 25 == 0) chip.Generate(samples, 32);
    }
    StopPlayer();
    FreeModule(module);
    pc::AttachOpl(nullptr);
  }
}

}  // namespace
