// Representative trajectories by voting: every uncertain trajectory collects the votes of the
// others sample by sample, symbolic trajectories merge its equal-vote stretches, and sampling picks
// the K most voted trajectories one after the other.
//
// A sample region r of trajectory t takes from every other trajectory u the vote
// exp(-m^2 / (2 sigma^2)), m the smallest (dir_distance + mbr_distance) / 2 between r and u's
// samples: with sigma 0.1, a sample whose nearest match in u is 0.1 away gets exp(-0.5) = 0.61 from
// u, one 0.3 away exp(-4.5) = 0.011. t's vote is the time-weighted mean of its samples' votes.
//
// Cost: GlobalVoting compares every sample with every sample of every other trajectory, O(N^2 tau^2)
// for N trajectories of tau slices, spread over the run's threads.
#ifndef UNTRA_DB_VOTING_H
#define UNTRA_DB_VOTING_H

#include <memory>

#include "db/untra.h"
#include "grid.h"

namespace untra {

class db;

void TrajectoryVoting(db* data, Grid* grid, UnTra* t, double sigma);
void GlobalVoting(db* data, Grid* grid, double sigma);
struct trajectory_voting_bigger_than {
    bool operator()(const UnTra* a, const UnTra* b) const { return a->voting > b->voting; }
};

std::unique_ptr<UnTra> SymbolicUnTra(UnTra* u, Grid* grid, int tau, double delta, double diff_tol);
void Sampling(db* source, db* sample, Grid* grid, double sigma, int K);

}  // namespace untra

#endif
