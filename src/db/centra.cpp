// Centroid trajectories: CenTra grows one region per time slice from the dense cells of a list of
// uncertain trajectories; TX_CenTra folds such a centroid along time.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "db.h"
#include "db/centra.h"
#include "db/slice_store.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

namespace {

inline double kind_distance(const region& a, const region& b, double side, RegionDistance region_distance) {
    if (region_distance == RegionDistance::ExtentGap) return a.min_distance_extent(b, side);
    return a.mbr_distance_extent(b, side);
}

// The region distance of the centroid growth: -dfunc 3 grows centroids as -dfunc 1 does (its centre
// term is there to tell trajectories apart, not to stop the growth).
inline RegionDistance growth_distance(RegionDistance d) {
    return d == RegionDistance::CentredGap ? RegionDistance::ExtentGap : d;
}

// Whether `d` is one of the enumeration's distances; the candidates of any other get no distance sums.
inline bool known(RegionDistance d) {
    return d == RegionDistance::ExtentGap || d == RegionDistance::ExtentDissimilarity;
}

// Membership of index pairs in the dense region, looked up through the grid's layout. It answers
// as the dense region's `contains` would, without scanning the region.
class DenseSet {
public:
    DenseSet(Grid* grid, const region& dense) : grid_(grid), flags_(grid->cells.size(), 0) {
        for (const Cell* c : dense.cells) {
            long long p = position(c->x_index, c->y_index);
            if (p >= 0) flags_[static_cast<size_t>(p)] = 1;
        }
    }
    bool contains(const Cell* c) const {
        long long p = position(c->x_index, c->y_index);
        return p >= 0 && flags_[static_cast<size_t>(p)] != 0;
    }
    // region::compare against the dense region.
    bool compare(const region& r, double fraction) const {
        if (r.cells.empty()) return false;
        size_t k = 0;
        for (const Cell* c : r.cells)
            if (contains(c)) ++k;
        return static_cast<double>(k) > static_cast<double>(r.cells.size()) * fraction;
    }

private:
    long long position(int i, int j) const {
        if (i < grid_->first_x_index || i > grid_->max_x_index || j < grid_->first_y_index ||
            j > grid_->max_y_index)
            return -1;
        return static_cast<long long>(i - grid_->first_x_index) * grid_->rows + (j - grid_->first_y_index);
    }
    Grid* grid_;
    std::vector<char> flags_;
};

// Index pairs of a growing region, for the "not yet contained" test of a merge.
class PairSet {
public:
    explicit PairSet(const region& g) {
        for (const Cell* c : g.cells) pairs_.insert(key(c));
    }
    bool insert(const Cell* c) { return pairs_.insert(key(c)).second; }

private:
    // Both indices as 32-bit patterns, x in the high half (shifted unsigned: indices may be negative).
    static uint64_t key(const Cell* c) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(c->x_index)) << 32) | static_cast<uint32_t>(c->y_index);
    }
    std::unordered_set<uint64_t> pairs_;
};

// A candidate region of a slice with its working values: whether it is merged, and the sum of its
// distances to the slice's candidates. A region that belongs to its trajectory is one candidate
// however often it is listed, and its working values are written back to it when the slice is
// done; the regions of a compact store are shared by several trajectories, so there each listed
// trajectory is a candidate of its own and the region is only read.
struct Candidate {
    region* r = nullptr;
    double distance = 0.0;
    int merged = 0;
    bool own = false;
};

bool candidate_distance_less_than(const Candidate* a, const Candidate* b) { return a->distance < b->distance; }

// The candidates of one slice: `pool` holds each once, `sel` lists them in the order of the list.
struct Candidates {
    std::vector<Candidate> pool;
    std::vector<Candidate*> sel;
    bool repeated = false;  // a candidate is listed more than once

    void write_back() const {
        for (const Candidate& c : pool)
            if (c.own) {
                c.r->merged = c.merged;
                c.r->distance = c.distance;
            }
    }
};

