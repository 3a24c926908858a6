// Uncertain trajectories: slicing of the bound records by time, the sample regions and their marks,
// gap samples, the uncertainty values and copies.
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "db.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "test_util.h"

using namespace untra;

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// A database over x 0..100, y 0..100 with side 10 and the time span [min_t, max_t]; its trajectories
// get their rectangles and times by hand.
std::unique_ptr<db> hand_db(double min_t, double max_t) {
    auto d = std::make_unique<db>();
    d->min_x = 0;
    d->max_x = 100;
    d->min_y = 0;
    d->max_y = 100;
    d->min_t = min_t;
    d->max_t = max_t;
    d->side = 10;
    return d;
}

struct Record {
    double t;
    bound b;
};

void add_trajectory(db& d, const std::vector<Record>& records) {
    auto t = std::make_unique<Trajectory>();
    t->id = static_cast<int>(d.trajectories.size());
    for (const Record& r : records) {
        t->times.push_back(r.t);
        t->bounds.push_back(std::make_unique<bound>(r.b));
    }
    d.trajectories.push_back(std::move(t));
}

// The main grid laid like hand_db's databases.
std::unique_ptr<Grid> main_grid() { return std::make_unique<Grid>(0, 0, 100, 100, 10); }

Pairs cells_of(const region* r) {
    Pairs p;
    for (const Cell* c : r->cells) p.emplace_back(c->x_index, c->y_index);
    return p;
}

// One cell, or a row of columns x_lo..x_hi.
bound cell(int x, int y) { return bound(x, y, x, y); }
bound row(int x_lo, int x_hi, int y) { return bound(x_lo, y, x_hi, y); }

TEST(LoadUntras, SliceBoundsBelongToBothSlicesAndMinTimeToTheFirst) {
    // tau 3 over [0.1, 0.7]: w = 0.6 / 3; the boundaries are computed as the loader computes them.
    auto d = hand_db(0.1, 0.7);
    const double w = (d->max_t - d->min_t) / 3;
    const double b1 = d->min_t + w * 1;
    const double b2 = d->min_t + w * 2;
    add_trajectory(*d, {{0.1, cell(1, 1)}, {b1, cell(2, 2)}, {b2, cell(3, 3)}, {0.6, cell(4, 4)}});
    auto g = main_grid();
    d->load_untras(3, g.get());

    EXPECT_EQ(d->tau, 3);
    ASSERT_EQ(d->untras.size(), 1u);
    const UnTra& u = *d->untras[0];
    ASSERT_EQ(u.regions.size(), 3u);
    EXPECT_EQ(cells_of(u.regions[0]), (Pairs{{1, 1}, {2, 2}}));  // min_t, and the first boundary
    EXPECT_EQ(cells_of(u.regions[1]), (Pairs{{2, 2}, {3, 3}}));  // both boundaries
    EXPECT_EQ(cells_of(u.regions[2]), (Pairs{{3, 3}, {4, 4}}));  // the second boundary, and t 0.6
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(u.regions[k]->id, k + 1);
        EXPECT_EQ(u.times[k], d->min_t + w * k);
        EXPECT_EQ(u.Mem[k], 2.0);
        EXPECT_EQ(u.NonMem[k], 0.0);
        EXPECT_EQ(u.Hes[k], 0.0);
    }
    EXPECT_EQ(u.num_cells, 6);
}

TEST(LoadUntras, RecordAtTheEndOfTheTimeSpanIsInTheLastSlice) {
    // Over [0, 3600] with tau 21, min_t + w * 21 rounds to 3599.9999999999995: the last slice still
    // ends at max_t, so the record at 3600 is kept.
    auto d = hand_db(0, 3600);
    const double w = (d->max_t - d->min_t) / 21;
    ASSERT_LT(d->min_t + w * 21, 3600.0);
    add_trajectory(*d, {{0, cell(1, 1)}, {3600, cell(5, 5)}});
    auto g = main_grid();
    d->load_untras(21, g.get());
    const UnTra& u = *d->untras[0];
    ASSERT_EQ(u.regions.size(), 21u);
    EXPECT_EQ(cells_of(u.regions[20]), (Pairs{{5, 5}}));
    EXPECT_EQ(u.regions[20]->id, 21);
    EXPECT_EQ(u.num_cells, 2);
}

