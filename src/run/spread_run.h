// Runs of the program spread over several processes: each process prepares and clusters its own
// block of the trajectories (Placement), and every process ends with the whole run's result.
#ifndef UNTRA_RUN_SPREAD_RUN_H
#define UNTRA_RUN_SPREAD_RUN_H

#include <memory>

#include "untra/run.hpp"
#include "utilities/ranks.h"

namespace untra {

struct RunAccess {
    // A run of the block `tracks` (positions place.first .. of place.total) that exchanges with the
    // other processes of `place`.
    static std::unique_ptr<Run> placed(const Tracks& tracks, Options options, const Placement& place);
};

// Whether an algorithm's run is spread over the processes; the others run on the first process.
bool spreads(Algorithm a);

}  // namespace untra

#endif