// Gives each candidate the sum of its distances to all of them, itself included.
// Both region distances depend on the extents alone, and candidates often share an extent: the
// distance sum of a candidate is the sum, in candidate order, of its distances to the candidates'
// extents, so it is computed once for every distinct extent. A candidate listed twice adds its
// second sum on top of its first, and is summed one candidate at a time.
void distance_sums(std::vector<Candidate*>& sel, bool repeated, RegionDistance region_distance, double side) {
    if (repeated) {
        for (Candidate* a : sel) {
            double sum = a->distance;
            for (const Candidate* b : sel) sum += kind_distance(*a->r, *b->r, side, region_distance);
            a->distance = sum;
        }
        return;
    }
    struct Key {
        int min_x, max_x, min_y, max_y;
        bool operator==(const Key& o) const {
            return min_x == o.min_x && max_x == o.max_x && min_y == o.min_y && max_y == o.max_y;
        }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            uint64_t h = static_cast<uint32_t>(k.min_x);
            h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.max_x);
            h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.min_y);
            h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.max_y);
            return static_cast<size_t>(h ^ (h >> 29));
        }
    };
    std::unordered_map<Key, int, KeyHash> ids;
    std::vector<Extent> extents;
    std::vector<int> extent_of(sel.size());
    for (size_t i = 0; i < sel.size(); ++i) {
        const region& r = *sel[i]->r;
        auto it = ids.emplace(Key{r.min_x, r.max_x, r.min_y, r.max_y}, static_cast<int>(extents.size()));
        if (it.second) extents.emplace_back(r, side);
        extent_of[i] = it.first->second;
    }
    const size_t D = extents.size();
    std::vector<double> row(D), sum_of(D);
    for (size_t e = 0; e < D; ++e) {
        for (size_t f = 0; f < D; ++f)
            row[f] = region_distance == RegionDistance::ExtentGap ? min_distance_of(extents[e], extents[f], side)
                                : mbr_distance_of(extents[e], extents[f], side);
        double sum = 0.0;
        for (size_t i = 0; i < sel.size(); ++i) sum += row[static_cast<size_t>(extent_of[i])];
        sum_of[e] = sum;
    }
    for (size_t i = 0; i < sel.size(); ++i) sel[i]->distance = sum_of[static_cast<size_t>(extent_of[i])];
}

// Selects slice k's candidates of the list and gives each the sum of its distances to all of them,
// itself included. The working values of the candidates start from 0, so that a call depends on
// its inputs alone. `distinct` tells that the list holds no trajectory twice: then only regions
// that trajectories own can be listed twice, and the candidates are numbered without a table of
// all of them.
void select_candidates(const std::vector<UnTra*>& list, const DenseSet& dense, int k, double diff_tol,
                       RegionDistance region_distance, double side, bool distinct, Candidates& out) {
    out.pool.clear();
    out.sel.clear();
    out.repeated = false;
    if (distinct) {
        std::vector<const region*> owned;
        out.pool.reserve(list.size());
        for (UnTra* u : list) {
            region* r = u->regions[static_cast<size_t>(k)];
            if (!dense.compare(*r, diff_tol)) continue;
            Candidate c;
            c.r = r;
            c.own = !u->regions.shared();
            if (c.own) owned.push_back(r);
            out.pool.push_back(c);
        }
        std::sort(owned.begin(), owned.end(), std::less<const region*>());
        distinct = std::adjacent_find(owned.begin(), owned.end()) == owned.end();
        if (distinct) {
            out.sel.resize(out.pool.size());
            for (size_t i = 0; i < out.pool.size(); ++i) out.sel[i] = &out.pool[i];
        } else {
            out.pool.clear();
        }
    }
    if (!distinct) {
        struct Listed {
            const void* key;  // the region, or the trajectory of a shared region
            region* r;
            uint32_t at;      // position in the list of candidates
            bool own;
        };
        std::vector<Listed> listed;
        for (UnTra* u : list) {
            region* r = u->regions[static_cast<size_t>(k)];
            if (!dense.compare(*r, diff_tol)) continue;
            const bool own = !u->regions.shared();
            listed.push_back({own ? static_cast<const void*>(r) : static_cast<const void*>(u), r,
                              static_cast<uint32_t>(listed.size()), own});
        }
        // One candidate per key, numbered in the order of first listing.
        std::vector<Listed> by_key(listed);
        std::sort(by_key.begin(), by_key.end(), [](const Listed& a, const Listed& b) {
            if (a.key != b.key) return std::less<const void*>()(a.key, b.key);
            return a.at < b.at;
        });
        std::vector<uint32_t> candidate_of(listed.size());
        std::vector<uint32_t> first_at;  // per candidate, in key order
        for (size_t i = 0; i < by_key.size(); ++i) {
            if (i > 0 && by_key[i].key == by_key[i - 1].key) {
                out.repeated = true;
            } else {
                first_at.push_back(by_key[i].at);
            }
            candidate_of[by_key[i].at] = static_cast<uint32_t>(first_at.size() - 1);
        }
        out.pool.assign(first_at.size(), Candidate());
        for (size_t c = 0; c < first_at.size(); ++c) {
            const Listed& l = listed[first_at[c]];
            out.pool[c].r = l.r;
            out.pool[c].own = l.own;
        }
        out.sel.resize(listed.size());
        for (size_t i = 0; i < listed.size(); ++i) out.sel[i] = &out.pool[candidate_of[i]];
    }
    if (known(region_distance)) distance_sums(out.sel, out.repeated, region_distance, side);
}

