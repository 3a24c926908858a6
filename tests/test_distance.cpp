// Trajectory distances: the Euclidean distances, the edit distance with real penalty (ERP) and its
// warping path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "db.h"
#include "untra/run.hpp"
#include "utilities.h"

#include "alloc_hook.h"
#include "db/erp.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "regions.h"

using namespace untra;

namespace {

// The region distance of -dfunc `kind`.
RegionDistance kind_of(int kind) { return static_cast<RegionDistance>(kind); }

// One sample: the (x index, y index) of its cells in region order; no cells makes a gap sample.
using Sample = std::vector<std::pair<int, int>>;
const Sample GAP{};

// Cells and uncertain trajectories built by hand. Real samples get their slice number as id and a
// current extent, as the loader leaves them.
class Fixture {
public:
    Cell* cell(int x, int y) {
        pool_.emplace_back(x, y);
        return &pool_.back();
    }

    std::unique_ptr<region> make_region(const Sample& s) {
        auto r = std::make_unique<region>();
        for (const auto& xy : s) r->cells.push_back(cell(xy.first, xy.second));
        r->bound();
        return r;
    }

    std::unique_ptr<UnTra> trajectory(const std::vector<Sample>& samples) {
        auto u = std::make_unique<UnTra>();
        for (size_t k = 0; k < samples.size(); ++k) {
            auto r = make_region(samples[k]);
            r->id = samples[k].empty() ? -1 : static_cast<int>(k) + 1;
            u->add_region(std::move(r));
        }
        return u;
    }

