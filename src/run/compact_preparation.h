// The preparation of a clustering run one trajectory at a time, into the compact store of
// db/slice_store.h: the same grid densities, uncertain trajectories and uncertainty as bounding a
// reference and a working database whole, loading both and computing the uncertainty of one
// against the other (db.h), without holding either database's samples, rectangles or reference
// regions.
#ifndef UNTRA_RUN_COMPACT_PREPARATION_H
#define UNTRA_RUN_COMPACT_PREPARATION_H

#include <functional>
#include <memory>
#include <vector>

#include "db.h"
#include "db/trajectory.h"
#include "grid.h"

namespace untra {

// A database of the trajectories of `tracks` without their samples: one Trajectory per track,
// numbered by position, with its number of samples, and the extent of all samples as
// db_from_tracks gives it. The trajectories are numbered from `first`: a block of a longer list.
std::unique_ptr<db> db_outline(const Tracks& tracks, size_t first = 0);

// The preparation of the database `d`, an outline of `tracks` whose side is set, over the grid `g`
// laid over its extent. The working rectangles are those of `epsilon`, the reference rectangles
// those of 0, both with interpolation (directional) or at the samples only. The uncertain
// trajectories are numbered from `first`, as the database's trajectories.
class CompactPreparation {
public:
    CompactPreparation(db& d, const Tracks& tracks, Grid& g, double epsilon, bool interpolate, size_t first = 0);

    // Adds to every cell of the grid the number of trajectories whose working rectangles cover it.
    void count_densities();
    // The uncertain trajectories of the database (its `untras`, views of its `slices`) with their
    // uncertainty against the reference, as compute_Uncertainty leaves them.
    void load_untras(int tau);
    // The rectangles and times of trajectory n for `epsilon`, in `out`.
    void bound(size_t n, double epsilon, Trajectory& out) const;
    // Every trajectory's own working tolerance (one per track, each at least the run's epsilon)
    // instead of the run's epsilon for all; empty: the run's epsilon for all.
    void set_own_epsilon(std::vector<double> own);
    // The working tolerance of trajectory n.
    double working_epsilon(size_t n) const { return own_epsilon_.empty() ? epsilon_ : own_epsilon_[n]; }

private:
    db& d_;
    const Tracks& tracks_;
    Grid& g_;
    double epsilon_;
    std::vector<double> own_epsilon_;
    bool interpolate_;
    size_t first_;
    std::unique_ptr<Grid> own_layout_;  // for bounding at the samples, when `g` is not the layout
    Grid* layout_;
};

}  // namespace untra

#endif
