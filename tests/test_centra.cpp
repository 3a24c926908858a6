// CenTra and init_local_CenTra on small hand-made grids: candidate selection against the dense
// cells, the ranking, the seed, the growth with its density ratio and spread test, and the
// independence of a call from earlier calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "db.h"
#include "db/centra.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"

using namespace untra;

namespace {

using Cells = std::vector<std::pair<int, int>>;

// One sample of a hand-made uncertain trajectory: its cells (none for a gap sample) and the
// density value its region carries.
struct Sample {
    Cells cells;
    int density = 0;
};

// Side 1 over 0..20 on both axes: cells -2..22. `main` carries the cell densities; the sample
// regions point to `scratch`, whose counts stay 0 as after loading.
struct CentraFixture {
    Grid main{0, 0, 20, 20, 1};
    Grid scratch{0, 0, 20, 20, 1};
    db data;
    std::vector<std::unique_ptr<UnTra>> owned;

    void dense(const Cells& cells, int count) {
        for (auto [x, y] : cells) main.getCell(x, y)->count = count;
    }

    UnTra* add(const std::vector<Sample>& samples) {
        auto u = std::make_unique<UnTra>();
        int k = 1;
        for (const Sample& s : samples) {
            auto r = std::make_unique<region>();
            for (auto [x, y] : s.cells) r->cells.push_back(scratch.getCell(x, y));
            r->id = s.cells.empty() ? -1 : k;
            r->density = s.density;
            r->bound();
            u->add_region(std::move(r));
            u->times.push_back(k);
            u->Mem.push_back(s.cells.empty() ? 0.0 : 0.5);
            u->NonMem.push_back(s.cells.empty() ? 1.0 : 0.3);
            u->Hes.push_back(s.cells.empty() ? 0.0 : 0.2);
            ++k;
        }
        owned.push_back(std::move(u));
        return owned.back().get();
    }

