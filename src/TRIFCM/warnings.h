// The warnings of a finished clustering whose result is doubtful, as lines for Result::warnings
// ("warning: ...\n"). They only make text; the driver prints them on the error stream.
#ifndef UNTRA_TRIFCM_WARNINGS_H
#define UNTRA_TRIFCM_WARNINGS_H

#include <string>
#include <vector>

namespace untra {

class TRIFCM;

// The warnings of a finished clustering, appended in this order: every trajectory in one cluster,
// or else clusters left without members; more than half of the last membership pass's finite
// distances exactly 0;
// the iteration limit reached with the change still above the tolerance.
void clustering_warnings(const TRIFCM& fcm, std::vector<std::string>& out);

}  // namespace untra

#endif