    // A copy with fresh regions over the same cells, as a copied trajectory has.
    std::unique_ptr<UnTra> copy(const UnTra& src) {
        auto u = std::make_unique<UnTra>();
        for (region* r : src.regions) u->add_region(std::make_unique<region>(*r));
        return u;
    }

private:
    std::deque<Cell> pool_;
};

// A table given by its rows, row 0 included.
class Table {
public:
    explicit Table(std::vector<std::vector<double>> rows) : v_(std::move(rows)) {
        for (auto& r : v_) p_.push_back(r.data());
    }
    double** get() { return p_.data(); }

private:
    std::vector<std::vector<double>> v_;
    std::vector<double*> p_;
};

// The cells visited by find_prev from (i, j) to (1, 1), both included.
std::vector<std::pair<int, int>> trace(double** t, int i, int j, int rule) {
    std::vector<std::pair<int, int>> path{{i, j}};
    while (!(i == 1 && j == 1) && path.size() < 100) {
        find_prev(t, &i, &j, rule);
        path.emplace_back(i, j);
    }
    return path;
}

using Path = std::vector<std::pair<int, int>>;

// ---- a literal ERP, written the way the algorithm is stated -----------------------------------
namespace reference {

int counter = 0;

double minimum_wpath(double** table, int i, int j, int* pi, int* pj) {
    int bi = i - 1, bj = j;
    if (table[i - 1][j - 1] < table[bi][bj]) {
        bi = i - 1;
        bj = j - 1;
    }
    if (table[i][j - 1] < table[bi][bj]) {
        bi = i;
        bj = j - 1;
    }
    *pi = bi;
    *pj = bj;
    return table[bi][bj];
}

void find_prev(double** table, int* i, int* j) {
    if (*i == 1) {
        *j -= 1;
    } else if (*j == 1) {
        *i -= 1;
    } else {
        int pi, pj;
        minimum_wpath(table, *i, *j, &pi, &pj);
        *i = pi;
        *j = pj;
    }
}

int find_wpath(double** table, int i, int j) {
    if (i == 1 && j == 1) {
        if (counter == 0) counter = 1;
        return counter;
    }
    find_prev(table, &i, &j);
    counter += 1;
    find_wpath(table, i, j);
    if (i == 1 && j == 1) counter += 1;
    return counter;
}

double dist(region* p, region* q, double side, int kind) {
    return kind == 1 ? p->min_distance(q, side) : p->mbr_distance(q, side);
}

double ERP(UnTra* a, UnTra* b, region* gap, double side, int kind) {
    const int n = static_cast<int>(a->regions.size());
    const int m = static_cast<int>(b->regions.size());
    double** T = new double*[n + 1];
    for (int i = 0; i <= n; ++i) T[i] = new double[m + 1];
    for (int j = 0; j <= m; ++j) T[0][j] = 0;
    for (int i = 0; i <= n; ++i) T[i][0] = 0;
    for (int j = 1; j <= m; ++j) {
        for (int i = 1; i <= n; ++i) {
            region* ai = a->regions[i - 1];
            region* bj = b->regions[j - 1];
            double diag, up, left;
            if (ai->id != -1 && bj->id != -1) {
                diag = dist(ai, bj, side, kind);
                up = dist(ai, gap, side, kind);
                left = dist(gap, bj, side, kind);
            } else if (ai->id != -1) {
                diag = 0;
                up = dist(ai, gap, side, kind);
                left = 0;
            } else if (bj->id != -1) {
                diag = 0;
                up = 0;
                left = dist(gap, bj, side, kind);
            } else {
                diag = up = left = 0;
            }
            int pi, pj;
            T[i][j] = UnTra::minimum(T, i, j, &pi, &pj, diag, up, left);
        }
    }
    const double cost = T[n][m];
    counter = 0;
    const int L = find_wpath(T, n, m);
    for (int i = 0; i <= n; ++i) delete[] T[i];
    delete[] T;
    return cost / L;
}

}  // namespace reference

// ---- warping path -----------------------------------------------------------------------------

// From (2, 2): up on ties, diagonal only when strictly smaller than up, left only when strictly
// smaller than both.
TEST(WarpingPath, TieRulesFromTwoTwo) {
    struct Case {
        double up, diag, left;  // values at (1, 2), (1, 1), (2, 1)
        int pi, pj;
    } cases[] = {
        {1, 1, 1, 1, 2},        // three-way tie: up
        {1, 1, 2, 1, 2},        // up ties the diagonal: up
        {1, 2, 1, 1, 2},        // up ties left: up
        {2, 1, 1, 1, 1},        // left only ties the diagonal: diagonal
        {1, 0.5, 2, 1, 1},      // diagonal strictly smaller
        {2, 3, 1, 2, 1},        // left smaller than both
        {2, 1, 0.5, 2, 1},      // left smaller than the smaller diagonal
        {1, 2, 0.5, 2, 1},
        {3, 2, 2.5, 1, 1},      // left between the two: diagonal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "up " << c.up << " diag " << c.diag << " left " << c.left);
        Table t({{0, 0, 0}, {0, c.diag, c.up}, {0, c.left, 7}});
        int pi = -9, pj = -9;
        const double v = minimum_wpath(t.get(), 2, 2, &pi, &pj, 0);
        EXPECT_EQ(pi, c.pi);
        EXPECT_EQ(pj, c.pj);
        EXPECT_EQ(v, t.get()[c.pi][c.pj]);
        int i = 2, j = 2;
        find_prev(t.get(), &i, &j, 0);
        EXPECT_EQ(std::make_pair(i, j), std::make_pair(c.pi, c.pj));
        // Diagonal: (2,2),(1,1); up or left: three cells.
        EXPECT_EQ(find_wpath(t.get(), 2, 2, 0), c.pi == 1 && c.pj == 1 ? 2 : 3);
    }
}

// Once the path reaches row 1 it runs left, once it reaches column 1 it runs up, whatever the
// values of row 0 and column 0 (all 0 here, smaller than every other cell).
TEST(WarpingPath, RunsAlongRowOneAndColumnOne) {
    Table to_row({{0, 0, 0, 0}, {0, 5, 5, 1}, {0, 5, 5, 1}, {0, 5, 5, 9}});
    EXPECT_EQ(trace(to_row.get(), 3, 3, 0), (Path{{3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}}));
    EXPECT_EQ(find_wpath(to_row.get(), 3, 3, 0), 5);

    Table to_column({{0, 0, 0, 0}, {0, 5, 5, 5}, {0, 5, 5, 5}, {0, 1, 1, 9}});
    EXPECT_EQ(trace(to_column.get(), 3, 3, 0), (Path{{3, 3}, {3, 2}, {3, 1}, {2, 1}, {1, 1}}));
    EXPECT_EQ(find_wpath(to_column.get(), 3, 3, 0), 5);

    // Single row, single column, single cell.
    Table row({{0, 0, 0, 0, 0}, {0, 9, 1, 9, 1}});
    EXPECT_EQ(find_wpath(row.get(), 1, 4, 0), 4);
    Table column({{0, 0}, {0, 9}, {0, 1}, {0, 9}, {0, 1}});
    EXPECT_EQ(find_wpath(column.get(), 4, 1, 0), 4);
    EXPECT_EQ(find_wpath(row.get(), 1, 1, 0), 1);
}

TEST(WarpingPath, FixedRules) {
    Table t({{0, 0, 0, 0}, {0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 9}, {0, 10, 11, 12}});
    struct Case {
        int rule, pi, pj;
    } cases[] = {{1, 3, 2}, {2, 2, 3}, {3, 2, 2}, {-1, 2, 2}, {7, 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        int pi = -9, pj = -9;
        EXPECT_EQ(minimum_wpath(t.get(), 3, 3, &pi, &pj, c.rule), t.get()[c.pi][c.pj]);
        EXPECT_EQ(pi, c.pi);
        EXPECT_EQ(pj, c.pj);
    }
    // Rule 1 runs left to column 1, then up; rule 2 up to row 1, then left; the others diagonally.
    EXPECT_EQ(trace(t.get(), 3, 3, 1), (Path{{3, 3}, {3, 2}, {3, 1}, {2, 1}, {1, 1}}));
    EXPECT_EQ(trace(t.get(), 3, 3, 2), (Path{{3, 3}, {2, 3}, {1, 3}, {1, 2}, {1, 1}}));
    EXPECT_EQ(trace(t.get(), 4, 3, 3), (Path{{4, 3}, {3, 2}, {2, 1}, {1, 1}}));
    EXPECT_EQ(find_wpath(t.get(), 4, 3, 1), 6);
    EXPECT_EQ(find_wpath(t.get(), 4, 3, 3), 4);
}

// UnTra::minimum compares table value plus cost; on equal sums up stays before the diagonal and the
// diagonal before left.
TEST(ErpMinimum, TieOrder) {
    struct Case {
        double t_up, up, t_diag, diag, t_left, left;
        double value;
        int pi, pj;
    } cases[] = {
        {1, 1, 0, 2, 1.5, 0.5, 2, 1, 2},    // 2 = 2 = 2: up
        {2, 1, 0, 2, 1.5, 0.5, 2, 1, 1},    // 3 > 2 = 2: diagonal
        {2, 1, 0, 2, 1.5, 0, 1.5, 2, 1},    // 3 > 2 > 1.5: left
        {1, 1, 2, 1, 1.5, 0.5, 2, 1, 2},    // 2 < 3, 2 = 2: up
        {1, 2, 0, 1, 1, 1, 1, 1, 1},        // 3 > 1 < 2: diagonal
        {0, 0, 0, 0, 0, 0, 0, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "expect " << c.value << " at " << c.pi << "," << c.pj);
        Table t({{0, 0, 0}, {0, c.t_diag, c.t_up}, {0, c.t_left, 99}});
        int pi = -9, pj = -9;
        EXPECT_EQ(UnTra::minimum(t.get(), 2, 2, &pi, &pj, c.diag, c.up, c.left), c.value);
        EXPECT_EQ(pi, c.pi);
        EXPECT_EQ(pj, c.pj);
    }
}

// ---- ERP on hand-made trajectories --------------------------------------------------------------

// The gap element is the one cell (0, 0). Cells on row 0 are apart by (difference of x) × side
// under kind 1.
TEST(Erp, HandMadeTrajectories) {
    struct Case {
        const char* what;
        std::vector<Sample> a, b;
        int kind;
        double side;
        double expected;
    } cases[] = {
        // n = m = 1: the single cell, the smallest of up 12, diagonal 6, left 18.
        {"1x1 diagonal", {{{6, 0}}}, {{{9, 0}}}, 1, 2, 6},
        // up 4, diagonal 14, left 18
        {"1x1 up", {{{2, 0}}}, {{{9, 0}}}, 1, 2, 4},
        // up 18, diagonal 16, left 2
        {"1x1 left", {{{9, 0}}}, {{{1, 0}}}, 1, 2, 2},
        // a gap on either side makes the diagonal cost 0
        {"1x1 gap, real", {GAP}, {{{9, 0}}}, 1, 2, 0},
        {"1x1 real, gap", {{{9, 0}}}, {GAP}, 1, 2, 0},
        {"1x1 gap, gap", {GAP}, {GAP}, 2, 2, 0},
        // Extents 0..2 and 1..3 on both axes: W = H = 3, widths 2 each: 1 - (4/12 + 4/12); against the
        // gap cell 1 - (2/8 + 2/8) = 0.5 and 1 - (2/12 + 2/12) = 2/3.
        {"1x1 mbr", {{{0, 0}, {2, 2}}}, {{{1, 1}, {3, 3}}}, 2, 1, 1 - (4.0 / 12 + 4.0 / 12)},
        // Data of 3 samples at x 10, 11, 20, centroid of 2 at x 10, 20 (side 1). Table rows:
        //   row 1: 0 10   row 2: 1 9   row 3: 10 1
        // cost 1; path (3,2) -> (2,1) (1 < 9) -> (1,1): 3 cells = n.
        {"3x2 path of n cells", {{{10, 0}}, {{11, 0}}, {{20, 0}}}, {{{10, 0}}, {{20, 0}}}, 1, 1, 1.0 / 3},
        // Data gap, 20, 20 and centroid 5, 20. Row 1 is all 0 (gap row); row 2: 5 0; row 3: 5 5.
        // cost 5, reached through (2,1); the path goes (3,2) -> (2,2) (0 < 5) -> (1,2) (tie with
        // (1,1): up) -> (1,1): 4 cells = n + m - 1.
        {"3x2 path of n+m-1 cells", {GAP, {{20, 0}}, {{20, 0}}}, {{{5, 0}}, {{20, 0}}}, 1, 1, 5.0 / 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto gap = f.make_region({{0, 0}});
        auto a = f.trajectory(c.a);
        auto b = f.trajectory(c.b);
        EXPECT_EQ(a->ERPDistance(b.get(), gap.get(), c.side, kind_of(c.kind), 1e9), c.expected);
        if (c.kind == 1 && c.a.size() == 1 && c.b.size() == 1 && !c.a[0].empty() && !c.b[0].empty()) {
            // -dfunc 3 adds 1/20 of the middles' distance to every cost of the single cell.
            const Extent ea(*a->regions[0], c.side), eb(*b->regions[0], c.side), eg(*gap, c.side);
            const double expected3 = std::min(std::min(centred_gap_of(ea, eg, c.side), centred_gap_of(ea, eb, c.side)),
                                              centred_gap_of(eg, eb, c.side));
            EXPECT_EQ(a->ERPDistance(b.get(), gap.get(), c.side, kind_of(3), 1e9), expected3);
            EXPECT_GT(expected3, c.expected);
        }
        // A second call starts a fresh trace.
        EXPECT_EQ(a->ERPDistance(b.get(), gap.get(), c.side, kind_of(c.kind), 1e9), c.expected);
    }
}

// A copy is at ERP distance 0; the Euclidean distances charge every gap position.
TEST(Distances, CopyOfATrajectoryWithGaps) {
    Fixture f;
    auto gap = f.make_region({{0, 0}});
    auto a = f.trajectory({{{1, 1}, {2, 3}}, GAP, {{4, 4}}, GAP, GAP, {{7, 2}, {6, 2}, {6, 3}}});
    auto b = f.copy(*a);
    for (int kind : {1, 2}) EXPECT_EQ(a->ERPDistance(b.get(), gap.get(), 2.0, kind_of(kind), 0), 0.0) << kind;
    EXPECT_EQ(a->EuclideanDistance(b.get(), 2.0, 12.5), 3 * 12.5);
    EXPECT_EQ(a->NormalizedEuclideanDistance(b.get(), 2.0, 12.5), 3.0 / 6);
}

TEST(Distances, EuclideanPositionByPosition) {
    Fixture f;
    // side 2: position 1 cells (0,0) and (3,4) are apart by dx 6, dy 8, so 10; position 2 and 3 have
    // one gap each, however far the other sample is; position 4 holds the same cell.
    auto a = f.trajectory({{{0, 0}}, GAP, {{500, 0}}, {{2, 2}}});
    auto b = f.trajectory({{{3, 4}}, {{900, 900}}, GAP, {{2, 2}}});
    EXPECT_EQ(a->EuclideanDistance(b.get(), 2.0, 100), 10 + 100 + 100 + 0);
    // scale 10: (10/10 + 1 + 1 + 0) / 4
    EXPECT_EQ(a->NormalizedEuclideanDistance(b.get(), 2.0, 10), 0.75);

    // Pairing stops at the shorter list; the normalised sum is divided by the length of `this`.
    auto head = f.trajectory({{{3, 4}}, {{900, 900}}});
    EXPECT_EQ(a->EuclideanDistance(head.get(), 2.0, 100), 110);
    EXPECT_EQ(head->EuclideanDistance(a.get(), 2.0, 100), 110);
    EXPECT_EQ(a->NormalizedEuclideanDistance(head.get(), 2.0, 10), 2.0 / 4);
    EXPECT_EQ(head->NormalizedEuclideanDistance(a.get(), 2.0, 10), 2.0 / 2);
}

// A trajectory without samples (the centroid of a cluster left without members) is infinitely far,
// on either side, and no table is made for it.
TEST(Erp, TrajectoryWithoutSamplesIsInfinitelyFar) {
    Fixture f;
    auto gap = f.make_region({{0, 0}});
    auto a = f.trajectory({{{3, 3}}, GAP, {{5, 1}}});
    auto empty = f.trajectory({});
    const double inf = std::numeric_limits<double>::infinity();
    for (int kind : {1, 2}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(a->ERPDistance(empty.get(), gap.get(), 1.0, kind_of(kind), 0), inf);
        EXPECT_EQ(empty->ERPDistance(a.get(), gap.get(), 1.0, kind_of(kind), 0), inf);
        EXPECT_EQ(empty->ERPDistance(empty.get(), gap.get(), 1.0, kind_of(kind), 0), inf);
    }

    // On a fresh thread (whose table is not made yet) the call allocates nothing; an ordinary call
    // on another fresh thread does.
    int without = -1, with = -1;
    std::thread([&] {
        alloc_hook::arm(0, 0);
        a->ERPDistance(empty.get(), gap.get(), 1.0, RegionDistance::ExtentGap, 0);
        empty->ERPDistance(a.get(), gap.get(), 1.0, RegionDistance::ExtentDissimilarity, 0);
        alloc_hook::disarm();
        without = alloc_hook::counted;
    }).join();
    std::thread([&] {
        alloc_hook::arm(0, 0);
        a->ERPDistance(a.get(), gap.get(), 1.0, RegionDistance::ExtentGap, 0);
        alloc_hook::disarm();
        with = alloc_hook::counted;
    }).join();
    EXPECT_EQ(without, 0);
    EXPECT_GT(with, 0);
}

// The table allocations that fail report their own line and stop the run.
TEST(Erp, TableAllocationFailure) {
    Fixture f;
    auto gap = f.make_region({{0, 0}});
    auto one = f.trajectory({{{1, 1}}});
    // 1000 samples sharing one region: a list of 1001 row pointers (8008 bytes), or 2 rows of 1001
    // values (16016 bytes) when this side has one sample.
    auto many = std::make_unique<UnTra>();
    auto shared = f.make_region({{2, 2}});
    shared->id = 1;
    many->regions.assign(1000, shared.get());

    struct Case {
        UnTra* a;
        UnTra* b;
        const char* message;
    } cases[] = {{many.get(), one.get(), "Malloc1: erp table\n"}, {one.get(), many.get(), "Malloc2: erp table\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        bool aborted = false;
        std::string message;
        // A fresh thread: its table has no storage yet, so the first large allocation is the table's.
        std::thread([&] {
            alloc_hook::arm(4096, 1);
            try {
                c.a->ERPDistance(c.b, gap.get(), 1.0, RegionDistance::ExtentGap, 0);
            } catch (const Error& a) {
                aborted = true;
                message = a.what();
            }
            alloc_hook::disarm();
        }).join();
        EXPECT_TRUE(aborted);
        EXPECT_EQ(message, c.message);
    }
}

// ---- ERP against the literal algorithm ------------------------------------------------------------

// Random uncertain trajectories on a small grid (negative indices included) with gap samples,
// lengths 1 to 9 on each side, both cost kinds, and gap elements of one or more cells. The results
// must be identical to the last bit, and stay so when the pairs are computed again in another order
// (the table is reused between calls).
TEST(Erp, SameAsTheLiteralAlgorithm) {
    std::mt19937 rng(20240611);
    auto uniform = [&](int lo, int hi) { return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)); };
    auto random_sample = [&](int gap_percent) {
        Sample s;
        if (uniform(1, 100) <= gap_percent) return s;
        const int cells = uniform(1, 4);
        for (int c = 0; c < cells; ++c) s.emplace_back(uniform(-3, 12), uniform(-3, 12));
        return s;
    };

    Fixture f;
    struct Pair {
        std::unique_ptr<UnTra> a, b;
        std::unique_ptr<region> gap;
        int kind;
        double side;
        double erp;
    };
    std::vector<Pair> pairs;
    const double sides[] = {1.0, 0.5, 2.0, 0.3, 7.25};
    for (int p = 0; p < 1500; ++p) {
        Pair q;
        const int gap_percent = p % 10 == 0 ? 100 : uniform(0, 50);
        std::vector<Sample> sa, sb;
        const int n = uniform(1, 9), m = uniform(1, 9);
        for (int k = 0; k < n; ++k) sa.push_back(random_sample(gap_percent));
        for (int k = 0; k < m; ++k) sb.push_back(random_sample(gap_percent));
        q.a = f.trajectory(sa);
        q.b = f.trajectory(sb);
        Sample g = uniform(0, 2) == 0 ? Sample{{0, 0}} : random_sample(0);
        q.gap = f.make_region(g);
        q.kind = 1 + p % 2;
        q.side = sides[p % 5];
        q.erp = q.a->ERPDistance(q.b.get(), q.gap.get(), q.side, kind_of(q.kind), 123.0);
        const double expected = reference::ERP(q.a.get(), q.b.get(), q.gap.get(), q.side, q.kind);
        ASSERT_EQ(q.erp, expected) << "pair " << p << " n " << n << " m " << m << " kind " << q.kind;
        pairs.push_back(std::move(q));
    }
    for (size_t p = pairs.size(); p-- > 0;) {
        Pair& q = pairs[p];
        ASSERT_EQ(q.a->ERPDistance(q.b.get(), q.gap.get(), q.side, kind_of(q.kind), 0.0), q.erp) << "pair " << p;
    }
}

}  // namespace

// Dynamic time warping (-gfunc 4) aligns the real samples of both trajectories in order, each with
// at least one of the other, and divides the cheapest alignment's cost by its number of pairs.
TEST(Dtw, HandMadeTrajectories) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<Sample> a, b;
        int kind;
        double expected;
    } cases[] = {
        {"one pair", {{{6, 0}}}, {{{9, 0}}}, 1, 3},
        // The same path, the first half travelled more slowly: x 10 twice, then 20, against 10, 20.
        // Lock-step slices would pair 10 with 20; the warping pairs (10,10), (10,10), (20,20).
        {"a slower start", {{{10, 0}}, {{10, 0}}, {{20, 0}}}, {{{10, 0}}, {{20, 0}}}, 1, 0},
        // Gap samples take no part: the real samples are those of the line above.
        {"gaps left out", {GAP, {{10, 0}}, GAP, {{20, 0}}}, {{{10, 0}}, {{20, 0}}}, 1, 0},
        // (0,0)-(0,0) costs 0, (10)-(12) costs 2: 2 over 2 pairs.
        {"mean over the pairs", {{{0, 0}}, {{10, 0}}}, {{{0, 0}}, {{12, 0}}}, 1, 1},
        // One sample against three: every one of the three is paired with it, 1 + 0 + 2 over 3.
        {"one against three", {{{5, 0}}}, {{{4, 0}}, {{5, 0}}, {{7, 0}}}, 1, 1},
        // Equal extents under -dfunc 2.
        {"mbr, equal extents", {{{0, 0}, {2, 2}}}, {{{2, 2}, {0, 0}}}, 2, 0},
        // -dfunc 3: extents x 0..4 and 2..6 overlap (gap 0); their middles, 2 and 4, are 2 apart.
        {"centred gap, overlapping", {{{0, 0}, {4, 0}}}, {{{2, 0}, {6, 0}}}, 3, 0.05 * 2},
        // single cells 5 apart: the gap 5 and 1/20 of the middles' distance 5
        {"centred gap, apart", {{{0, 0}}}, {{{3, 4}}}, 3, 5 + 0.05 * 5},
        {"no real sample", {GAP, GAP}, {{{1, 0}}}, 1, inf},
        {"no real sample on the other side", {{{1, 0}}}, {GAP}, 1, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto a = f.trajectory(c.a);
        auto b = f.trajectory(c.b);
        EXPECT_EQ(a->DTWDistance(b.get(), 1.0, kind_of(c.kind)), c.expected);
        EXPECT_EQ(b->DTWDistance(a.get(), 1.0, kind_of(c.kind)), c.expected);
    }
}

