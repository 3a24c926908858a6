// Uncertain trajectories: one region of grid cells per time slice with the intuitionistic-fuzzy
// membership, non-membership and hesitation of the slice, and the distances between two of them
// (the edit distance with real penalty is explained in db/erp.h).
#ifndef UNTRA_DB_UNTRA_H
#define UNTRA_DB_UNTRA_H

#include <memory>
#include <vector>

#include "db/slice_store.h"
#include "regions.h"
#include "untra/options.hpp"

namespace untra {

// An uncertain trajectory: one sample region per time slice with its intuitionistic values. The
// per-slice columns are its own, or views of its row of a database's SliceStore (db/slice_store.h).
class UnTra {
public:
    int id = 0;
    int num_cells = 0;
    RegionList regions;
    SliceValues times;
    SliceValues Mem;
    SliceValues NonMem;
    SliceValues Hes;
    double voting = 0.0;
    double voting_norm = 0.0;
    int sampled = 0;

    // The regions this trajectory made and owns. Regions shared with another trajectory (the initial
    // centroids of a clustering run) are listed in `regions` only.
    std::vector<std::unique_ptr<region>> owned_regions;

    region* add_region(std::unique_ptr<region> r) {
        region* p = r.get();
        owned_regions.push_back(std::move(r));
        regions.push_back(p);
        return p;
    }

    double EuclideanDistance(UnTra* other, double side, double penalty);
    double NormalizedEuclideanDistance(UnTra* other, double side, double scale);
    // Edit distance with real penalty over the sample regions, divided by the length of the warping
    // path, with `kind` the distance of two regions (any other value makes every cost 0). Expects
    // the extents of every real region (and of `gap`) to be current.
    double ERPDistance(UnTra* other, region* gap, double side, RegionDistance kind, double max_distance);

    // Dynamic time warping over the real sample regions of both trajectories (gap samples left out),
    // with `kind` the distance of two regions: the cheapest alignment in which every sample of each
    // is matched with at least one of the other, in order, within a band of about a tenth of the
    // length off the diagonal (sample i of n with sample j of m when |i m - j n| <= n m / 10 +
    // max(n, m)), divided by the number of matched pairs on it. Infinite when either has no real sample. Expects the extents of every real region to
    // be current. With `squares` every pair costs the square of its region distance: the alignment
    // of the least mean square, as in k-means' sum of squares, where one part of the route far off
    // weighs more than many parts a little off.
    double DTWDistance(UnTra* other, double side, RegionDistance kind, bool squares = false);

    static double minimum(double** table, int i, int j, int* pi, int* pj, double diag, double up,
                          double left);
};

}  // namespace untra

#endif
