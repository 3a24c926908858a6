// The lines of the error stream that tell a good run from a doubtful one: every start of a run with
// restarts, and the run's warnings.
#include <cstdio>

#include "output/writers.h"

namespace untra {

void write_warnings(std::ostream& err, const Result& r, std::size_t& shown) {
    for (; shown < r.warnings.size(); ++shown) err << r.warnings[shown];
    err.flush();
}

void write_starts(std::ostream& err, const Result& r) {
    const size_t n = r.start_objectives.size();
    if (n < 2) return;
    for (size_t k = 0; k < n; ++k) {
        char line[160];
        std::snprintf(line, sizeof line, "start %zu of %zu: init %d, J %.6f, %d iterations%s\n", k + 1, n,
                      r.start_inits[k], r.start_objectives[k], r.start_iterations[k],
                      static_cast<int>(k) == r.kept_start ? " (kept)" : "");
        err << line;
    }
    err.flush();
}

}  // namespace untra
