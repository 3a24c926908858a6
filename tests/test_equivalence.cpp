// The faster forms inside the library against plain ones written from the rules, on random inputs:
// the slice index of the uncertain-trajectory loader and the six-decimal number writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "db.h"
#include "db/centra.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "utilities.h"

using namespace untra;

namespace {

// One slice of one trajectory as the plain loader builds it: every bound record whose time lies in
// [lo, hi] is visited in record order, cells are marked through a scratch grid that is reset after
// the slice.
struct PlainSample {
    std::vector<std::pair<int, int>> cells;
    // Stays equal to cells.empty(); a gap slice has density 0 and is expected in the loader as
    // region id -1.
    bool gap = true;
    int density = 0;
    double start = 0;
};

// Reads main_grid for the counts but writes marks only to its own scratch grid, so the grid shared
// with the loader keeps its values. tau must be at least 1, since it divides the time span.
std::vector<PlainSample> plain_slices(const Trajectory& T, const db& d, Grid& main_grid, int tau) {
    Grid scratch(d.min_x, d.min_y, d.max_x, d.max_y, d.side);
    // A zero time span gives w = 0, so each slice has lo == hi and a record at that time lands in
    // all tau slices.
    const double w = (d.max_t - d.min_t) / tau;
    std::vector<PlainSample> out;
    for (int k = 0; k < tau; ++k) {
        const double lo = d.min_t + w * k;
        // The last slice runs to the end of the time span.
        const double hi = k == tau - 1 && d.min_t + w * (k + 1) < d.max_t ? d.max_t : d.min_t + w * (k + 1);
        PlainSample s;
        s.start = lo;
        for (size_t j = 0; j < T.bounds.size(); ++j) {
            // Both ends are closed, so a record on an inner boundary belongs to two slices. With a
            // span of 0 to 10 and tau 4, w is 2.5 and time 2.5 falls in slices 0 and 1.
            if (!(lo <= T.times[j] && T.times[j] <= hi)) continue;
            const bound& b = *T.bounds[j];
            for (int x = b.x_lo; x <= b.x_hi; ++x)
                for (int y = b.y_lo; y <= b.y_hi; ++y) {
                    Cell* c = scratch.getCell(x, y);
                    // The nonzero count copied in below doubles as the visited mark. A cell whose
                    // main count is 0 therefore stays unmarked, and a second record covering it
                    // lists it again; density is unaffected because it adds 0.
                    if (c->count != 0) continue;
                    s.cells.emplace_back(c->x_index, c->y_index);
                    c->count = main_grid.getCell(x, y)->count;
                    s.density += c->count;
                }
        }
        s.gap = s.cells.empty();
        if (s.gap) s.density = 0;
        // Marks left over from this slice would hide the same cells from the next one.
        scratch.reset_values();
        out.push_back(s);
    }
    return out;
}

TEST(SliceIndex, LoaderMatchesPlainScanOnRandomTimes) {
    std::mt19937 rng(20261218);
    for (int round = 0; round < 60; ++round) {
        const int tau = 1 + static_cast<int>(rng() % 40);
        db d;
        d.min_x = 0;
        d.max_x = 100;
        d.min_y = 0;
        d.max_y = 100;
        d.side = 10;
        // Time spans that include a zero width, a tiny one far from the origin, and plain ones.
        const int kind = round % 4;
        // Doubles near 1e9 are about 1.2e-7 apart, so in a span of 1e-3 the slice boundaries are
        // visibly rounded.
        d.min_t = kind == 2 ? 1.0e9 : -50.0 * (rng() % 3);
        d.max_t = kind == 0 ? d.min_t : d.min_t + (kind == 2 ? 1e-3 : 1.0 + rng() % 5000);
        Grid grid(d.min_x, d.min_y, d.max_x, d.max_y, d.side);
        // Counts 0 to 2, so cells with a zero count, which are never marked as visited, turn up
        // often.
        for (Cell& c : grid.cells) c.count = static_cast<int>(rng() % 3);
        const double w = (d.max_t - d.min_t) / tau;
        for (int t = 0; t < 8; ++t) {
            auto tr = std::make_unique<Trajectory>();
            tr->id = t;
            // Zero records is a valid draw: every slice of that trajectory is then a gap.
            const int n = static_cast<int>(rng() % 30);
            for (int j = 0; j < n; ++j) {
                double time;
                switch (rng() % 4) {
                    // Uses the same expression as lo in plain_slices, so the time equals a slice
                    // start bit for bit; the factor tau gives the end of the span.
                    case 0: time = d.min_t + w * static_cast<int>(rng() % (tau + 1)); break;  // a slice boundary
                    case 1: time = d.min_t; break;
                    case 2: time = d.max_t; break;
                    default:
                        time = d.min_t + (d.max_t - d.min_t) * std::uniform_real_distribution<double>(0, 1)(rng);
                }
                tr->times.push_back(time);
                const int x = static_cast<int>(rng() % 10), y = static_cast<int>(rng() % 10);
                // Some rectangles are inverted and cover no cell.
                const int dx = static_cast<int>(rng() % 3) - (rng() % 5 == 0 ? 2 : 0);
                // dx runs from -2 to 2, and the negative values give the inverted rectangles. A
                // start at x 9 with dx 2 ends at column 11.
                tr->bounds.push_back(std::make_unique<bound>(x, y, x + dx, y + static_cast<int>(rng() % 2)));
            }
            d.trajectories.push_back(std::move(tr));
        }
        // The grid counts and trajectories must be filled in before this. plain_slices reads the
        // same grid afterwards, so the comparison also relies on the load leaving the counts
        // alone.
        d.load_untras(tau, &grid);
        ASSERT_EQ(d.untras.size(), d.trajectories.size());
        for (size_t t = 0; t < d.trajectories.size(); ++t) {
            const auto want = plain_slices(*d.trajectories[t], d, grid, tau);
            const UnTra& u = *d.untras[t];
            ASSERT_EQ(u.regions.size(), static_cast<size_t>(tau));
            int total = 0;
            for (int k = 0; k < tau; ++k) {
                const region& r = *u.regions[static_cast<size_t>(k)];
                const PlainSample& p = want[static_cast<size_t>(k)];
                SCOPED_TRACE("round " + std::to_string(round) + " trajectory " + std::to_string(t) + " slice " +
                             std::to_string(k));
                // Compared without tolerance: the loader has to round each slice start exactly as
                // lo is rounded here.
                EXPECT_EQ(u.times[static_cast<size_t>(k)], p.start);
                EXPECT_EQ(r.id, p.gap ? -1 : k + 1);
                std::vector<std::pair<int, int>> got;
                for (const Cell* c : r.cells) got.emplace_back(c->x_index, c->y_index);
                // Order and repeats count too, not just the set of cells.
                EXPECT_EQ(got, p.cells);
                EXPECT_EQ(r.density, p.density);
                EXPECT_EQ(u.Mem[static_cast<size_t>(k)], p.gap ? 0.0 : static_cast<double>(p.cells.size()));
                total += static_cast<int>(p.cells.size());
            }
            // A cell present in two slices counts twice.
            EXPECT_EQ(u.num_cells, total);
        }
    }
}

// The candidates' distance sums of the centroid algorithm, computed once per distinct extent, against
// the plain double loop over every pair, for random regions that often share an extent.
TEST(CandidateSums, EqualThePlainPairwiseSums) {
    std::mt19937 rng(99);
    Grid grid(0, 0, 200, 200, 10);
    for (Cell& c : grid.cells) c.count = 5;  // every cell dense
    region dense;
    for (Cell& c : grid.cells) dense.cells.push_back(&c);
    for (int dfunc = 1; dfunc <= 2; ++dfunc) {
        for (int round = 0; round < 20; ++round) {
            db data;
            std::vector<std::unique_ptr<UnTra>> owned;
            std::vector<UnTra*> list;
            const int n = 1 + static_cast<int>(rng() % 60);
            // A spread of 1 puts every region in cell (0, 0), so all extents coincide.
            const int spread = 1 + static_cast<int>(rng() % 6);  // small spreads repeat extents
            for (int t = 0; t < n; ++t) {
                auto u = std::make_unique<UnTra>();
                auto r = std::make_unique<region>();
                r->id = 1;
                const int cells = 1 + static_cast<int>(rng() % 4);
                for (int c = 0; c < cells; ++c)
                    r->cells.push_back(grid.getCell(static_cast<int>(rng() % spread), static_cast<int>(rng() % spread)));
                r->bound();
                u->add_region(std::move(r));
                list.push_back(u.get());
                // Moving the unique_ptr leaves the object in place, so the raw pointer in list
                // stays valid while owned lives.
                owned.push_back(std::move(u));
            }
            init_local_CenTra(list, &data, &grid, 0, &dense, 0.0, static_cast<RegionDistance>(dfunc));
            ASSERT_EQ(data.centra_regions.size(), list.size());
            for (region* a : data.centra_regions) {
                double want = 0.0;
                for (region* b : data.centra_regions)
                    want += dfunc == 1 ? a->min_distance(b, grid.side) : a->mbr_distance(b, grid.side);
                // Exact equality, so weighting a shared extent must give the same double as adding
                // its pairs one by one, including the pair of a region with itself.
                EXPECT_EQ(a->distance, want);
                EXPECT_EQ(a->merged, 0);
            }
            // data is declared before owned and so destroyed after it; clearing here leaves no
            // region pointers in it by then.
            data.centra_regions.clear();
        }
    }
}

TEST(Fixed6, SameCharactersAsTheCLibrary) {
    std::mt19937_64 rng(7);
    // A failed ASSERT_EQ returns from this lambda only, so the remaining values are still checked.
    auto check = [](double v) {
        std::string got;
        append_fixed6(got, v);
        // The largest double has 309 integer digits; sign, point, six decimals and the terminator
        // bring that to 318.
        char want[400];
        std::snprintf(want, sizeof want, "%.6f", v);
        ASSERT_EQ(got, want) << "for " << v;
    };
    // 4294967295.9999995 must carry through all its decimals to 4294967296.000000, and -0.0 and
    // -1e-300 keep their sign as -0.000000.
    const double special[] = {0.0,    -0.0,  0.5e-6, -0.5e-6, 1.5e-6,         2.5e-6, 4294967295.9999995,
                              4294967296.0, 1e300, -1e-300, 123.4565, 0.1, 1e22, 12.5, -3.0, 1e-7};
    for (double v : special) check(v);
    for (int i = 0; i < 200000; ++i) {
        double v;
        switch (i % 5) {
            case 0: v = std::uniform_real_distribution<double>(-1e7, 1e7)(rng); break;
            case 1: v = std::round(std::uniform_real_distribution<double>(-1e8, 1e8)(rng) * 10) / 10; break;
            // Dividing by a power of two can give exact ties: odd multiples of 1/128, such as
            // 0.0078125, lie halfway between two six-decimal numbers.
            case 2: v = static_cast<double>(static_cast<int64_t>(rng())) / static_cast<double>(1ull << (rng() % 60)); break;
            case 3: {
                uint64_t bits = rng();
                std::memcpy(&v, &bits, sizeof v);
                if (!std::isfinite(v)) v = 1.0;
                break;
            }
            // Multiples of 5e-7 from -0.5 to 0.5. Odd ones, such as 3 * 5e-7 = 1.5e-6, lie next to
            // a rounding midpoint, and the stored double decides the direction.
            default: v = (static_cast<long long>(rng() % 2000001) - 1000000) * 0.0000005;
        }
        check(v);
    }
}

}  // namespace
