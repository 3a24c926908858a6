// The parts of a database that the processes of a spread run exchange: the extent, the grid's
// densities, and uncertain trajectories (a centroid copied from one process's trajectory, the
// candidate and grown regions of the centroid growth). Regions travel as their cells' index pairs
// with every working value, and arrive pointing into the receiver's grid of the same layout.
#ifndef UNTRA_SPREAD_EXCHANGE_H
#define UNTRA_SPREAD_EXCHANGE_H

#include <memory>

#include "db.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "utilities/ranks.h"

namespace untra {

void pack_region(Packer& out, const region& r);
std::unique_ptr<region> unpack_region(Unpacker& in, Grid* cells);
void pack_untra(Packer& out, const UnTra& u);
std::unique_ptr<UnTra> unpack_untra(Unpacker& in, Grid* cells);

// The extent and time span of the whole list from every process's own: each process's values
// taken in process order by the rule of the loader (a value replaces the current one only when it
// lies strictly beyond it), which gives what one process reading every trajectory finds.
void combine_extent(const Placement& p, db& d);
// Adds every process's cell counts together, so that each process's grid holds the densities of
// all trajectories.
void sum_counts(const Placement& p, Grid& g);
// Whether `v` holds on any process.
bool any_rank(const Placement& p, bool v);

}  // namespace untra

#endif