// Grows the centroid region of one slice from its sorted candidates; null when there is none.
std::unique_ptr<region> grow(std::vector<Candidate*>& cand, float delta_sigma, int density_threshold,
                             RegionDistance region_distance, double side) {
    if (cand.empty()) return nullptr;
    auto g = std::make_unique<region>(*cand[0]->r);
    g->merged = cand[0]->merged;
    g->distance = cand[0]->distance;
    g->merge_count = 1;
    cand[0]->merged = 1;
    g->bound();
    PairSet in_g(*g);
    int dens = g->density;
    while (dens > 0) {
        int best = -1;
        long long best_ratio = static_cast<long long>(density_threshold) - 1;
        for (size_t t = 0; t < cand.size(); ++t) {
            const Candidate* c = cand[t];
            if (c->merged == 1) continue;
            const region* q = c->r;
            if (g->merge_count > 1) {
                const int n = g->merge_count;
                const double S = g->distance;
                const double Q = g->distance_sq;
                const float v_old = static_cast<float>(n * ((n * Q - S * S) / n));
                const double d = kind_distance(*g, *q, side, region_distance);
                const float v_new =
                    static_cast<float>((n + 1) * (((d * d + Q) * (n + 1) - (S + d) * (S + d)) / (n + 1)));
                if (std::fabs(v_old - v_new) > delta_sigma) break;
            }
            // Unsigned division, as the ratio of a density total to a cell count; compared signed.
            const uint64_t num = static_cast<uint64_t>(static_cast<int64_t>(q->density + dens));
            const uint64_t den = g->cells.size() + q->cells.size();
            const long long r = static_cast<long long>(num / den);
            if (r > best_ratio) {
                best = static_cast<int>(t);
                best_ratio = r;
            }
        }
        if (best == -1) break;
        Candidate* c = cand[static_cast<size_t>(best)];
        const region* q = c->r;
        for (Cell* cell : q->cells)
            if (in_g.insert(cell)) g->cells.push_back(cell);
        g->checkDensity();
        dens = g->density;
        c->merged = 1;
        g->merge_count += 1;
        g->bound();
        const double d = kind_distance(*g, *q, side, region_distance);
        g->distance += d;
        g->distance_sq += d * d;
    }
    return g;
}

// Grows the centroid region of one slice from its candidates with their distance sums: the
// candidates in the order of their sums (the earlier listed first among equal sums), then grow.
std::unique_ptr<region> grow_sorted(std::vector<Candidate*>& sel, float delta_sigma, int density_threshold,
                                    RegionDistance region_distance, double side) {
    std::stable_sort(sel.begin(), sel.end(), candidate_distance_less_than);
    return grow(sel, delta_sigma, density_threshold, region_distance, side);
}

region dense_region(Grid* grid, int density_threshold) {
    region dense;
    for (Cell& c : grid->cells)
        if (c.count >= density_threshold) dense.cells.push_back(&c);
    return dense;
}

}  // namespace

void init_local_CenTra(std::vector<UnTra*> list, db* data, Grid* grid, int k, region* dense, double diff_tol,
                       RegionDistance region_distance) {
    region_distance = growth_distance(region_distance);
    DenseSet set(grid, *dense);
    Candidates c;
    select_candidates(list, set, k, diff_tol, region_distance, grid->side, false, c);
    c.write_back();
    for (const Candidate* a : c.sel) data->centra_regions.push_back(a->r);
}

void add_centroid_region(UnTra& c, std::unique_ptr<region> r) {
    c.add_region(std::move(r));
    c.Mem.push_back(1.0);
    c.NonMem.push_back(0.0);
    c.Hes.push_back(0.0);
}

std::vector<char> dense_enough(const std::vector<region>& regions, Grid* grid, int density_threshold,
                               double diff_tol) {
    const region dense = dense_region(grid, density_threshold);
    const DenseSet set(grid, dense);
    std::vector<char> out(regions.size());
    parallel_for(regions.size(), [&](size_t i) { out[i] = set.compare(regions[i], diff_tol) ? 1 : 0; });
    return out;
}

std::unique_ptr<region> grow_slice(const std::vector<region*>& candidates, float delta_sigma, int density_threshold,
                                   RegionDistance region_distance, double side) {
    region_distance = growth_distance(region_distance);
    Candidates c;
    c.pool.resize(candidates.size());
    c.sel.resize(candidates.size());
    for (size_t i = 0; i < candidates.size(); ++i) {
        c.pool[i].r = candidates[i];
        c.sel[i] = &c.pool[i];
    }
    if (known(region_distance)) distance_sums(c.sel, false, region_distance, side);
    return grow_sorted(c.sel, delta_sigma, density_threshold, region_distance, side);
}

