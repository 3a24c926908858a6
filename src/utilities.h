// Small pieces every module uses: the failure that stops a run, the failure of an allocation and
// the number texts of the result files.
// Result files are in files/sink.h, the parallel loops in utilities/threads.h.
#ifndef UNTRA_UTILITIES_H
#define UNTRA_UTILITIES_H

#include <string>

namespace untra {

constexpr int MAX_INTEGER = 1073741824;

// Thrown to stop a run; `message` is its reason, one line as it is to be shown (with its end of
// line). The run entry turns it into an untra::Error.
struct RunAborted {
    std::string message;
};

// Number texts of the result files: fixed-point with six decimals, as "%.6f", and a whole number.
void append_fixed6(std::string& out, double v);
void append_int(std::string& out, long long v);

// Exhausted memory in a distance computation: stops the run with `message` as its reason.
[[noreturn]] void fail_allocation(const char* message);

}  // namespace untra

#endif
