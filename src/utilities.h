// Small pieces every module uses: the failure of exhausted memory in a distance computation and
// the number texts of the result files. Result files are in files/sink.h, the parallel loops in
// utilities/threads.h.
#ifndef UNTRA_UTILITIES_H
#define UNTRA_UTILITIES_H

#include <cstddef>
#include <string>

namespace untra {

constexpr int MAX_INTEGER = 1073741824;

// Number texts of the result files: fixed-point with six decimals, as "%.6f", and a whole number.
void append_fixed6(std::string& out, double v);
void append_int(std::string& out, long long v);

// The length of append_fixed6's text of `v`, or one more (a value just below a power of ten, which
// may round up to it): for estimates of a file's size without making its text.
size_t fixed6_length(double v);

// Exhausted memory in a distance computation: stops the run by throwing untra::Error
// (Status::OutOfMemory) with `message` as its reason, shown as it is.
[[noreturn]] void fail_allocation(const char* message);

}  // namespace untra

#endif
