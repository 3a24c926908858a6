// Representative trajectories by voting: every uncertain trajectory collects the votes of the
// others sample by sample, symbolic trajectories merge its equal-vote stretches, and sampling picks
// the K most voted trajectories one after the other.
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