std::vector<std::unique_ptr<UnTra>> CenTra_lists(const std::vector<std::vector<UnTra*>>& lists, db* data,
                                                 Grid* grid, int tau, float delta_sigma, int density_threshold,
                                                 double diff_tol, RegionDistance region_distance) {
    region_distance = growth_distance(region_distance);
    std::vector<std::unique_ptr<UnTra>> results;
    for (size_t l = 0; l < lists.size(); ++l) results.push_back(std::make_unique<UnTra>());
    data->centra_regions.clear();
    if (tau <= 0 || lists.empty()) return results;
    const region dense = dense_region(grid, density_threshold);
    const DenseSet set(grid, dense);
    const double side = grid->side;

    // Every slice has its own region objects in every listed trajectory; lists without a common
    // trajectory share no region either. Such (list, slice) pairs are grown independently and
    // collected in order; lists that share a trajectory are grown one after the other.
    bool disjoint = true;
    std::vector<char> distinct(lists.size(), 1);  // the list holds no trajectory twice
    {
        std::unordered_map<const UnTra*, size_t> seen;  // the list a trajectory is first in
        for (size_t l = 0; l < lists.size(); ++l)
            for (const UnTra* u : lists[l]) {
                auto it = seen.emplace(u, l);
                if (it.second) continue;
                disjoint = false;
                if (it.first->second == l) distinct[l] = 0;
            }
    }
    const size_t T = static_cast<size_t>(tau);
    std::vector<std::unique_ptr<region>> grown(lists.size() * T);
    auto slice = [&](size_t task) {
        const std::vector<UnTra*>& list = lists[task / T];
        Candidates c;
        select_candidates(list, set, static_cast<int>(task % T), diff_tol, region_distance, side,
                          distinct[task / T] != 0, c);
        grown[task] = grow_sorted(c.sel, delta_sigma, density_threshold, region_distance, side);
        c.write_back();
    };
    if (disjoint) {
        parallel_for(grown.size(), slice);
    } else {
        for (size_t l = 0; l < lists.size(); ++l)
            parallel_for(T, [&](size_t k) { slice(l * T + k); });
    }
    for (size_t task = 0; task < grown.size(); ++task) {
        if (grown[task]) add_centroid_region(*results[task / T], std::move(grown[task]));
    }
    return results;
}

std::unique_ptr<UnTra> CenTra(std::vector<UnTra*> list, db* data, Grid* grid, int tau, float delta_sigma,
                              int density_threshold, double diff_tol, RegionDistance region_distance) {
    auto results = CenTra_lists({list}, data, grid, tau, delta_sigma, density_threshold, diff_tol, region_distance);
    return std::move(results.front());
}

namespace {

float spread(const region& r) {
    const int n = r.merge_count;
    const double S = r.distance;
    const double Q = r.distance_sq;
    const double quotient = (n * Q - S * S) / n;
    return static_cast<float>(n * quotient);
}

}  // namespace

std::unique_ptr<UnTra> TX_CenTra(UnTra* c, Grid*, int tau, int density_threshold, float tx_delta_sigma) {
    auto result = std::make_unique<UnTra>();
    // A centroid with fewer samples than slices is walked over the samples it has.
    const int T = std::min<int>(tau, static_cast<int>(c->regions.size()));
    if (T <= 0) return result;
    std::vector<int> done(static_cast<size_t>(T), 0);
    int i = 0;
    while (!done[static_cast<size_t>(T - 1)]) {
        const region* s = c->regions[static_cast<size_t>(i)];
        const float v_seed = spread(*s);
        auto g = std::make_unique<region>(*s);
        done[static_cast<size_t>(i)] = 1;
        ++i;
        PairSet in_g(*g);
        int dens = g->density;
        while (dens > 0) {
            int best = -1;
            long long best_ratio = static_cast<long long>(density_threshold) - 1;
            if (i < T - 1) {
                for (int t = i; t <= T - 1; ++t) {
                    const region* q = c->regions[static_cast<size_t>(t)];
                    if (std::fabs(v_seed - spread(*q)) > tx_delta_sigma) break;
                    const uint64_t num = static_cast<uint64_t>(static_cast<int64_t>(q->density + dens));
                    const uint64_t den = g->cells.size() + q->cells.size();
                    const long long r = static_cast<long long>(num / den);
                    if (r >= best_ratio) {
                        best = t;
                        best_ratio = r;
                    }
                }
            }
            if (best == -1) break;
            for (Cell* cell : c->regions[static_cast<size_t>(best)]->cells)
                if (in_g.insert(cell)) g->cells.push_back(cell);
            g->checkDensity();
            dens = g->density;
            for (int p = i; p <= best; ++p) done[static_cast<size_t>(p)] = 1;
            i = best + 1;
        }
        g->bound();
        add_centroid_region(*result, std::move(g));
    }
    return result;
}

}  // namespace untra
