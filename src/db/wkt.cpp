// WKT files of uncertain trajectories.
#include "db.h"
#include "utilities.h"
#include "output/writers.h"

namespace untra {

UncertainTrajectory to_public(const UnTra& u) {
    UncertainTrajectory out;
    out.id = u.id;
    out.slices.resize(u.regions.size());
    for (size_t k = 0; k < u.regions.size(); ++k) {
        SliceRegion& s = out.slices[k];
        const region* r = u.regions[k];
        s.cells.reserve(r->cells.size());
        for (const Cell* c : r->cells) s.cells.push_back({c->x_index, c->y_index});
        if (k < u.times.size()) s.time = u.times[k];
        if (k < u.Mem.size()) s.mem = u.Mem[k];
        if (k < u.NonMem.size()) s.non_mem = u.NonMem[k];
        if (k < u.Hes.size()) s.hes = u.Hes[k];
    }
    return out;
}

void print_UnTra_jump_Split(const std::string& prefix, Grid* grid, UnTra* u, FileSink& sink) {
    write_uncertain_trajectory(sink, prefix, grid->side, to_public(*u));
}

}  // namespace untra
