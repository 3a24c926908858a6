// Centroid trajectories grown from dense cells: the centroid of a list of uncertain trajectories
// (CenTra, one per cluster in RivOv-E-DED's update) and that centroid folded along time
// (TX_CenTra).
#ifndef UNTRA_DB_CENTRA_H
#define UNTRA_DB_CENTRA_H

#include <memory>
#include <vector>

#include "db/untra.h"
#include "grid.h"
#include "untra/options.hpp"
#include "utilities/ranks.h"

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
// CenTra_lists when the lists' trajectories are spread over processes: each process passes the
// members it holds, in list order, and every process receives all the centroids. Each (list, slice)
// is grown by one process from the candidates of all, taken in process order, so the centroids are
// those of CenTra_lists over the whole lists. The trajectories must be views of a compact store.
std::vector<std::unique_ptr<UnTra>> CenTra_lists_ranks(const std::vector<std::vector<UnTra*>>& lists, db* data,
                                                       Grid* grid, int tau, float delta_sigma, int density_threshold,
                                                       double diff_tol, RegionDistance region_distance,
                                                       const Placement& place);
void init_local_CenTra(std::vector<UnTra*> list, db* data, Grid* grid, int k, region* dense, double diff_tol,
                       RegionDistance region_distance);
// A centroid trajectory folded along time.
std::unique_ptr<UnTra> TX_CenTra(UnTra* c, Grid* grid, int tau, int density_threshold, float tx_delta_sigma);

}  // namespace untra

#endif
