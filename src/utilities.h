// Small pieces every module uses: the failure that stops a run, and (through the headers included
// here) result files and the parallel loops.
#ifndef UNTRA_UTILITIES_H
#define UNTRA_UTILITIES_H

#include <string>

#include "files/sink.h"
#include "utilities/threads.h"

namespace untra {

constexpr int MAX_INTEGER = 1073741824;

// Thrown to stop a run; `message` is its reason, one line as it is to be shown (with its end of
// line). The run entry turns it into an untra::Error.
struct RunAborted {
    std::string message;
};

// Exhausted memory in a distance computation: stops the run with `message` as its reason.
[[noreturn]] void fail_allocation(const char* message);

}  // namespace untra

#endif