TEST(LoadUntras, UnvisitedSlicesAreGapSamples) {
    // tau 3 over [0, 30]: w = 10; slice starts 0, 10, 20.
    auto d = hand_db(0, 30);
    add_trajectory(*d, {{15, cell(5, 5)}});  // visits slice 2 only
    add_trajectory(*d, {});                  // visits no slice
    auto g = main_grid();
    d->load_untras(3, g.get());

    ASSERT_EQ(d->untras.size(), 2u);
    const UnTra& u = *d->untras[0];
    EXPECT_EQ(u.id, 0);
    ASSERT_EQ(u.regions.size(), 3u);
    EXPECT_EQ(u.regions[0]->id, -1);
    EXPECT_TRUE(u.regions[0]->cells.empty());
    EXPECT_EQ(u.regions[1]->id, 2);
    EXPECT_EQ(cells_of(u.regions[1]), (Pairs{{5, 5}}));
    EXPECT_EQ(u.regions[2]->id, -1);
    EXPECT_TRUE(u.regions[2]->cells.empty());
    EXPECT_EQ(u.times, (std::vector<double>{0, 10, 20}));
    EXPECT_EQ(u.Mem, (std::vector<double>{0, 1, 0}));
    EXPECT_EQ(u.NonMem, (std::vector<double>{1, 0, 1}));
    EXPECT_EQ(u.Hes, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(u.num_cells, 1);

    const UnTra& v = *d->untras[1];
    EXPECT_EQ(v.id, 1);
    ASSERT_EQ(v.regions.size(), 3u);
    for (const region* r : v.regions) {
        EXPECT_EQ(r->id, -1);
        EXPECT_TRUE(r->cells.empty());
    }
    EXPECT_EQ(v.Mem, (std::vector<double>{0, 0, 0}));
    EXPECT_EQ(v.NonMem, (std::vector<double>{1, 1, 1}));
    EXPECT_EQ(v.num_cells, 0);
}

TEST(LoadUntras, ZeroCountCellsRepeatAndMarksAreClearedAfterwards) {
    auto g = main_grid();
    g->getCell(0, 0)->count = 2;
    g->getCell(1, 0)->count = 0;
    g->getCell(2, 0)->count = 5;
    g->getCell(3, 0)->count = 1;
    // tau 2 over [0, 20]: slice 1 [0, 10] holds three overlapping rows, slice 2 [10, 20] one.
    auto d = hand_db(0, 20);
    add_trajectory(*d, {{2, row(0, 1, 0)}, {4, row(1, 2, 0)}, {6, row(2, 3, 0)}, {15, row(0, 1, 0)}});
    d->load_untras(2, g.get());

    const UnTra& u = *d->untras[0];
    ASSERT_EQ(u.regions.size(), 2u);
    // (1, 0) has count 0 in the main grid, so the second row takes it again; (2, 0) has count 5, so
    // the third row does not.
    EXPECT_EQ(cells_of(u.regions[0]), (Pairs{{0, 0}, {1, 0}, {1, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(u.Mem[0], 5.0);
    EXPECT_EQ(u.regions[0]->density, 2 + 0 + 0 + 5 + 1);
    // A new slice starts with no marks: (0, 0) is taken again.
    EXPECT_EQ(cells_of(u.regions[1]), (Pairs{{0, 0}, {1, 0}}));
    EXPECT_EQ(u.Mem[1], 2.0);
    EXPECT_EQ(u.regions[1]->density, 2 + 0);
    EXPECT_EQ(u.num_cells, 5 + 2);

    // The regions point to the loader's own grid, whose marks are all cleared again; the main grid
    // keeps its counts.
    for (const region* r : u.regions) {
        for (const Cell* c : r->cells) {
            EXPECT_EQ(c->count, 0);
            EXPECT_NE(c, g->getCell(c->x_index, c->y_index));
        }
    }
    EXPECT_EQ(g->getCell(0, 0)->count, 2);
    EXPECT_EQ(g->getCell(2, 0)->count, 5);
}

TEST(LoadUntras, EqualTimesPutEveryRecordIntoEverySlice) {
    // min_t = max_t = 5: w = 0 and every slice is [5, 5].
    auto d = hand_db(5, 5);
    add_trajectory(*d, {{5, cell(1, 1)}, {5, bound(2, 2, 2, 3)}});
    auto g = main_grid();
    d->load_untras(3, g.get());

    const UnTra& u = *d->untras[0];
    ASSERT_EQ(u.regions.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(u.regions[k]->id, k + 1);
        EXPECT_EQ(cells_of(u.regions[k]), (Pairs{{1, 1}, {2, 2}, {2, 3}}));
        EXPECT_EQ(u.times[k], 5.0);
        EXPECT_EQ(u.Mem[k], 3.0);
    }
    EXPECT_EQ(u.num_cells, 9);
}

TEST(LoadUntras, NoSliceWithTauZero) {
    auto d = hand_db(0, 10);
    add_trajectory(*d, {{5, cell(1, 1)}});
    auto g = main_grid();
    d->load_untras(0, g.get());
    EXPECT_EQ(d->tau, 0);
    ASSERT_EQ(d->untras.size(), 1u);
    const UnTra& u = *d->untras[0];
    EXPECT_TRUE(u.regions.empty());
    EXPECT_TRUE(u.times.empty());
    EXPECT_TRUE(u.Mem.empty());
    EXPECT_TRUE(u.NonMem.empty());
    EXPECT_TRUE(u.Hes.empty());
    EXPECT_EQ(u.num_cells, 0);
}

TEST(ComputeUncertainty, ComparesWorkingAndReferenceCellCounts) {
    // tau 4 over [0, 40]: w = 10. The working trajectory has 4 + 4 + 0 + 2 = 10 cells, slice 3 a gap;
    // the reference trajectory has 3, 1 and 1 cells and a gap in slice 4.
    auto work = hand_db(0, 40);
    add_trajectory(*work, {{5, row(0, 3, 0)}, {15, row(0, 3, 1)}, {35, row(0, 1, 2)}});
    auto ref = hand_db(0, 40);
    add_trajectory(*ref, {{5, row(0, 2, 0)}, {15, cell(0, 1)}, {25, cell(0, 2)}});
    auto g = main_grid();
    ref->load_untras(4, g.get());
    work->load_untras(4, g.get());
    work->compute_Uncertainty(ref.get(), g.get());

    const UnTra& u = *work->untras[0];
    EXPECT_EQ(u.num_cells, 10);
    // N 10, W 4, R 3: Mem 3/10, NonMem (10 - 4)/10, Hes (4 - 3)/10.
    EXPECT_DOUBLE_EQ(u.Mem[0], 0.3);
    EXPECT_DOUBLE_EQ(u.NonMem[0], 0.6);
    EXPECT_DOUBLE_EQ(u.Hes[0], 0.1);
    // N 10, W 4, R 1: 1/10, 6/10, 3/10.
    EXPECT_DOUBLE_EQ(u.Mem[1], 0.1);
    EXPECT_DOUBLE_EQ(u.NonMem[1], 0.6);
    EXPECT_DOUBLE_EQ(u.Hes[1], 0.3);
    // A gap on either side keeps the values of the load: the working gap, and the working count 2.
    EXPECT_EQ(u.Mem[2], 0.0);
    EXPECT_EQ(u.NonMem[2], 1.0);
    EXPECT_EQ(u.Hes[2], 0.0);
    EXPECT_EQ(u.Mem[3], 2.0);
    EXPECT_EQ(u.NonMem[3], 0.0);
    EXPECT_EQ(u.Hes[3], 0.0);

    // The reference keeps its cell counts.
    const UnTra& v = *ref->untras[0];
    EXPECT_EQ(v.Mem, (std::vector<double>{3, 1, 1, 0}));
    EXPECT_EQ(v.NonMem, (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(v.Hes, (std::vector<double>{0, 0, 0, 0}));
}

TEST(LoadUntras, SliceWhoseRectanglesCoverNoCellIsAGap) {
    // Side 10 over x 0..100, y 0..100. Trajectory a samples (0, 50) at t 0, (50, 50) at t 10 and
    // (100, 50) at t 20; b only spans the y extent. tau 3: slices [0, 6.67], [6.67, 13.3], [13.3, 20].
    // With epsilon 5 the sample on the left edge widens to x -5..5: -5 is left of the extent and is
    // looked up at 0 + 10, column 1, while 5 is in column 0, so its rectangle is columns 1..0.
    testutil::TempDir dir;
    dir.write("in.txt", "a 3 0 0 50 10 50 50 20 100 50\nb 2 0 50 0 20 50 100\n");
    const std::string path = dir.file("in.txt");
    db ref(path.c_str());
    db work(path.c_str());
    ref.side = work.side = 10;
    Grid g(work.min_x, work.min_y, work.max_x, work.max_y, work.side);
    ref.set_density(&g, 0.0);
    work.set_density(&g, 5.0);
    ASSERT_EQ(work.trajectories[0]->bounds.size(), 3u);
    const bound& edge = *work.trajectories[0]->bounds[0];
    ASSERT_GT(edge.x_lo, edge.x_hi);

    ref.load_untras(3, &g);
    work.load_untras(3, &g);
    work.compute_Uncertainty(&ref, &g);

    const UnTra& u = *work.untras[0];
    ASSERT_EQ(u.regions.size(), 3u);
    // Slice 1 holds only the inverted rectangle: a gap like an unvisited slice.
    EXPECT_EQ(u.regions[0]->id, -1);
    EXPECT_TRUE(u.regions[0]->cells.empty());
    EXPECT_EQ(u.times[0], 0.0);
    EXPECT_EQ(u.Mem[0], 0.0);
    EXPECT_EQ(u.NonMem[0], 1.0);
    EXPECT_EQ(u.Hes[0], 0.0);
    // Slice 2: (50, 50) widens to columns 4..5, rows 4..5, 4 cells. Slice 3: (100, 50) widens to
    // x 95..105, 105 looked up at 100 - 10: column 9, rows 4..5, 2 cells. N = 4 + 2 = 6; the reference
    // has one cell in each slice.
    EXPECT_EQ(u.num_cells, 6);
    EXPECT_EQ(u.regions[1]->id, 2);
    EXPECT_EQ(cells_of(u.regions[1]), (Pairs{{4, 4}, {4, 5}, {5, 4}, {5, 5}}));
    EXPECT_DOUBLE_EQ(u.Mem[1], 1.0 / 6);
    EXPECT_DOUBLE_EQ(u.NonMem[1], 2.0 / 6);
    EXPECT_DOUBLE_EQ(u.Hes[1], 3.0 / 6);
    EXPECT_EQ(u.regions[2]->id, 3);
    EXPECT_EQ(cells_of(u.regions[2]), (Pairs{{9, 4}, {9, 5}}));
    EXPECT_DOUBLE_EQ(u.Mem[2], 1.0 / 6);
    EXPECT_DOUBLE_EQ(u.NonMem[2], 4.0 / 6);
    EXPECT_DOUBLE_EQ(u.Hes[2], 1.0 / 6);

    // The reference sample of slice 1 is the single cell (0, 5).
    EXPECT_EQ(cells_of(ref.untras[0]->regions[0]), (Pairs{{0, 5}}));

    // Gap samples are the only empty regions, and no hesitation is negative.
    for (const db* d : {&ref, &work}) {
        for (const auto& t : d->untras) {
            for (size_t k = 0; k < t->regions.size(); ++k) {
                EXPECT_EQ(t->regions[k]->cells.empty(), t->regions[k]->id == -1);
                EXPECT_GE(t->Hes[k], 0.0);
            }
        }
    }
}

TEST(InsertUnTra, CopiesSharesCellsAndStartsFreshValues) {
    auto d = hand_db(0, 20);
    add_trajectory(*d, {{5, row(1, 2, 3)}});  // slice 1 real, slice 2 a gap
    auto g = main_grid();
    g->getCell(1, 3)->count = 4;
    d->load_untras(2, g.get());
    UnTra& src = *d->untras[0];
    src.id = 7;
    src.voting = 3.0;
    src.voting_norm = 4.0;
    src.sampled = 1;
    for (region* r : src.regions) {
        r->voting = 0.7;
        r->merged = 1;
        r->distance = 2.5;
    }

    db copy;
    copy.insert_UnTra(&src);
    ASSERT_EQ(copy.untras.size(), 1u);
    const UnTra& u = *copy.untras[0];
    EXPECT_EQ(u.id, 7);
    EXPECT_EQ(u.voting, 0.0);
    EXPECT_EQ(u.voting_norm, 0.0);
    EXPECT_EQ(u.sampled, 0);
    EXPECT_EQ(u.num_cells, 0);
    EXPECT_TRUE(u.Mem.empty());
    EXPECT_TRUE(u.NonMem.empty());
    EXPECT_TRUE(u.Hes.empty());
    EXPECT_EQ(u.times, src.times);
    ASSERT_EQ(u.regions.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        const region* a = src.regions[k];
        const region* b = u.regions[k];
        EXPECT_NE(a, b);
        EXPECT_EQ(b->cells, a->cells);  // the same cells, not copies of them
        EXPECT_EQ(b->id, a->id);
        EXPECT_EQ(b->density, a->density);
        EXPECT_EQ(b->merged, 1);
        EXPECT_EQ(b->distance, 2.5);
        EXPECT_EQ(b->voting, 0.0);
        EXPECT_EQ(a->voting, 0.7);
    }
    EXPECT_EQ(u.regions[0]->id, 1);
    EXPECT_EQ(u.regions[0]->density, 4);
    EXPECT_EQ(u.regions[1]->id, -1);
}

}  // namespace
