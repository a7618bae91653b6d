// Placeholder until the gateway is written.
#include "interface/matrix_interface.h"

void LAB_stablecov() { InterfError("stablecov : not built yet\n"); }
