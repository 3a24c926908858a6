// The centroid growth of CenTra_lists when the lists' trajectories are spread over processes.
#ifndef UNTRA_SPREAD_CENTRA_GROWTH_H
#define UNTRA_SPREAD_CENTRA_GROWTH_H

#include <memory>
#include <vector>

#include "db/centra.h"
#include "utilities/ranks.h"

namespace untra {

class db;

// CenTra_lists when the lists' trajectories are spread over processes: each process passes the
// members it holds, in list order, and every process receives all the centroids. Each (list, slice)
// is grown by one process from the candidates of all, taken in process order, so the centroids are
// those of CenTra_lists over the whole lists. The trajectories must be views of a compact store.
// Without a spread placement it is CenTra_lists.
std::vector<std::unique_ptr<UnTra>> CenTra_lists_ranks(const std::vector<std::vector<UnTra*>>& lists, db* data,
                                                       Grid* grid, int tau, float delta_sigma, int density_threshold,
                                                       double diff_tol, RegionDistance region_distance,
                                                       const Placement& place);

}  // namespace untra

#endif
