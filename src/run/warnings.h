// The warnings of a run that went on but whose result is doubtful, as lines for Result::warnings
// ("warning: ...\n"). They only make text; the driver prints them on the error stream.
#ifndef UNTRA_RUN_WARNINGS_H
#define UNTRA_RUN_WARNINGS_H

#include <cstdint>
#include <string>
#include <vector>

#include "untra/result.hpp"

namespace untra {

class TRIFCM;

// When no cell reaches the density threshold: the line naming the highest cell count and the
// min_support (and -density) that would make that cell dense. Empty otherwise.
std::string density_warning(const Preparation& p, const std::vector<int32_t>& counts);

// The warnings of a finished clustering, appended in this order: every trajectory in one cluster,
// or else clusters left without members; more than half of the last membership pass's finite
// distances exactly 0;
// the iteration limit reached with the change still above the tolerance.
void clustering_warnings(const TRIFCM& fcm, std::vector<std::string>& out);

}  // namespace untra

#endif
