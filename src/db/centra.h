// Centroid trajectories grown from dense cells: the centroid of a list of uncertain trajectories
// (CenTra, one per cluster in RivOv-E-DED's update) and that centroid folded along time
// (TX_CenTra).
//
// A centroid is grown slice by slice. The candidates of a slice are the members' sample regions of
// which more than diff_tol of the cells are dense (count at least the density threshold), ordered
// by the sum of their distances to all candidates (-dfunc). The growth starts from the most central
// candidate and merges, one at a time, the candidate that gives the highest density per cell (at
// least the threshold), until merging would move the variance of the merged distances by more than
// delta_sigma. A slice with c candidates costs O(c^2) region distances for the sums and O(c) per
// merge.
#ifndef UNTRA_DB_CENTRA_H
#define UNTRA_DB_CENTRA_H

#include <memory>
#include <vector>

#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "untra/options.hpp"

namespace untra {

class db;

// Centroid trajectory of a list of uncertain trajectories.
std::unique_ptr<UnTra> CenTra(std::vector<UnTra*> list, db* data, Grid* grid, int tau, float delta_sigma,
                              int density_threshold, double diff_tol, RegionDistance region_distance);
// The centroid trajectories of several lists at once, in list order: the same as one CenTra call per
// list, made one after the other.
std::vector<std::unique_ptr<UnTra>> CenTra_lists(const std::vector<std::vector<UnTra*>>& lists, db* data,
                                                 Grid* grid, int tau, float delta_sigma, int density_threshold,
                                                 double diff_tol, RegionDistance region_distance);
// Appends a grown region to a centroid trajectory, with membership 1, non-membership 0 and
// hesitation 0.
void add_centroid_region(UnTra& c, std::unique_ptr<region> r);
// Whether each region is dense enough to be a candidate of a centroid growth: more than the fraction
// `diff_tol` of its cells have a count of at least `density_threshold` in `grid` (region::compare
// against the dense cells). The regions may lie on another grid of the same layout.
std::vector<char> dense_enough(const std::vector<region>& regions, Grid* grid, int density_threshold,
                               double diff_tol);
// The centroid region of one slice grown from its candidates as CenTra grows it: each listed region
// is a candidate of its own and is only read; each gets the sum of its distances to all of them,
// and the region grows from them in the order of those sums. Null when there is no candidate.
std::unique_ptr<region> grow_slice(const std::vector<region*>& candidates, float delta_sigma, int density_threshold,
                                   RegionDistance region_distance, double side);
void init_local_CenTra(std::vector<UnTra*> list, db* data, Grid* grid, int k, region* dense, double diff_tol,
                       RegionDistance region_distance);
// A centroid trajectory folded along time.
std::unique_ptr<UnTra> TX_CenTra(UnTra* c, Grid* grid, int tau, int density_threshold, float tx_delta_sigma);

}  // namespace untra

#endif
