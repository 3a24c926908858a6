// The preparation of a clustering run one trajectory at a time: densities from the working
// rectangles, then every trajectory's slices and its reference cell counts, then the distinct
// regions of every slice, stored once.
#include "run/compact_preparation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "db.h"
#include "db/slice_store.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

std::unique_ptr<db> db_outline(const Tracks& tracks, size_t first) {
    auto d = std::make_unique<db>();
    d->max_x = d->max_y = d->max_t = -DBL_MAX;
    d->min_x = d->min_y = d->min_t = DBL_MAX;
    d->side = 0.0;
    d->trajectories.resize(tracks.size());
    for (size_t n = 0; n < tracks.size(); ++n) {
        auto t = std::make_unique<Trajectory>();
        t->id = static_cast<int>(first + n);
        t->n_points = static_cast<int>(tracks[n].samples.size());
        d->trajectories[n] = std::move(t);
    }
    take_extent(*d, tracks);
    return d;
}

CompactPreparation::CompactPreparation(db& d, const Tracks& tracks, Grid& g, double epsilon, bool interpolate,
                                       size_t first)
    : d_(d), tracks_(tracks), g_(g), epsilon_(epsilon), interpolate_(interpolate), first_(first), layout_(&g) {
    // As db::set_density: the rectangles at the samples are computed against a grid over the
    // database's own extent, which `g` is when it has that layout.
    if (!interpolate && !g.same_layout(d.min_x, d.min_y, d.max_x, d.max_y, d.side)) {
        own_layout_ = std::make_unique<Grid>(d.min_x, d.min_y, d.max_x, d.max_y, d.side);
        layout_ = own_layout_.get();
    }
}

