// The clustering run on small hand-made data sets: the generator behind MyRand, the initial
// centroids, the membership update and its change, and the run's own outputs.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "db.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "files/sink.h"
#include "grid.h"
#include "main.h"
#include "output/report.h"
#include "output/result_files.h"
#include "regions.h"
#include "similarity3cpp.h"
#include "test_util.h"
#include "TRIFCM.h"
#include "Triple.h"

using namespace untra;
using testutil::TempDir;

namespace {

// ---- the generator and MyRand ----------------------------------------------------------------

// state = state * 214013 + 2531011 (mod 2^32), draw = (state >> 16) & 0x7FFF.
// State 1: 1 * 214013 + 2531011 = 2745024, >> 16 = 41.
//   2745024 * 214013 + 2531011 = 587473352323 = 136 * 2^32 + 3357800067; 3357800067 >> 16 = 51235,
//   and the mask keeps 51235 - 32768 = 18467.
//   Further draws 6334, 26500.
// State 0: 2531011 >> 16 = 38; then 2531011 * 214013 + 2531011 = 505908858 (mod 2^32), >> 16 = 7719.
TEST(Generator, StepsFromItsState) {
    Random one(1);
    EXPECT_EQ(one.next(), 41);
    EXPECT_EQ(one.next(), 18467);
    EXPECT_EQ(one.next(), 6334);
    EXPECT_EQ(one.next(), 26500);
    Random zero(0);
    EXPECT_EQ(zero.next(), 38);
    EXPECT_EQ(zero.next(), 7719);
}

// splitmix64's finaliser written out from its definition, in 64-bit unsigned arithmetic.
uint32_t splitmix_low32(uint32_t v) {
    unsigned long long z = v;
    z += 0x9E3779B97F4A7C15ULL;
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ULL;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBULL;
    z ^= z >> 31;
    return static_cast<uint32_t>(z & 0xFFFFFFFFULL);
}

TEST(Generator, SeedValueSpreadBeforeTheFirstDraw) {
    // Seed 0 maps to splitmix64(0) = 0xE220A8397B1DCDAF, whose low half is 0x7B1DCDAF.
    EXPECT_EQ(spread_seed(0), 0x7B1DCDAFu);
    for (uint32_t v : {0u, 1u, 2u, 1000u, 1001u, 4294967295u}) {
        EXPECT_EQ(spread_seed(v), splitmix_low32(v)) << v;
        Random r = Random::seeded(v);
        EXPECT_EQ(r.state, splitmix_low32(v));
    }
    // Nearby seeds give unrelated first draws.
    std::set<int> first;
    for (uint32_t v = 0; v < 8; ++v) first.insert(Random::seeded(v).next());
    EXPECT_GE(first.size(), 7u);
}

// MyRand(n): q = 2^30 / n, L = q * n; r = d1 * 32768 + d2 is redrawn while r >= L; result r / q.
TEST(MyRand, DrawsFromTwoStepsAndRejectsAboveTheLimit) {
    // State 7000: 7000 * 214013 + 2531011 = 1500622011, >> 16 = 22897; the next draw is 11236.
    // n = 3: q = 357913941; r = 22897 * 32768 + 11236 = 750300132 < L; 750300132 / q = 2.
    Random a(7000);
    EXPECT_EQ(MyRand(a, 3), 2);

    // State 8000: draws 26163, 11738, 594, 29715, ... (8000 * 214013 + 2531011 = 1714635011, >> 16 =
    // 26163). n = 2^29 + 1 = 536870913: q = 1 and L = n. The first pair gives
    // 26163 * 32768 + 11738 = 857320922 >= L and is rejected; the second gives
    // 594 * 32768 + 29715 = 19493907.
    Random b(8000);
    EXPECT_EQ(MyRand(b, 536870913), 19493907);
    // Four draws were taken: the next one is the fifth of the sequence.
    Random c(8000);
    for (int k = 0; k < 4; ++k) c.next();
    EXPECT_EQ(b.next(), c.next());
}

TEST(MyRand, StaysInRange) {
    Random rng = Random::seeded(12345);
    for (int n : {1, 2, 3, 10, 1000, 536870913, 1073741822}) {
        SCOPED_TRACE(n);
        std::set<int> seen;
        for (int k = 0; k < 3000; ++k) {
            const int v = MyRand(rng, n);
            ASSERT_GE(v, 0);
            ASSERT_LT(v, n);
            seen.insert(v);
        }
        if (n <= 10) {
            EXPECT_EQ(static_cast<int>(seen.size()), n);
        }
    }
}

// ---- hand-made data sets ---------------------------------------------------------------------

// Uncertain trajectories of one-cell samples on a grid of side 1 over 0..20 (cells -2..22). With
// dfunc 1 and gfunc 1 the distance of two trajectories is the sum over the slices of the index gaps
// of their cells. Each trajectory has one point, so that the cluster files can be written.
struct FcmFixture {
    Grid grid{0, 0, 20, 20, 1};
    db data;
    std::unique_ptr<region> gap;
    TempDir dir;
    std::string out;

