// The two symbols every plug-in exports. PLUGIN_GATEWAY and PLUGIN_NAME come
// from the build, one plug-in per module.
#include "interface/matrix_interface.h"

#include "mex.h"

void PLUGIN_GATEWAY();

#define PLUGIN_TEXT(name) #name
#define PLUGIN_STRING(name) PLUGIN_TEXT(name)

namespace {
char const* const version = "MATLAB R14 native";
}

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    InterfRun(nlhs, reinterpret_cast<Matrix*>(plhs), nrhs,
              reinterpret_cast<ConstMatrix const*>(prhs), &PLUGIN_GATEWAY,
              PLUGIN_STRING(PLUGIN_NAME));
}

extern "C" const char* mexVersion() { return version; }
