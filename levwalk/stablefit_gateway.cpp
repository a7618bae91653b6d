// Placeholder until the gateway is written.
#include "interface/matrix_interface.h"

void LAB_stablefit() { InterfError("stablefit : not built yet\n"); }