void CompactPreparation::bound(size_t n, double epsilon, Trajectory& out) const {
    const Track& track = tracks_[n];
    out.id = static_cast<int>(first_ + n);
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

void CompactPreparation::set_own_epsilon(std::vector<double> own) { own_epsilon_ = std::move(own); }

namespace {

// The distinct cells (positions in g) that the rectangles of a trajectory cover, ascending. The
// list is made unique whenever it has doubled, so that it stays within twice the distinct cells
// and one rectangle.
void covered_cells(const Trajectory& tr, Grid& g, std::vector<uint32_t>& out) {
    out.clear();
    size_t unique = 0;
    auto make_unique = [&] {
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        unique = out.size();
    };
    for (const auto& b : tr.bounds) {
        for (int x = b->x_lo; x <= b->x_hi; ++x)
            for (int y = b->y_lo; y <= b->y_hi; ++y) {
                const Cell* c = g.getCell(x, y);
                if (c) out.push_back(static_cast<uint32_t>(c - g.cells.data()));
            }
        if (out.size() > 2 * unique + 4096) make_unique();
    }
    make_unique();
}

// The number of trajectories handled at once by the block-wise passes: enough to keep every
// thread busy, few enough that their scratch lists stay small.
size_t block_size() { return 64 * static_cast<size_t>(std::max(1, thread_count())); }

}  // namespace

void CompactPreparation::count_densities() {
    // Every trajectory adds 1 to each distinct cell its rectangles cover, as the traversal grid of
    // the whole-database preparation counts them. The cells of a block of trajectories are listed
    // in parallel and counted in order.
    const size_t N = tracks_.size();
    const size_t block = block_size();
    std::vector<std::vector<uint32_t>> covered(std::min(block, N));
    for (size_t from = 0; from < N; from += block) {
        const size_t to = std::min(N, from + block);
        parallel_for(to - from, [&](size_t i) {
            Trajectory tr;
            bound(from + i, working_epsilon(from + i), tr);
            covered_cells(tr, g_, covered[i]);
        });
        for (size_t i = 0; i < to - from; ++i)
            for (uint32_t p : covered[i]) g_.cells[p].count += 1;
    }
}

namespace {

// The cells one trajectory takes in its slices, as positions in the grid: slice k's are
// cells[ends[k - 1] .. ends[k]).
struct TakenCells {
    std::vector<uint32_t> cells;
    std::vector<uint32_t> ends;

    const uint32_t* slice(size_t k, uint32_t& n) const {
        const uint32_t from = k == 0 ? 0 : ends[k - 1];
        n = ends[k] - from;
        return cells.data() + from;
    }
};

// The distinct cell lists of one slice, numbered from 0 in the order they are first added: their
// cells one after the other, and an open-addressing table of their numbers by content.
class SliceLists {
public:
    // The number of the list p[0 .. n), added if it is new.
    uint32_t add(const uint32_t* p, uint32_t n) {
        if ((count() + 1) * 2 > table_.size()) grow();
        const uint64_t h = hash(p, n);
        size_t at = static_cast<size_t>(h) & (table_.size() - 1);
        while (table_[at] != 0) {
            const uint32_t id = table_[at] - 1;
            if (hashes_[id] == h && same(id, p, n)) return id;
            at = (at + 1) & (table_.size() - 1);
        }
        const uint32_t id = count();
        table_[at] = id + 1;
        cells_.insert(cells_.end(), p, p + n);
        starts_.push_back(static_cast<uint32_t>(cells_.size()));
        hashes_.push_back(h);
        return id;
    }
    uint32_t count() const { return static_cast<uint32_t>(starts_.size() - 1); }
    const uint32_t* list(uint32_t id, uint32_t& n) const {
        n = starts_[id + 1] - starts_[id];
        return cells_.data() + starts_[id];
    }

private:
    static uint64_t hash(const uint32_t* p, uint32_t n) {
        uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
        for (uint32_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0xBF58476D1CE4E5B9ull;
        return h ^ (h >> 31);
    }
    bool same(uint32_t id, const uint32_t* p, uint32_t n) const {
        uint32_t m;
        const uint32_t* q = list(id, m);
        return m == n && std::equal(p, p + n, q);
    }
    void grow() {
        std::vector<uint32_t> bigger(table_.empty() ? 64 : table_.size() * 2, 0);
        for (uint32_t id = 0; id < count(); ++id) {
            size_t at = static_cast<size_t>(hashes_[id]) & (bigger.size() - 1);
            while (bigger[at] != 0) at = (at + 1) & (bigger.size() - 1);
            bigger[at] = id + 1;
        }
        table_.swap(bigger);
    }

    std::vector<uint32_t> cells_;
    std::vector<uint32_t> starts_{0};
    std::vector<uint64_t> hashes_;
    std::vector<uint32_t> table_;
};

// The bitwise zero that leaves every rectangle as the reference's.
bool is_plus_zero(double v) { return v == 0.0 && !std::signbit(v); }

}  // namespace

void CompactPreparation::load_untras(int tau) {
    db& d = d_;
    const size_t N = tracks_.size();
    const size_t T = tau > 0 ? static_cast<size_t>(tau) : 0;
    // Regions are counted in 32 bits.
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
    s.number16.assign(N * T, 0);
    s.cells_total.assign(N, 0);

    // The slices of a block of trajectories are taken in parallel from their working rectangles,
    // with the cell counts of their reference slices. When the rectangles are the same (epsilon 0),
    // so are the slices, and the store keeps no counts of its own for them. The lists of the block
    // are then numbered slice by slice, in trajectory order, from 1 (0 for a gap); the numbers
    // take 32 bits from the block on that could number a slice's 65536th list.
    const bool same_reference = is_plus_zero(epsilon_) && own_epsilon_.empty();
    if (!same_reference) s.reference_cells.assign(N * T, 0);
    std::vector<SliceLists> lists(T);
    const size_t block = block_size();
    std::vector<TakenCells> taken(std::min(block, N));
    for (size_t from = 0; from < N; from += block) {
        const size_t to = std::min(N, from + block);
        parallel_for(to - from, [&](size_t i) {
            const size_t n = from + i;
            Trajectory tr;
            bound(n, working_epsilon(n), tr);
            TakenCells& t = taken[i];
            t.cells.clear();
            t.ends.clear();
            t.ends.reserve(T);
            int total = 0;
            visit_slices(tr, d.min_t, d.max_t, tau, scratch, &g_, [&](int, const std::vector<Cell*>& cells, int) {
                for (const Cell* c : cells) t.cells.push_back(static_cast<uint32_t>(c - first));
                t.ends.push_back(static_cast<uint32_t>(t.cells.size()));
                total += static_cast<int>(cells.size());
            });
            s.cells_total[n] = total;
            if (!same_reference) {
                int32_t* ref = s.reference_cells.data() + n * T;
                bound(n, 0.0, tr);
                visit_slices(tr, d.min_t, d.max_t, tau, scratch, &g_, [&](int k, const std::vector<Cell*>& cells, int) {
                    ref[k] = static_cast<int32_t>(cells.size());
                });
            }
        });
        if (s.number32.empty()) {
            uint32_t most = 0;
            for (const SliceLists& l : lists) most = std::max(most, l.count());
            if (most + (to - from) >= 65536) {
                s.number32.assign(s.number16.begin(), s.number16.end());
                std::vector<uint16_t>().swap(s.number16);
            }
        }
        parallel_for(T, [&](size_t k) {
            for (size_t n = from; n < to; ++n) {
                uint32_t m;
                const uint32_t* p = taken[n - from].slice(k, m);
                if (m == 0) continue;
                const uint32_t number = lists[k].add(p, m) + 1;
                if (s.number32.empty())
                    s.number16[n * T + k] = static_cast<uint16_t>(number);
                else
                    s.number32[n * T + k] = number;
            }
        });
    }
    std::vector<TakenCells>().swap(taken);

    // The regions of every slice, after the gap region: their cells, slice number, density total
    // and extent.
    s.first.assign(T + 1, 1);
    for (size_t k = 0; k < T; ++k) s.first[k + 1] = s.first[k] + lists[k].count();
    s.regions.resize(s.first[T]);  // regions[0] stays the gap region: no cells, id -1
    parallel_for(T, [&](size_t k) {
        for (uint32_t j = 0; j < lists[k].count(); ++j) {
            uint32_t m;
            const uint32_t* p = lists[k].list(j, m);
            region& r = s.regions[s.first[k] + j];
            r.cells.reserve(m);
            int density = 0;
            for (uint32_t i = 0; i < m; ++i) {
                r.cells.push_back(&scratch->cells[p[i]]);
                density += g_.cells[p[i]].count;
            }
            r.id = static_cast<int>(k) + 1;
            r.density = density;
            r.bound();
        }
        lists[k] = SliceLists();
    });
    std::vector<SliceLists>().swap(lists);

    d.untras.resize(N);
    parallel_for(N, [&](size_t n) {
        auto u = std::make_unique<UnTra>();
        u->id = static_cast<int>(first_ + n);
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
