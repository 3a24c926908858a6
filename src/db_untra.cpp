// Uncertain trajectories: loading by time slices, the uncertainty values and copies.
#include <algorithm>

#include "db.h"

namespace untra {

// Turns the trajectories into one region of grid cells per time slice, derives uncertainty values
// from the cell counts and copies uncertain trajectories into a database. load_untras keeps times,
// Mem, NonMem and Hes in step with the regions, one entry per slice, and leaves plain cell counts
// in Mem. compute_Uncertainty then replaces those counts by fractions, so it needs both databases
// loaded first and the reference's Mem still holding counts.
void db::load_untras(int tau_, Grid* grid) {
    tau = tau_;
    // The sample regions point into this grid, so the database keeps it as long as its trajectories.
    scratch_grids.push_back(std::make_unique<Grid>(min_x, min_y, max_x, max_y, side));
    Grid* scratch = scratch_grids.back().get();
    const double w = (max_t - min_t) / tau;
    std::vector<Cell*> L;
    for (auto& T : trajectories) {
        auto u = std::make_unique<UnTra>();
        u->id = T->id;
        int total = 0;
        for (int k = 0; k < tau; ++k) {
            const double lo = min_t + w * k;
            const double hi = min_t + w * (k + 1);
            bool found = false;
            L.clear();
            for (size_t j = 0; j < T->bounds.size(); ++j) {
                const double t = T->times[j];
                // Both ends belong to the slice, so a sample on a border counts in two: with min_t
                // 0 and w 2, a time of 4 falls in the slices k = 1 and k = 2.
                if (!(lo <= t && t <= hi)) continue;
                found = true;
                const bound& b = *T->bounds[j];
                for (int x = b.x_lo; x <= b.x_hi; ++x) {
                    for (int y = b.y_lo; y <= b.y_hi; ++y) {
                        Cell* c = scratch->getCell(x, y);
                        // A nonzero count marks a cell already in L, which keeps an overlapping
                        // rectangle from listing it again.
                        if (!c || c->count != 0) continue;
                        L.push_back(c);
                        const Cell* m = grid->getCell(x, y);
                        c->count = m ? m->count : 0;
                    }
                }
            }
            if (!found || L.empty()) {
                // Not visited in this slice, or visited only by rectangles that cover no cell.
                u->add_region(std::make_unique<region>());
                u->times.push_back(lo);
                u->Mem.push_back(0.0);
                u->NonMem.push_back(1.0);
                u->Hes.push_back(0.0);
            } else {
                auto r = std::make_unique<region>(L);
                r->id = k + 1;
                r->checkDensity();
                r->bound();
                // The size is read before r is moved away below; a cell listed in two slices adds
                // to the total twice.
                total += static_cast<int>(r->cells.size());
                u->Mem.push_back(static_cast<double>(r->cells.size()));
                u->add_region(std::move(r));
                u->times.push_back(lo);
                u->NonMem.push_back(0.0);
                u->Hes.push_back(0.0);
            }
            // Only the listed cells were marked: clearing them resets the scratch grid.
            for (Cell* c : L) c->count = 0;
        }
        u->num_cells = total;
        untras.push_back(std::move(u));
    }
}

void db::compute_Uncertainty(db* reference, Grid*) {
    const size_t n = std::min(untras.size(), reference->untras.size());
    for (size_t p = 0; p < n; ++p) {
        UnTra* u = untras[p].get();
        const UnTra* v = reference->untras[p].get();
        const double N = u->num_cells;
        const size_t m = std::min(u->regions.size(), v->regions.size());
        for (size_t k = 0; k < m; ++k) {
            if (u->regions[k]->id == -1 || v->regions[k]->id == -1) continue;
            // Kept because the next line overwrites Mem. The three fractions add up to 1: with N
            // 20, old 8 and a reference count of 5 they are 0.25, 0.6 and 0.15.
            const double old = u->Mem[k];
            u->Mem[k] = v->Mem[k] / N;
            u->NonMem[k] = (N - old) / N;
            u->Hes[k] = (old - v->Mem[k]) / N;
        }
    }
}

void db::insert_UnTra(UnTra* source) {
    // The copy takes the id, regions and times; its votes start at zero, and num_cells, Mem,
    // NonMem and Hes are not carried over.
    auto u = std::make_unique<UnTra>();
    for (size_t k = 0; k < source->regions.size(); ++k) {
        auto r = std::make_unique<region>(*source->regions[k]);
        r->voting = 0.0;
        u->add_region(std::move(r));
        if (k < source->times.size()) u->times.push_back(source->times[k]);
    }
    u->id = source->id;
    u->voting = 0.0;
    u->voting_norm = 0.0;
    untras.push_back(std::move(u));
}

}  // namespace untra
