// Uncertain trajectories: loading by time slices, the uncertainty values and copies.
#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_set>
#include <utility>

#include "db.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

namespace {

double slice_end(double min_t, double max_t, double w, int k, int tau) {
    const double hi = min_t + w * (k + 1);
    return k == tau - 1 && hi < max_t ? max_t : hi;
}

// The bound records of each slice, in record order. Slice k is [lo_k, hi_k], both ends included,
// with lo_k = min_t + w*k and hi_k = min_t + w*(k + 1), except that the last slice ends at max_t:
// min_t + w*tau can round below max_t, and the records at the end of the time span would then lie
// in no slice. A record's slices are found near
// (t - min_t) / w and confirmed with those bounds; where the slice width is too small for that
// estimate (or zero), every slice is tested.
class SliceIndex {
public:
    SliceIndex(const std::vector<double>& times, double min_t, double max_t, double w, int tau)
        : start_(static_cast<size_t>(tau) + 1, 0) {
        const bool estimate = w > 0 && std::isfinite(w) && w > (std::fabs(min_t) + std::fabs(min_t + w * tau)) * 1e-9;
        std::vector<std::pair<int, int>> hits;  // (slice, record), records ascending
        for (size_t j = 0; j < times.size(); ++j) {
            const double t = times[j];
            int from = 0, to = tau - 1;
            if (estimate) {
                const double q = std::floor((t - min_t) / w);
                if (!(q >= -2.0) || !(q <= tau + 2.0)) continue;
                // q lies in [-2, tau + 2]: the neighbours are taken in double, then converted.
                from = static_cast<int>(std::max(0.0, q - 2));
                to = static_cast<int>(std::min(tau - 1.0, q + 2));
            }
            for (int k = from; k <= to; ++k) {
                const double lo = min_t + w * k;
                const double hi = slice_end(min_t, max_t, w, k, tau);
                if (lo <= t && t <= hi) hits.emplace_back(k, static_cast<int>(j));
            }
        }
        for (const auto& h : hits) ++start_[static_cast<size_t>(h.first) + 1];
        for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
        records_.resize(hits.size());
        std::vector<int> fill(start_.begin(), start_.end() - 1);
        for (const auto& h : hits) records_[static_cast<size_t>(fill[static_cast<size_t>(h.first)]++)] = h.second;
    }
    const int* begin(int k) const { return records_.data() + start_[static_cast<size_t>(k)]; }
    const int* end(int k) const { return records_.data() + start_[static_cast<size_t>(k) + 1]; }

private:
    std::vector<int> start_;
    std::vector<int> records_;
};

}  // namespace

namespace {

// The cells a slice has taken so far. A cell is taken once per slice, unless its main-grid count is
// 0: such a cell never carries a mark and is taken again by every record that covers it.
class SliceCells {
public:
    void clear() {
        cells.clear();
        seen_.clear();
    }
    bool has(Cell* c) const {
        if (seen_.empty()) {
            for (const Cell* d : cells)
                if (d == c) return true;
            return false;
        }
        return seen_.count(c) != 0;
    }
    void take(Cell* c) {
        cells.push_back(c);
        if (!seen_.empty()) {
            seen_.insert(c);
        } else if (cells.size() > 32) {
            seen_.insert(cells.begin(), cells.end());
        }
    }
    std::vector<Cell*> cells;

private:
    std::unordered_set<const Cell*> seen_;
};

}  // namespace

void visit_slices(const Trajectory& T, double min_t, double max_t, int tau, Grid* scratch, Grid* grid,
                  const std::function<void(int k, const std::vector<Cell*>& cells, int density)>& slice) {
    const double w = (max_t - min_t) / tau;
    const SliceIndex slices(T.times, min_t, max_t, w, tau);
    SliceCells L;
    for (int k = 0; k < tau; ++k) {
        L.clear();
        int density = 0;
        for (const int* j = slices.begin(k); j != slices.end(k); ++j) {
            const bound& b = *T.bounds[static_cast<size_t>(*j)];
            for (int x = b.x_lo; x <= b.x_hi; ++x) {
                for (int y = b.y_lo; y <= b.y_hi; ++y) {
                    Cell* c = scratch->getCell(x, y);
                    if (!c) continue;
                    const Cell* m = grid->getCell(x, y);
                    const int count = m ? m->count : 0;
                    if (count != 0 && L.has(c)) continue;
                    L.take(c);
                    density += count;
                }
            }
        }
        slice(k, L.cells, density);
    }
}

void db::load_untras(int tau_, Grid* grid) {
    tau = tau_;
    // The sample regions point into this grid, so the database keeps it as long as its trajectories.
    scratch_grids.push_back(std::make_unique<Grid>(min_x, min_y, max_x, max_y, side));
    Grid* scratch = scratch_grids.back().get();
    const double w = (max_t - min_t) / tau;
    std::vector<std::unique_ptr<UnTra>> made(trajectories.size());
    // Trajectories are loaded independently; the marks of a slice are kept with the slice, so the
    // scratch grid's cells keep their count of 0 throughout.
    parallel_for(trajectories.size(), [&](size_t n) {
        const Trajectory& T = *trajectories[n];
        auto u = std::make_unique<UnTra>();
        u->id = T.id;
        int total = 0;
        visit_slices(T, min_t, max_t, tau, scratch, grid, [&](int k, const std::vector<Cell*>& cells, int density) {
            const double lo = min_t + w * k;
            if (cells.empty()) {
                // Not visited in this slice, or visited only by rectangles that cover no cell.
                u->add_region(std::make_unique<region>());
                u->times.push_back(lo);
                u->Mem.push_back(0.0);
                u->NonMem.push_back(1.0);
                u->Hes.push_back(0.0);
            } else {
                auto r = std::make_unique<region>(cells);
                r->id = k + 1;
                r->density = density;
                r->bound();
                total += static_cast<int>(r->cells.size());
                u->Mem.push_back(static_cast<double>(r->cells.size()));
                u->add_region(std::move(r));
                u->times.push_back(lo);
                u->NonMem.push_back(0.0);
                u->Hes.push_back(0.0);
            }
        });
        u->num_cells = total;
        made[n] = std::move(u);
    });
    for (auto& u : made) untras.push_back(std::move(u));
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
            const double old = u->Mem[k];
            u->Mem[k] = v->Mem[k] / N;
            u->NonMem[k] = (N - old) / N;
            u->Hes[k] = (old - v->Mem[k]) / N;
        }
    }
}

void db::insert_UnTra(UnTra* source) {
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