// With squares every pair costs its region distance squared: the mean square of the cheapest
// alignment, which need not be the alignment of the least mean.
TEST(Dtw, SquaresOfTheRegionDistances) {
    struct Case {
        const char* what;
        std::vector<Sample> a, b;
        double plain, squares;
    } cases[] = {
        {"one pair", {{{6, 0}}}, {{{9, 0}}}, 3, 9},
        // (0)-(0) costs 0 and (10)-(12) costs 2: a mean of 1, a mean square of 2.
        {"mean over the pairs", {{{0, 0}}, {{10, 0}}}, {{{0, 0}}, {{12, 0}}}, 1, 2},
        // 5 against 4, 5 and 7: 1 + 0 + 2 over 3 pairs, and 1 + 0 + 4 over 3.
        {"one against three", {{{5, 0}}}, {{{4, 0}}, {{5, 0}}, {{7, 0}}}, 1, 5.0 / 3},
        // One pair 4 off weighs more than two pairs 2 off: 0, 4 against 0, 2, 2 in the mean square.
        {"a part far off", {{{0, 0}}, {{4, 0}}}, {{{0, 0}}, {{0, 0}}}, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto a = f.trajectory(c.a);
        auto b = f.trajectory(c.b);
        EXPECT_EQ(a->DTWDistance(b.get(), 1.0, RegionDistance::ExtentGap), c.plain);
        EXPECT_DOUBLE_EQ(a->DTWDistance(b.get(), 1.0, RegionDistance::ExtentGap, true), c.squares);
        EXPECT_DOUBLE_EQ(b->DTWDistance(a.get(), 1.0, RegionDistance::ExtentGap, true), c.squares);
    }
}

// Where the time slices of one trip lag behind another's along the same path, ERP pays for every
// slice out of step and the warping pays nothing.
TEST(Dtw, AbsorbsALagThatErpPaysFor) {
    Fixture f;
    auto gap = f.make_region({{-50, 0}});
    auto early = f.trajectory({{{0, 0}}, {{10, 0}}, {{20, 0}}, {{30, 0}}, {{30, 0}}});
    auto late = f.trajectory({{{0, 0}}, {{0, 0}}, {{10, 0}}, {{20, 0}}, {{30, 0}}});
    EXPECT_GT(early->ERPDistance(late.get(), gap.get(), 1.0, RegionDistance::ExtentGap, 0), 0.0);
    EXPECT_EQ(early->DTWDistance(late.get(), 1.0, RegionDistance::ExtentGap), 0.0);
}

// The alignment stays within about a tenth of the length off the diagonal: of ten samples, a lag of
// two is absorbed, a lag of three is not (its samples 4 to 6 must pair across 10 cells at least).
TEST(Dtw, LagBeyondTheBandIsPaidFor) {
    Fixture f;
    auto route = [&](int lag) {
        std::vector<Sample> s;
        for (int k = 0; k < 10; ++k) s.push_back({{std::max(0, std::min(60, 10 * (k - lag))), 0}});
        return f.trajectory(s);
    };
    auto on_time = route(0);
    EXPECT_EQ(route(2)->DTWDistance(on_time.get(), 1.0, RegionDistance::ExtentGap), 0.0);
    EXPECT_GT(route(3)->DTWDistance(on_time.get(), 1.0, RegionDistance::ExtentGap), 0.0);
}
