// Placeholder until the gateway is written.
#include "interface/matrix_interface.h"

void LAB_stabletail() { InterfError("stabletail : not built yet\n"); }
