// The flame-letter finale.
#include "show/actors.h"

void RunFinale() {}
