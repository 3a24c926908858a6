// WKT files of uncertain trajectories: the squares of every slice's cells and the line across them.
#ifndef UNTRA_DB_WKT_H
#define UNTRA_DB_WKT_H

#include <string>

#include "untra/result.hpp"

namespace untra {

class FileSink;
class Grid;
class UnTra;

// An uncertain trajectory as a plain value: its cells' indices and intuitionistic values per sample.
UncertainTrajectory to_public(const UnTra& u);

// "PREFIX_Tau_<k>.wkt" (the squares of the cells of sample k) and "PREFIX_Dir_<k>.wkt" (the line from
// the centre of its first cell to that of its last, once per cell), k = 1, 2, ...
void write_uncertain_trajectory(FileSink& sink, const std::string& prefix, double side, const UncertainTrajectory& u);

// The size of the files write_uncertain_trajectory writes for `u`: every number of a sample's
// files at most as long as the longest of the corner coordinates of the sample's cells.
double uncertain_trajectory_bytes(double side, const UncertainTrajectory& u);

// The WKT files of `u` on the cells of `grid`, as write_uncertain_trajectory writes them.
void print_UnTra_jump_Split(const std::string& prefix, Grid* grid, UnTra* u, FileSink& sink);

}  // namespace untra

#endif
