// The medoid search of a clustering (-medoids): fuzzy c-medoids over the run's own trajectory
// distance, whose partition the centroid trajectories are then grown from.
//
// The centroid growth of RivOv-E-DED is no minimiser of J = sum u_ij^m D_ij: a grown centroid can
// raise J, so the passes of one start wander between partitions and the starts of a run end at
// minima whose J differ by several per cent. In the medoid search the centre of a cluster is one of
// its trajectories: a pass sets each centre to the member k of the lowest sum over i of u_ij^m D(i, k)
// (which cannot raise J for the memberships it was chosen with), then computes the memberships from
// the new centres (which cannot raise J either). J therefore never rises, and the passes end when the
// centres no longer move or J no longer falls, within -max_iter. The distances D(i, k) of every pair
// are computed once per run and shared by its starts.
#ifndef UNTRA_TRIFCM_MEDOIDS_H
#define UNTRA_TRIFCM_MEDOIDS_H

#include <cstddef>
#include <vector>

namespace untra {

// The most trajectories the medoid search keeps every pair's distance of (8 N^2 bytes: 3.2 GB).
constexpr int kMaxMedoidTrajectories = 20000;

// The distances of every pair, column by column: at[k * n + i] is the distance of trajectory i to a
// centre that is trajectory k.
struct PairDistances {
    size_t n = 0;
    std::vector<double> at;
};

}  // namespace untra

#endif
