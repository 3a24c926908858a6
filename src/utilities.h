// Small pieces every module uses: the failure of exhausted memory in a distance computation, and
// (through the headers included here) result files and the parallel loops.
#ifndef UNTRA_UTILITIES_H
#define UNTRA_UTILITIES_H

#include <string>

#include "files/sink.h"
#include "utilities/threads.h"

namespace untra {

constexpr int MAX_INTEGER = 1073741824;

// Exhausted memory in a distance computation: stops the run by throwing untra::Error
// (Status::OutOfMemory) with `message` as its reason, shown as it is.
[[noreturn]] void fail_allocation(const char* message);

}  // namespace untra

#endif
