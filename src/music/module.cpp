// The music module record and its loading.
#include "music/module.h"

void LoadModule(Module& module) { module.loaded = 0; }
void FreeModule(Module& module) { module.loaded = 0; }
