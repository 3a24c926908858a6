// libFuzzer entry of the options target (see targets.h).
#include "targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return untra_fuzz::options(data, size); }
