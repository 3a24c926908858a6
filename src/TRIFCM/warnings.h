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
// distances exactly 0, with the cause found (zero_distance_cause); the iteration limit reached with
// the change still above the tolerance.
void clustering_warnings(TRIFCM& fcm, std::vector<std::string>& out);

// Why most distances are 0, with what helps, from the grid and the trajectories' slices: a grid
// fewer than 10 cells across, the side of the cells (so coarse that the trajectories share them);
// else when the trajectories have cells in fewer than half of the tau slices on average, their
// times (a pair of slices of which one has no cells costs nothing); else when a slice's region spans
// a quarter of the grid's larger side or more on average, tau (slices so long that the regions
// overlap); else the side again.
std::string zero_distance_cause(TRIFCM& fcm);

}  // namespace untra

#endif