    FcmFixture() {
        gap = std::make_unique<region>(std::vector<Cell*>{grid.getCell(-2, -2)});
        gap->bound();
        grid.max_cell_distance = 100.0;
    }

    // One trajectory with one sample per listed cell; its uncertain trajectory's own id is 100 +
    // its position, so that it differs from the position.
    void add(const std::vector<std::pair<int, int>>& cells) {
        const int pos = static_cast<int>(data.trajectories.size());
        auto t = std::make_unique<Trajectory>();
        t->id = pos;
        auto p = std::make_unique<point>(cells[0].first + 0.5, cells[0].second + 0.25);
        p->t = 10.0 * pos;
        t->points.push_back(std::move(p));
        t->n_points = 1;
        data.trajectories.push_back(std::move(t));

        auto u = std::make_unique<UnTra>();
        u->id = 100 + pos;
        int k = 1;
        for (auto [x, y] : cells) {
            auto r = std::make_unique<region>(std::vector<Cell*>{grid.getCell(x, y)});
            r->id = k;
            r->bound();
            u->add_region(std::move(r));
            u->times.push_back(100.0 * k + pos);
            u->Mem.push_back(0.1 * k);
            u->NonMem.push_back(0.5);
            u->Hes.push_back(0.5 - 0.1 * k);
            ++k;
        }
        data.tau = static_cast<int>(cells.size());
        data.untras.push_back(std::move(u));
    }

