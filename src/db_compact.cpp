// The preparation of a clustering run one trajectory at a time: densities from the working
// rectangles, then every trajectory's slices and its reference cell counts, then the distinct
// regions of every slice, stored once.
#include "db_compact.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <unordered_map>

#include "utilities.h"

namespace untra {

std::unique_ptr<db> db_outline(const Tracks& tracks) {
    auto d = std::make_unique<db>();
    d->max_x = d->max_y = d->max_t = -DBL_MAX;
    d->min_x = d->min_y = d->min_t = DBL_MAX;
    d->side = 0.0;
    d->trajectories.resize(tracks.size());
    for (size_t n = 0; n < tracks.size(); ++n) {
        auto t = std::make_unique<Trajectory>();
        t->id = static_cast<int>(n);
        t->n_points = static_cast<int>(tracks[n].samples.size());
        d->trajectories[n] = std::move(t);
    }
    // The extent takes a value only when it is strictly beyond the current one, in input order.
    for (const Track& tr : tracks) {
        for (const Track::Sample& s : tr.samples) {
            if (s.t > d->max_t) d->max_t = s.t;
            if (s.t < d->min_t) d->min_t = s.t;
            if (s.x > d->max_x) d->max_x = s.x;
            if (s.x < d->min_x) d->min_x = s.x;
            if (s.y > d->max_y) d->max_y = s.y;
            if (s.y < d->min_y) d->min_y = s.y;
        }
    }
    return d;
}

CompactPreparation::CompactPreparation(db& d, const Tracks& tracks, Grid& g, double epsilon, bool interpolate)
    : d_(d), tracks_(tracks), g_(g), epsilon_(epsilon), interpolate_(interpolate), layout_(&g) {
    // As db::set_density: the rectangles at the samples are computed against a grid over the
    // database's own extent, which `g` is when it has that layout.
    if (!interpolate && !g.same_layout(d.min_x, d.min_y, d.max_x, d.max_y, d.side)) {
        own_layout_ = std::make_unique<Grid>(d.min_x, d.min_y, d.max_x, d.max_y, d.side);
        layout_ = own_layout_.get();
    }
}

void CompactPreparation::bound(size_t n, double epsilon, Trajectory& out) const {
    const Track& track = tracks_[n];
    out.id = static_cast<int>(n);
    out.n_points = static_cast<int>(track.samples.size());
    out.points.clear();
    out.points.reserve(track.samples.size());
    for (const Track::Sample& s : track.samples) {
        auto p = std::make_unique<point>(s.x, s.y);
        p->t = s.t;
        out.points.push_back(std::move(p));
    }
    out.bounds.clear();
    out.times.clear();
    if (interpolate_)
        interpolate_trajectory(&out, &g_, epsilon, 1);
    else
        bound_samples(&out, layout_, epsilon);
}

void CompactPreparation::count_densities() {
    // The rectangles of a block of trajectories are computed in parallel; their cells are then
    // counted one trajectory after the other, each distinct cell of a trajectory once, as the
    // traversal grid of the whole-database preparation counts them.
    const size_t N = tracks_.size();
    const size_t block = 64 * static_cast<size_t>(std::max(1, thread_count()));
    std::vector<char> marked(g_.cells.size(), 0);
    std::vector<uint32_t> listed;
    std::vector<Trajectory> part(std::min(block, N));
    for (size_t from = 0; from < N; from += block) {
        const size_t to = std::min(N, from + block);
        parallel_for(to - from, [&](size_t i) { bound(from + i, epsilon_, part[i]); });
        for (size_t i = 0; i < to - from; ++i) {
            listed.clear();
            for (const auto& b : part[i].bounds)
                for (int x = b->x_lo; x <= b->x_hi; ++x)
                    for (int y = b->y_lo; y <= b->y_hi; ++y) {
                        const Cell* c = g_.getCell(x, y);
                        if (!c) continue;
                        const size_t p = static_cast<size_t>(c - g_.cells.data());
                        if (marked[p]) continue;
                        marked[p] = 1;
                        listed.push_back(static_cast<uint32_t>(p));
                    }
            for (uint32_t p : listed) {
                g_.cells[p].count += 1;
                marked[p] = 0;
            }
        }
    }
}

namespace {

// The cells one trajectory takes in its slices, as positions in the grid: slice k's are
// cells[ends[k - 1] .. ends[k]).
struct TakenCells {
    std::vector<uint32_t> cells;
    std::vector<uint32_t> ends;
};

// A slice's list of cells, compared and hashed by its positions.
struct CellList {
    const uint32_t* p;
    uint32_t n;
    bool operator==(const CellList& o) const {
        return n == o.n && (n == 0 || std::memcmp(p, o.p, n * sizeof(uint32_t)) == 0);
    }
};

struct CellListHash {
    size_t operator()(const CellList& l) const {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ l.n;
        for (uint32_t i = 0; i < l.n; ++i) h = (h ^ l.p[i]) * 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

// The bitwise zero that leaves every rectangle as the reference's.
bool is_plus_zero(double v) { return v == 0.0 && !std::signbit(v); }

}  // namespace

void CompactPreparation::load_untras(int tau) {
    db& d = d_;
    const size_t N = tracks_.size();
    const size_t T = tau > 0 ? static_cast<size_t>(tau) : 0;
    if (T != 0 && N > (std::numeric_limits<uint32_t>::max() - 1) / T) throw std::bad_alloc();
    d.tau = tau;
    // The regions point into this grid, so the database keeps it as long as its trajectories.
    d.scratch_grids.push_back(std::make_unique<Grid>(d.min_x, d.min_y, d.max_x, d.max_y, d.side));
    Grid* scratch = d.scratch_grids.back().get();
    const Cell* first = scratch->cells.data();

    auto store = std::make_unique<SliceStore>();
    SliceStore& s = *store;
    s.tau = tau;
    s.rows = N;
    const double w = (d.max_t - d.min_t) / tau;
    for (size_t k = 0; k < T; ++k) s.starts.push_back(d.min_t + w * static_cast<int>(k));
    s.region_of.assign(N * T, 0);
    s.cells_total.assign(N, 0);

    // Every trajectory's slices from its working rectangles, and the cell counts of its reference
    // slices. When the rectangles are the same (epsilon 0), so are the slices, and the store keeps
    // no counts of its own for them.
    const bool same_reference = is_plus_zero(epsilon_);
    if (!same_reference) s.reference_cells.assign(N * T, 0);
    std::vector<TakenCells> taken(N);
    parallel_for(N, [&](size_t n) {
        Trajectory tr;
        bound(n, epsilon_, tr);
        TakenCells& t = taken[n];
        t.ends.reserve(T);
        int total = 0;
        visit_slices(tr, d.min_t, d.max_t, tau, scratch, &g_, [&](int, const std::vector<Cell*>& cells, int) {
            for (const Cell* c : cells) t.cells.push_back(static_cast<uint32_t>(c - first));
            t.ends.push_back(static_cast<uint32_t>(t.cells.size()));
            total += static_cast<int>(cells.size());
        });
        t.cells.shrink_to_fit();
        s.cells_total[n] = total;
        if (!same_reference) {
            int32_t* ref = s.reference_cells.data() + n * T;
            bound(n, 0.0, tr);
            visit_slices(tr, d.min_t, d.max_t, tau, scratch, &g_, [&](int k, const std::vector<Cell*>& cells, int) {
                ref[k] = static_cast<int32_t>(cells.size());
            });
        }
    });

    // The distinct cell lists of every slice, numbered in the order of their first trajectory;
    // region_of holds those numbers plus one (0 for a gap) until the regions are laid out.
    std::vector<std::vector<CellList>> distinct(T);
    parallel_for(T, [&](size_t k) {
        std::unordered_map<CellList, uint32_t, CellListHash> number;
        for (size_t n = 0; n < N; ++n) {
            const TakenCells& t = taken[n];
            const uint32_t from = k == 0 ? 0 : t.ends[k - 1];
            const CellList l{t.cells.data() + from, t.ends[k] - from};
            if (l.n == 0) continue;
            auto it = number.emplace(l, static_cast<uint32_t>(distinct[k].size()));
            if (it.second) distinct[k].push_back(l);
            s.region_of[n * T + k] = it.first->second + 1;
        }
    });
    std::vector<uint32_t> base(T + 1, 1);
    for (size_t k = 0; k < T; ++k) base[k + 1] = base[k] + static_cast<uint32_t>(distinct[k].size());
    s.regions.resize(base[T]);  // regions[0] stays the gap region: no cells, id -1
    parallel_for(T, [&](size_t k) {
        for (size_t j = 0; j < distinct[k].size(); ++j) {
            const CellList& l = distinct[k][j];
            region& r = s.regions[base[k] + j];
            r.cells.reserve(l.n);
            int density = 0;
            for (uint32_t i = 0; i < l.n; ++i) {
                r.cells.push_back(&scratch->cells[l.p[i]]);
                density += g_.cells[l.p[i]].count;
            }
            r.id = static_cast<int>(k) + 1;
            r.density = density;
            r.bound();
        }
        for (size_t n = 0; n < N; ++n) {
            uint32_t& i = s.region_of[n * T + k];
            if (i != 0) i += base[k] - 1;
        }
    });
    std::vector<std::vector<CellList>>().swap(distinct);
    std::vector<TakenCells>().swap(taken);

    d.untras.resize(N);
    parallel_for(N, [&](size_t n) {
        auto u = std::make_unique<UnTra>();
        u->id = static_cast<int>(n);
        u->num_cells = s.cells_total[n];
        u->regions.view(&s, n);
        u->times.view(&s, n, SliceValues::Kind::Start);
        u->Mem.view(&s, n, SliceValues::Kind::Mem);
        u->NonMem.view(&s, n, SliceValues::Kind::NonMem);
        u->Hes.view(&s, n, SliceValues::Kind::Hes);
        d.untras[n] = std::move(u);
    });
    d.slices = std::move(store);
}

}  // namespace untra
