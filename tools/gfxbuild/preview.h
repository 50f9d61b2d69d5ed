// Preview composites of the built pictures at their places in the show's script, for
// checking by eye that the pieces fit together.
#pragma once

#include <string>

// Reads the 25 files from `gfxDir` and writes PNG composites into `outDir`.
std::string WritePreviews(const std::string& gfxDir, const std::string& outDir);