    std::unique_ptr<UnTra> centra(const std::vector<UnTra*>& list, int tau, float delta_sigma,
                                  int density_threshold, double diff_tol = 0.0, int dfunc = 1) {
        return CenTra(list, &data, &main, tau, delta_sigma, density_threshold, diff_tol,
                      static_cast<RegionDistance>(dfunc));
    }
};

Cells cells_of(const region* r) {
    Cells out;
    for (const Cell* c : r->cells) out.emplace_back(c->x_index, c->y_index);
    return out;
}

void expect_certain(const UnTra& u) {
    ASSERT_EQ(u.Mem.size(), u.regions.size());
    ASSERT_EQ(u.NonMem.size(), u.regions.size());
    ASSERT_EQ(u.Hes.size(), u.regions.size());
    for (size_t k = 0; k < u.regions.size(); ++k) {
        EXPECT_EQ(u.Mem[k], 1.0);
        EXPECT_EQ(u.NonMem[k], 0.0);
        EXPECT_EQ(u.Hes[k], 0.0);
    }
    EXPECT_TRUE(u.times.empty());
    EXPECT_EQ(u.id, 0);
}

// Threshold 3: the seed A has density 4 and one cell, the candidate B two cells. The ratio is
// (density of B + 4) / (1 + 2): 9 / 3 = 3 for density 5 (accepted, 3 >= 3), 7 / 3 = 2 for
// density 3 (rejected). A and B are at distance 1 from each other, so both sums are 1 and A,
// listed first, stays first.
TEST(CenTra, DensityRatioDecidesTheMerge) {
    struct Case {
        int density_b;
        bool merged;
    };
    for (Case c : {Case{5, true}, Case{3, false}}) {
        SCOPED_TRACE(c.density_b);
        CentraFixture f;
        f.dense({{5, 5}, {6, 5}, {7, 5}}, 3);
        UnTra* a = f.add({{{{5, 5}}, 4}});
        UnTra* b = f.add({{{{6, 5}, {7, 5}}, c.density_b}});
        auto result = f.centra({a, b}, 1, 0.5f, 3);
        ASSERT_EQ(result->regions.size(), 1u);
        const region* g = result->regions[0];
        if (c.merged) {
            EXPECT_EQ(cells_of(g), (Cells{{5, 5}, {6, 5}, {7, 5}}));
            EXPECT_EQ(g->merge_count, 2);
            EXPECT_EQ(b->regions[0]->merged, 1);
        } else {
            EXPECT_EQ(cells_of(g), (Cells{{5, 5}}));
            EXPECT_EQ(g->merge_count, 1);
            EXPECT_EQ(b->regions[0]->merged, 0);
        }
        // The sample cells count 0, so the grown region keeps the seed's density.
        EXPECT_EQ(g->density, 4);
        EXPECT_EQ(g->id, 1);
        EXPECT_EQ(a->regions[0]->merged, 1);
        expect_certain(*result);
        EXPECT_TRUE(f.data.centra_regions.empty());
    }
}

// With a threshold of 0 every cell is dense and the running best starts at -1, so even a ratio of
// 0 is accepted: (0 + 1) / (1 + 5) = 0 for a five-cell candidate of density 0.
TEST(CenTra, ThresholdZeroAcceptsEveryRatio) {
    CentraFixture f;
    UnTra* a = f.add({{{{5, 5}}, 1}});
    UnTra* b = f.add({{{{6, 5}, {7, 5}, {8, 5}, {9, 5}, {10, 5}}, 0}});
    auto result = f.centra({a, b}, 1, 0.5f, 0);
    ASSERT_EQ(result->regions.size(), 1u);
    EXPECT_EQ(cells_of(result->regions[0]), (Cells{{5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}, {10, 5}}));
    EXPECT_EQ(result->regions[0]->merge_count, 2);
    EXPECT_EQ(b->regions[0]->merged, 1);
}

// Growth on cells of negative indices: B shares cell (-5,-5) with the seed A, which is taken in
// once. Threshold 1, so the ratio (2 + 2) / (1 + 3) = 1 is accepted.
TEST(CenTra, MergesCellsOfNegativeIndicesOnce) {
    CentraFixture f;
    Grid main(-20, -20, 0, 0, 1);
    Grid scratch(-20, -20, 0, 0, 1);
    for (auto [x, y] : Cells{{-5, -5}, {-6, -5}, {-5, -6}}) main.getCell(x, y)->count = 1;
    auto make = [&](const Cells& cells, int density) {
        auto u = std::make_unique<UnTra>();
        auto r = std::make_unique<region>();
        for (auto [x, y] : cells) r->cells.push_back(scratch.getCell(x, y));
        r->id = 1;
        r->density = density;
        r->bound();
        u->add_region(std::move(r));
        f.owned.push_back(std::move(u));
        return f.owned.back().get();
    };
    UnTra* a = make({{-5, -5}}, 2);
    UnTra* b = make({{-6, -5}, {-5, -5}, {-5, -6}}, 2);
    auto result = CenTra({a, b}, &f.data, &main, 1, 0.5f, 1, 0.0, RegionDistance::ExtentDissimilarity);
    ASSERT_EQ(result->regions.size(), 1u);
    EXPECT_EQ(cells_of(result->regions[0]), (Cells{{-5, -5}, {-6, -5}, {-5, -6}}));
    EXPECT_EQ(result->regions[0]->merge_count, 2);
}

TEST(CenTra, EmptyListGivesNoSample) {
    CentraFixture f;
    f.dense({{5, 5}}, 3);
    auto result = f.centra({}, 4, 0.5f, 3);
    EXPECT_TRUE(result->regions.empty());
    expect_certain(*result);
    EXPECT_TRUE(f.data.centra_regions.empty());
}

// Only A's sample lies in dense cells: the result is a copy of it that nothing can grow, since the
// only candidate is the seed itself.
TEST(CenTra, SingleCandidateIsCopied) {
    CentraFixture f;
    f.dense({{5, 5}, {6, 5}}, 3);
    UnTra* a = f.add({{{{5, 5}, {6, 5}}, 7}});
    UnTra* other = f.add({{{{12, 12}}, 9}});
    auto result = f.centra({other, a}, 1, 0.5f, 3);
    ASSERT_EQ(result->regions.size(), 1u);
    const region* g = result->regions[0];
    EXPECT_NE(g, a->regions[0]);
    EXPECT_EQ(g->cells, a->regions[0]->cells);
    EXPECT_EQ(g->merge_count, 1);
    EXPECT_EQ(g->density, 7);
    EXPECT_EQ(g->distance, 0.0);  // its distance to itself
    EXPECT_EQ(a->regions[0]->merged, 1);
    EXPECT_EQ(other->regions[0]->merged, 0);
    expect_certain(*result);
}

// Three slices; in slice 2 one sample is a gap and the other lies outside the dense cells. The
// result holds the grown regions of slices 1 and 3 only, each keeping its slice number.
TEST(CenTra, SliceWithoutCandidatesLeavesNoSample) {
    CentraFixture f;
    f.dense({{5, 5}, {8, 8}}, 3);
    UnTra* a = f.add({{{{5, 5}}, 1}, {{}, 0}, {{{8, 8}}, 1}});
    UnTra* b = f.add({{{{5, 5}}, 1}, {{{15, 15}}, 1}, {{{8, 8}}, 1}});
    auto result = f.centra({a, b}, 3, 0.5f, 3);
    ASSERT_EQ(result->regions.size(), 2u);
    EXPECT_EQ(result->regions[0]->id, 1);
    EXPECT_EQ(cells_of(result->regions[0]), (Cells{{5, 5}}));
    EXPECT_EQ(result->regions[1]->id, 3);
    EXPECT_EQ(cells_of(result->regions[1]), (Cells{{8, 8}}));
    expect_certain(*result);
}

// Five one-cell candidates on row 5, threshold 3 (the running best starts at 2), side 1, dfunc 1:
//   P (5,5) density 4, Q (5,5) density 6, B (3,5) density 2, A (6,5) density 4, Z (0,5) density 0.
// Distance sums: P 0+0+2+1+5 = 8, Q 8, B 2+2+0+3+3 = 10, A 1+1+3+0+6 = 11, Z 19, so the order is
// P Q B A Z and P is the seed (density 4).
// Pass 1 (one region merged, no spread test): ratios Q 10/2 = 5, B 3, A 4, Z 2: Q is merged. Its
// cell is already in g and its distance to g is 0, so S = 8, Q(sq) = 0, n = 2 and
// v_old = 2 * ((2*0 - 64) / 2) = -64.
// Pass 2: B at distance 2 gives v_new = 3 * ((4*3 - 100) / 3) = -88, a spread of 24; A at distance 1
// gives v_new = 3 * ((1*3 - 81) / 3) = -78, a spread of 14.
//   delta_sigma 20: B fails and the scan stops there, so A (ratio 8/2 = 4) is never looked at.
//   delta_sigma 25: B passes (ratio 3), A passes with ratio 4 and is merged; Z (spread 30) stops the
//   scan. Pass 3 (n = 3, v_old = -64): B spread 20, ratio 6/3 = 2; Z spread 5, ratio 4/3 = 1;
//   nothing more is merged.
struct SpreadFixture : CentraFixture {
    UnTra *p, *q, *b, *a, *z;
    SpreadFixture() {
        dense({{5, 5}, {3, 5}, {6, 5}, {0, 5}}, 3);
        p = add({{{{5, 5}}, 4}});
        q = add({{{{5, 5}}, 6}});
        b = add({{{{3, 5}}, 2}});
        a = add({{{{6, 5}}, 4}});
        z = add({{{{0, 5}}, 0}});
    }
    std::vector<UnTra*> list() const { return {p, q, b, a, z}; }
};

TEST(CenTra, SpreadTestStopsTheScan) {
    {
        SpreadFixture f;
        auto result = f.centra(f.list(), 1, 20.0f, 3);
        ASSERT_EQ(result->regions.size(), 1u);
        const region* g = result->regions[0];
        EXPECT_EQ(cells_of(g), (Cells{{5, 5}}));
        EXPECT_EQ(g->merge_count, 2);
        EXPECT_EQ(g->distance, 8.0);
        EXPECT_EQ(g->distance_sq, 0.0);
        EXPECT_EQ(f.q->regions[0]->merged, 1);
        EXPECT_EQ(f.b->regions[0]->merged, 0);
        EXPECT_EQ(f.a->regions[0]->merged, 0);
    }
    {
        SpreadFixture f;
        auto result = f.centra(f.list(), 1, 25.0f, 3);
        ASSERT_EQ(result->regions.size(), 1u);
        const region* g = result->regions[0];
        EXPECT_EQ(cells_of(g), (Cells{{5, 5}, {6, 5}}));
        EXPECT_EQ(g->merge_count, 3);
        EXPECT_EQ(f.a->regions[0]->merged, 1);
        EXPECT_EQ(f.b->regions[0]->merged, 0);
        EXPECT_EQ(f.z->regions[0]->merged, 0);
        expect_certain(*result);
    }
}

// A second call over the same members, and a call after the samples' working values were
// scribbled over, grow the same centroid as the first call.
TEST(CenTra, RepeatedCallsGiveTheSameCentroid) {
    SpreadFixture f;
    auto first = f.centra(f.list(), 1, 25.0f, 3);
    auto second = f.centra(f.list(), 1, 25.0f, 3);
    for (UnTra* u : f.list()) {
        u->regions[0]->merged = 1;
        u->regions[0]->distance = 1000.0 * u->regions[0]->cells[0]->x_index;
    }
    auto third = f.centra(f.list(), 1, 25.0f, 3);
    for (const UnTra* r : {second.get(), third.get()}) {
        ASSERT_EQ(r->regions.size(), first->regions.size());
        for (size_t k = 0; k < r->regions.size(); ++k) {
            EXPECT_EQ(r->regions[k]->cells, first->regions[k]->cells);
            EXPECT_EQ(r->regions[k]->merge_count, first->regions[k]->merge_count);
            EXPECT_EQ(r->regions[k]->distance, first->regions[k]->distance);
            EXPECT_EQ(r->regions[k]->distance_sq, first->regions[k]->distance_sq);
            EXPECT_EQ(r->regions[k]->density, first->regions[k]->density);
        }
    }
    EXPECT_EQ(cells_of(third->regions[0]), (Cells{{5, 5}, {6, 5}}));
}

// Forty candidates that all hold cell (5,5) are pairwise at distance 0, so every sum is 0. With
// density 0 nothing grows and the result is the seed: the candidate selected first, whatever the
// list order.
TEST(CenTra, TiedCandidatesKeepTheirSelectionOrder) {
    CentraFixture f;
    f.dense({{5, 5}}, 3);
    std::vector<UnTra*> list;
    for (int i = 0; i < 40; ++i) list.push_back(f.add({{{{5, 5}, {6, i % 20}, {i % 7 + 2, 14}}, 0}}));
    std::vector<std::vector<UnTra*>> orders{list, std::vector<UnTra*>(list.rbegin(), list.rend())};
    std::vector<UnTra*> rotated = list;
    std::rotate(rotated.begin(), rotated.begin() + 17, rotated.end());
    orders.push_back(rotated);
    for (const auto& order : orders) {
        // diff_tol 0.3: one dense cell of three is enough.
        auto result = f.centra(order, 1, 0.5f, 3, 0.3);
        ASSERT_EQ(result->regions.size(), 1u);
        EXPECT_EQ(result->regions[0]->cells, order.front()->regions[0]->cells);
        EXPECT_EQ(result->regions[0]->merge_count, 1);
    }
}

// init_local_CenTra selects exactly the samples for which region::compare against the dense region
// holds, in list order, and gives each the sum of its distances to all selected samples. Sample
// cells come from a wider grid, so some lie outside the main grid; some samples are gaps and some
// name a cell twice.
TEST(InitLocalCenTra, SelectionMatchesRegionCompare) {
    std::mt19937 rng(20240611);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Grid main(0, 0, 20, 20, 1);
    Grid wide(-8, -8, 28, 28, 1);
    const double fractions[] = {0.0, 0.25, 0.5, 0.75, 0.999, 1.0};
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        for (Cell& c : main.cells) c.count = pick(0, 4);
        region dense;
        const int threshold = pick(1, 4);
        for (Cell& c : main.cells)
            if (c.count >= threshold) dense.cells.push_back(&c);
        const double fraction = fractions[pick(0, 5)];
        const int dfunc = pick(1, 2);

        std::vector<std::unique_ptr<UnTra>> owned;
        std::vector<UnTra*> list;
        for (int t = 0; t < 30; ++t) {
            auto u = std::make_unique<UnTra>();
            auto r = std::make_unique<region>();
            const int n = pick(0, 6);
            for (int k = 0; k < n; ++k) {
                if (k > 0 && pick(0, 5) == 0)
                    r->cells.push_back(r->cells.back());
                else
                    r->cells.push_back(wide.getCell(pick(-10, 30), pick(-10, 30)));
            }
            r->id = n == 0 ? -1 : 1;
            r->bound();
            r->merged = pick(0, 1);
            r->distance = pick(0, 50);
            u->add_region(std::move(r));
            list.push_back(u.get());
            owned.push_back(std::move(u));
        }
        std::vector<region*> want;
        for (UnTra* u : list)
            if (u->regions[0]->compare(&dense, fraction)) want.push_back(u->regions[0]);

        db data;
        init_local_CenTra(list, &data, &main, 0, &dense, fraction, static_cast<RegionDistance>(dfunc));
        ASSERT_EQ(data.centra_regions, want);
        for (region* a : want) {
            double sum = 0.0;
            for (region* b : want) sum += dfunc == 1 ? a->min_distance(b, 1.0) : a->mbr_distance(b, 1.0);
            EXPECT_DOUBLE_EQ(a->distance, sum);
            EXPECT_EQ(a->merged, 0);
        }
    }
}

}  // namespace