    // Runs the clustering and writes its files with the result prefix <dir>/fx and its report lines
    // to `out`, as the program's writers do.
    std::unique_ptr<TRIFCM> run(int cl, int gfunc, int init) {
        FcmSettings s;
        s.data = &data;
        s.grid = &grid;
        s.gap = gap.get();
        s.density_threshold = 1;
        s.diff_tol = 0.0;
        s.delta_sigma = 0.5;
        s.clusters = cl;
        s.m = 2;
        s.distance = static_cast<TrajectoryDistance>(gfunc);
        s.region_distance = RegionDistance::ExtentGap;
        auto t = std::make_unique<TRIFCM>(s, FcmStart::even(static_cast<int>(data.trajectories.size()), cl, init));
        Result r;
        take_clustering(*t, r);
        std::ostringstream capture;
        FileSink sink(capture);
        write_clustering_files(sink, dir.path() + "/fx", to_tracks(data), r);
        ReportWriter report(capture);
        report.clustering_end(r);
        out = capture.str();
        return t;
    }
};

// ---- initial centroids -----------------------------------------------------------------------

// N = 10 and C = 3: s = 10 / 3 = 3, so the centroids are copies of positions init, init + 3 and
// init + 6. A copy's id is the position, and it shares the sample regions of its trajectory. With
// gfunc 1 and 11 the Tr-FCM update keeps the copies' geometry, so they can be inspected after the
// run; their distances do not change, and the run ends after one loop pass: 2 iterations.
TEST(Trifcm, InitialCentroidsAreSharedCopiesAtEvenSpacing) {
    for (int gfunc : {1, 11}) {
        for (int init = 0; init < 3; ++init) {
            SCOPED_TRACE("gfunc " + std::to_string(gfunc) + " init " + std::to_string(init));
            FcmFixture f;
            for (int i = 0; i < 10; ++i) f.add({{i, 2}, {i, 3 + i % 2}});
            auto t = f.run(3, gfunc, init);
            ASSERT_EQ(t->centroids.size(), 3u);
            for (int j = 0; j < 3; ++j) {
                const int k = init + 3 * j;
                const UnTra* c = t->centroids[static_cast<size_t>(j)];
                const UnTra* src = f.data.untras[static_cast<size_t>(k)].get();
                EXPECT_EQ(c->id, k);
                EXPECT_EQ(c->regions, src->regions);
                EXPECT_EQ(c->times, src->times);
                EXPECT_EQ(c->num_cells, 0);
            }
            EXPECT_EQ(t->iterations, 2);
            EXPECT_TRUE(std::regex_search(f.out, std::regex(" itter:2\t[0-9]+\\.[0-9]{4} sec\n$"))) << f.out;
        }
    }
}

// ---- memberships -----------------------------------------------------------------------------

// N = 4, C = 2, init 0: centroids are positions 0 (cell 0) and 2 (cell 4). Positions 1 and 3 (cell
// 1) are at distances 1 and 3: u = (1/1) / (1/1 + 1/3) = 0.75 and (1/3) / (4/3) = 0.25.
TEST(UpdateUmatrix, TwoClustersAtDistancesOneAndThree) {
    FcmFixture f;
    f.add({{0, 0}});
    f.add({{1, 0}});
    f.add({{4, 0}});
    f.add({{1, 0}});
    auto t = f.run(2, 1, 0);
    EXPECT_DOUBLE_EQ(t->U[1][0], 0.75);
    EXPECT_DOUBLE_EQ(t->U[1][1], 0.25);
    EXPECT_EQ(t->U[0], (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(t->U[2], (std::vector<double>{0.0, 1.0}));

    // Change against a known previous row: (0.5 - 0.75)^2 + (0.5 - 0.25)^2 = 0.125; the other rows
    // come out as they were.
    t->U[1] = {0.5, 0.5};
    EXPECT_DOUBLE_EQ(t->Update_Umatrix(), 0.125);
    EXPECT_DOUBLE_EQ(t->U[1][0], 0.75);

    // From a zero matrix the change is the sum of the squared memberships of the trajectories that
    // are not centroids: 2 * (0.75^2 + 0.25^2) = 1.25. The rows of positions 0 and 2 change from
    // 0, 0 to unit rows and add nothing.
    for (auto& row : t->U) row = {0.0, 0.0};
    EXPECT_DOUBLE_EQ(t->Update_Umatrix(), 1.25);
    EXPECT_EQ(t->U[0], (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(t->U[2], (std::vector<double>{0.0, 1.0}));
}

// N = 6, C = 3, init 0: centroids at positions 0 (cell (0,0)), 2 (cell (2,0)) and 4 (cell (1,1)).
// Positions 1, 3 and 5 (cell (1,0)) are at distance 1 from each: every membership is 1/3. Their
// largest membership is shared by all clusters, so they go to cluster 0 in the assignment file,
// on standard output and in the cluster files.
TEST(UpdateUmatrix, EqualDistancesGiveThirdsAndTheLowestCluster) {
    FcmFixture f;
    const std::vector<std::pair<int, int>> cells{{0, 0}, {1, 0}, {2, 0}, {1, 0}, {1, 1}, {1, 0}};
    for (auto c : cells) f.add({c});
    auto t = f.run(3, 1, 0);
    for (int i : {1, 3, 5})
        for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(t->U[static_cast<size_t>(i)][static_cast<size_t>(j)], 1.0 / 3);

    EXPECT_EQ(f.out.substr(0, 12), "0,0,1,0,2,0,");
    EXPECT_EQ(f.dir.read("fx"), "0\n0\n1\n0\n2\n0\n");
    // Data lines: position, 1 sample, then the truncated time and the point (x + 0.5, y + 0.25).
    EXPECT_EQ(f.dir.read("fxCL_0.txt"),
              "0 1 0 0.500000 0.250000 \n"
              "1 1 10 1.500000 0.250000 \n"
              "3 1 30 1.500000 0.250000 \n"
              "5 1 50 1.500000 0.250000 \n");
    EXPECT_EQ(f.dir.read("fxCL_1.txt"), "2 1 20 2.500000 0.250000 \n");
    EXPECT_EQ(f.dir.read("fxCL_2.txt"), "4 1 40 1.500000 1.250000 \n");
}

// N = 3 = C: every trajectory is its own centroid. Positions 1 and 2 share cell (5,5), so position
// 2 is at distance 0 from centroids 1 and 2: its row is 0, 1, 0 (the lowest such cluster). Every
// row coincides with a centroid, so the change is 0 whatever the rows held before.
TEST(UpdateUmatrix, TrajectoriesOnCentroidsAddNothing) {
    FcmFixture f;
    f.add({{0, 0}});
    f.add({{5, 5}});
    f.add({{5, 5}});
    auto t = f.run(3, 1, 0);
    EXPECT_EQ(t->Is_Example_Centroid(f.data.untras[0].get()), 0);
    EXPECT_EQ(t->Is_Example_Centroid(f.data.untras[2].get()), 1);
    for (auto& row : t->U) row = {0.2, 0.3, 0.5};
    EXPECT_EQ(t->Update_Umatrix(), 0.0);
    EXPECT_EQ(t->U[0], (std::vector<double>{1.0, 0.0, 0.0}));
    EXPECT_EQ(t->U[1], (std::vector<double>{0.0, 1.0, 0.0}));
    EXPECT_EQ(t->U[2], (std::vector<double>{0.0, 1.0, 0.0}));
    EXPECT_EQ(f.dir.read("fx"), "0\n1\n1\n");

    // A trajectory at no centroid, and a selector outside the table.
    f.add({{9, 9}});
    EXPECT_EQ(t->Is_Example_Centroid(f.data.untras[3].get()), -1);
    t->distance = static_cast<TrajectoryDistance>(7);
    EXPECT_EQ(t->Used_Distance_Func(f.data.untras[0].get(), t->centroids[0]), -1.0);
}

// ---- centroid updates and the combined distance -------------------------------------------------

// Tr-FCM's update: every centroid's Mem, NonMem and Hes become the averages over the trajectories
// whose largest membership is its own; a centroid without members gets 0, 1, 0.
TEST(UpdateCentroids, AveragesOfTheMembersValues) {
    FcmFixture f;
    for (int i = 0; i < 5; ++i) f.add({{i, 0}, {i, 1}});
    // Distinct values per trajectory and slice: Mem 0.1 i + 0.01 k, NonMem 0.5 - 0.05 i, Hes 0.02 k i.
    for (int i = 0; i < 5; ++i)
        for (int k = 0; k < 2; ++k) {
            UnTra& u = *f.data.untras[static_cast<size_t>(i)];
            u.Mem[static_cast<size_t>(k)] = 0.1 * i + 0.01 * k;
            u.NonMem[static_cast<size_t>(k)] = 0.5 - 0.05 * i;
            u.Hes[static_cast<size_t>(k)] = 0.02 * k * i;
        }
    auto t = f.run(3, 1, 0);
    // Trajectories 0, 2, 3 in cluster 1; 1, 4 in cluster 0; none in cluster 2.
    t->U = {{0.2, 0.7, 0.1}, {0.6, 0.3, 0.1}, {0.1, 0.8, 0.1}, {0.3, 0.4, 0.3}, {0.5, 0.5, 0.0}};
    t->Update_Centroids();
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE("slice " + std::to_string(k));
        const size_t s = static_cast<size_t>(k);
        const UnTra* c0 = t->centroids[0];
        const UnTra* c1 = t->centroids[1];
        const UnTra* c2 = t->centroids[2];
        // Members 1 and 4 (4 ties 0.5/0.5 and goes to the first largest, cluster 0).
        EXPECT_DOUBLE_EQ(c0->Mem[s], (0.1 + 0.01 * k + 0.4 + 0.01 * k) / 2);
        EXPECT_DOUBLE_EQ(c0->NonMem[s], (0.45 + 0.3) / 2);
        EXPECT_DOUBLE_EQ(c0->Hes[s], (0.02 * k * 1 + 0.02 * k * 4) / 2);
        EXPECT_DOUBLE_EQ(c1->Mem[s], (0.0 + 0.2 + 0.3 + 3 * 0.01 * k) / 3);
        EXPECT_DOUBLE_EQ(c1->NonMem[s], (0.5 + 0.4 + 0.35) / 3);
        EXPECT_DOUBLE_EQ(c1->Hes[s], (0.0 + 0.02 * k * 2 + 0.02 * k * 3) / 3);
        EXPECT_EQ(c2->Mem[s], 0.0);
        EXPECT_EQ(c2->NonMem[s], 1.0);
        EXPECT_EQ(c2->Hes[s], 0.0);
    }
}

// -gfunc 2 combines the two measures: 0.8 (1 - S) + 0.2 E, with S the intuitionistic similarity of
// the slices' triples (extra value 1) and E the ERP distance.
TEST(UsedDistanceFunc, CombinedDistanceWeighsSimilarityAndErp) {
    FcmFixture f;
    f.add({{0, 0}, {1, 1}, {2, 2}});
    f.add({{3, 0}, {3, 3}, {6, 2}});
    f.data.untras[1]->Mem = {0.9, 0.2, 0.4};
    f.data.untras[1]->NonMem = {0.05, 0.7, 0.3};
    f.data.untras[1]->Hes = {0.05, 0.1, 0.3};
    auto t = f.run(2, 1, 0);
    UnTra* a = f.data.untras[0].get();
    UnTra* b = f.data.untras[1].get();
    std::vector<Triple> A(3), B(3);
    for (size_t k = 0; k < 3; ++k) {
        A[k].set_all(1.0, a->Mem[k], a->NonMem[k], a->Hes[k]);
        B[k].set_all(1.0, b->Mem[k], b->NonMem[k], b->Hes[k]);
    }
    const double S = sim_N1(A.data(), B.data(), 3);
    const double E = a->ERPDistance(b, f.gap.get(), 1.0, RegionDistance::ExtentGap, f.grid.max_cell_distance);
    ASSERT_GT(E, 0.0);
    ASSERT_LT(S, 1.0);
    t->distance = TrajectoryDistance::Combined;
    EXPECT_EQ(t->Used_Distance_Func(a, b), 0.8 * (1 - S) + 0.2 * E);
    t->distance = TrajectoryDistance::ERP;
    EXPECT_EQ(t->Used_Distance_Func(a, b), E);
}

}  // namespace
