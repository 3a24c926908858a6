// Cell rectangles of trajectories: the six walks across grid lines (markers, order of travel, ties
// at grid corners, times), the bound rules marker by marker, filling a database's rectangles with and
// without interpolation, and the cells a trajectory covers with their density count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <ostream>
#include <utility>
#include <vector>

#include "db.h"
#include "db/trajectory.h"
#include "grid.h"

using namespace untra;

namespace {

struct Rect {
    int x_lo, y_lo, x_hi, y_hi;
    bool operator==(const Rect& o) const {
        return x_lo == o.x_lo && y_lo == o.y_lo && x_hi == o.x_hi && y_hi == o.y_hi;
    }
};

std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "[" << r.x_lo << ".." << r.x_hi << " x " << r.y_lo << ".." << r.y_hi << "]";
}

Rect cell(int i, int j) { return Rect{i, j, i, j}; }

Rect rect_of(const bound& b) { return Rect{b.x_lo, b.y_lo, b.x_hi, b.y_hi}; }

std::vector<Rect> rects(const Trajectory& t, size_t from = 0) {
    std::vector<Rect> out;
    for (size_t k = from; k < t.bounds.size(); ++k) out.push_back(rect_of(*t.bounds[k]));
    return out;
}

void expect_times(const std::vector<double>& got, const std::vector<double>& want, size_t from = 0) {
    ASSERT_EQ(got.size(), want.size() + from);
    for (size_t k = 0; k < want.size(); ++k) EXPECT_DOUBLE_EQ(got[k + from], want[k]) << "time " << k + from;
}

struct Sample {
    double t, x, y;
};

std::unique_ptr<Trajectory> make_trajectory(const std::vector<Sample>& samples, int id = 0) {
    auto tr = std::make_unique<Trajectory>();
    tr->id = id;
    tr->n_points = static_cast<int>(samples.size());
    for (const Sample& s : samples) {
        auto p = std::make_unique<point>();
        p->t = s.t;
        p->x = s.x;
        p->y = s.y;
        tr->points.push_back(std::move(p));
    }
    return tr;
}

// A database holding the given trajectories, with the extent the loader would find and `side`.
std::unique_ptr<db> make_db(const std::vector<std::vector<Sample>>& trajectories, double side) {
    auto d = std::make_unique<db>();
    d->max_x = d->max_y = d->max_t = -DBL_MAX;
    d->min_x = d->min_y = d->min_t = DBL_MAX;
    d->side = side;
    for (const auto& samples : trajectories) {
        for (const Sample& s : samples) {
            d->max_t = std::max(d->max_t, s.t), d->min_t = std::min(d->min_t, s.t);
            d->max_x = std::max(d->max_x, s.x), d->min_x = std::min(d->min_x, s.x);
            d->max_y = std::max(d->max_y, s.y), d->min_y = std::min(d->min_y, s.y);
        }
        d->trajectories.push_back(make_trajectory(samples, static_cast<int>(d->trajectories.size())));
    }
    return d;
}

// ---- walks ------------------------------------------------------------------------------------

enum class Walk { PosInc, NegInc, PosDec, NegDec, Horizontal, Vertical };

struct WalkCase {
    const char* name;
    Walk walk;
    Sample p1, p2;
    double epsilon;
    int directional;
    std::vector<double> times;
    std::vector<Rect> bounds;
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.name; }

class Walks : public ::testing::TestWithParam<WalkCase> {};

void run_walk(Trajectory& tr, const WalkCase& c, point* p1, point* p2, Grid* g) {
    switch (c.walk) {
        case Walk::PosInc: tr.find_cells_pos_inc(p1, p2, g, c.epsilon, c.directional); break;
        case Walk::NegInc: tr.find_cells_neg_inc(p1, p2, g, c.epsilon, c.directional); break;
        case Walk::PosDec: tr.find_cells_pos_dec(p1, p2, g, c.epsilon, c.directional); break;
        case Walk::NegDec: tr.find_cells_neg_dec(p1, p2, g, c.epsilon, c.directional); break;
        case Walk::Horizontal: tr.find_cells_horizontal(p1, p2, g, c.epsilon); break;
        case Walk::Vertical: tr.find_cells_vertical(p1, p2, g, c.epsilon); break;
    }
}

TEST_P(Walks, CrossingsInOrderOfTravel) {
    const WalkCase& c = GetParam();
    Grid g(0, 0, 100, 100, 10);
    auto tr = make_trajectory({c.p1, c.p2});
    point* p1 = tr->points[0].get();
    point* p2 = tr->points[1].get();
    p1->interpolation(p2);
    run_walk(*tr, c, p1, p2, &g);
    expect_times(tr->times, c.times);
    EXPECT_EQ(rects(*tr), c.bounds);
}

TEST_P(Walks, ChosenByInterpolationFromTheDirection) {
    // The same segment as a trajectory: its first sample's rectangle and time, then the walk's.
    const WalkCase& c = GetParam();
    Grid g(0, 0, 100, 100, 10);
    auto d = make_db({{c.p1, c.p2}}, 10);
    EXPECT_EQ(d->interpolation(&g, c.epsilon, 0, c.directional), 0);
    const Trajectory& tr = *d->trajectories[0];
    ASSERT_FALSE(tr.times.empty());
    EXPECT_EQ(tr.times[0], c.p1.t);
    expect_times(tr.times, c.times, 1);
    EXPECT_EQ(rects(tr, 1), c.bounds);
}

// Side 10. Times: D is the segment's length, v = D / dt, a crossing at distance r from p1 has the
// time p1.t + r / v. Every segment below crosses its lines at a quarter, half and three quarters of
// its length (or at thirds, for the 30-unit vertical ones).
INSTANTIATE_TEST_SUITE_P(
    Traversal, Walks,
    ::testing::Values(
        // slope 0.5, intercept 2.5: x-lines at (10, 7.5) and (20, 12.5) with marker 0, the y-line at
        // (15, 10) with marker 1; each directional rectangle is the cell entered.
        WalkCase{"PosInc", Walk::PosInc, {0, 5, 5}, {10, 25, 15}, 0, 1, {2.5, 5, 7.5},
                 {cell(1, 0), cell(1, 1), cell(2, 1)}},
        // epsilon 3 shows the markers: marker 0 at (10, 7.5) spans col(10)..col(13) x row(4.5)..row(10.5);
        // marker 1 at (15, 10) spans col(12)..col(18) x row(10)..row(13); marker 0 at (20, 12.5).
        WalkCase{"PosIncMarkersWidened", Walk::PosInc, {0, 5, 5}, {10, 25, 15}, 3, 1, {2.5, 5, 7.5},
                 {{1, 0, 1, 1}, {1, 1, 1, 1}, {2, 0, 2, 1}}},
        // not directional: plain rectangles, x - e to x + e and y - e to y + e.
        WalkCase{"PosIncPlain", Walk::PosInc, {0, 5, 5}, {10, 25, 15}, 3, 0, {2.5, 5, 7.5},
                 {{0, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 2, 1}}},
        // backwards: x-lines 20 then 10 (marker 2), y-line 10 (marker 3), in descending x.
        WalkCase{"PosDec", Walk::PosDec, {0, 25, 15}, {10, 5, 5}, 0, 1, {2.5, 5, 7.5},
                 {cell(1, 1), cell(1, 0), cell(0, 0)}},
        // e >= s/2: marker 2 takes col(x) with rows row(y-6)..row(y+6); marker 3 spans col(9)..col(21) x row(0).
        // Each x-line rectangle is then widened to the column entered, one to the left of the line.
        WalkCase{"PosDecWidened", Walk::PosDec, {0, 25, 15}, {10, 5, 5}, 6, 1, {2.5, 5, 7.5},
                 {{1, 0, 2, 1}, {0, 0, 2, 0}, {0, 0, 1, 1}}},
        // plain markers 0 and 2: marker 2 at (15, 10) ends at row(10 - 10) = 0, below its first row 1;
        // widened to the cell entered, (1, 0). The x-line rectangles take in the column to the left.
        WalkCase{"PosDecPlain", Walk::PosDec, {0, 25, 15}, {10, 5, 5}, 0, 0, {2.5, 5, 7.5},
                 {{1, 1, 2, 1}, cell(1, 0), {0, 0, 1, 0}}},
        // slope -0.5, intercept 17.5, towards smaller x: (20, 7.5) marker 4, (15, 10) marker 5,
        // (10, 12.5) marker 4.
        WalkCase{"NegInc", Walk::NegInc, {0, 25, 5}, {10, 5, 15}, 0, 1, {2.5, 5, 7.5},
                 {cell(1, 0), cell(1, 1), cell(0, 1)}},
        WalkCase{"NegIncPlain", Walk::NegInc, {0, 25, 5}, {10, 5, 15}, 0, 0, {2.5, 5, 7.5},
                 {{1, 0, 2, 0}, cell(1, 1), {0, 1, 1, 1}}},
        // towards larger x and smaller y: (10, 12.5) marker 6, (15, 10) marker 7, (20, 7.5) marker 6.
        WalkCase{"NegDec", Walk::NegDec, {0, 5, 15}, {10, 25, 5}, 0, 1, {2.5, 5, 7.5},
                 {cell(1, 1), cell(1, 0), cell(2, 0)}},
        WalkCase{"NegDecPlain", Walk::NegDec, {0, 5, 15}, {10, 25, 5}, 0, 0, {2.5, 5, 7.5},
                 {cell(1, 1), cell(1, 0), cell(2, 0)}},
        // Through the corners (10, 10) and (20, 20): ascending x puts the y-line crossing (marker 1,
        // col(7)..col(13) x row(10)..row(13)) before the x-line one (marker 0, col(10)..col(13) x row(7)..row(13)).
        WalkCase{"PosIncCornerTie", Walk::PosInc, {0, 5, 5}, {20, 25, 25}, 3, 1, {5, 5, 15, 15},
                 {{0, 1, 1, 1}, {1, 0, 1, 1}, {1, 2, 2, 2}, {2, 1, 2, 2}}},
        // descending x keeps the x-line crossing (marker 2: col(x - s)) before the y-line one (marker 3: row(y - s)).
        WalkCase{"PosDecCornerTie", Walk::PosDec, {0, 25, 25}, {20, 5, 5}, 0, 1, {5, 5, 15, 15},
                 {cell(1, 2), cell(2, 1), cell(0, 1), cell(1, 0)}},
        // slope -1 through (20, 10) and (10, 20), descending x: marker 4 before marker 5.
        WalkCase{"NegIncCornerTie", Walk::NegInc, {0, 25, 5}, {20, 5, 25}, 0, 1, {5, 5, 15, 15},
                 {cell(1, 1), cell(2, 1), cell(0, 2), cell(1, 2)}},
        // slope -1 through (10, 20) and (20, 10), ascending x: marker 7 before marker 6.
        WalkCase{"NegDecCornerTie", Walk::NegDec, {0, 5, 25}, {20, 25, 5}, 0, 1, {5, 5, 15, 15},
                 {cell(1, 1), cell(1, 2), cell(2, 0), cell(2, 1)}},
        // dt = 0: every crossing has p1's time.
        WalkCase{"EqualTimes", Walk::PosInc, {3, 5, 5}, {3, 25, 15}, 0, 1, {3, 3, 3},
                 {cell(1, 0), cell(1, 1), cell(2, 1)}},
        // dt < 0: the times run back from p1's.
        WalkCase{"TimeRunsBack", Walk::PosInc, {10, 5, 5}, {0, 25, 15}, 0, 1, {7.5, 5, 2.5},
                 {cell(1, 0), cell(1, 1), cell(2, 1)}},
        // x = 20 then x = 10; each rectangle holds the column being left and the one entered.
        WalkCase{"HorizontalLeftwards", Walk::Horizontal, {0, 25, 5}, {10, 5, 5}, 0, 1, {2.5, 7.5},
                 {{1, 0, 2, 0}, {0, 0, 1, 0}}},
        WalkCase{"HorizontalRightwards", Walk::Horizontal, {0, 5, 5}, {10, 25, 5}, 0, 1, {2.5, 7.5},
                 {cell(1, 0), cell(2, 0)}},
        // y = 30, 20, 10 at distances 5, 15, 25 with speed 1.
        WalkCase{"VerticalDownwards", Walk::Vertical, {0, 5, 35}, {30, 5, 5}, 0, 1, {5, 15, 25},
                 {{0, 2, 0, 3}, {0, 1, 0, 2}, {0, 0, 0, 1}}},
        WalkCase{"VerticalUpwards", Walk::Vertical, {0, 5, 5}, {30, 5, 35}, 0, 1, {5, 15, 25},
                 {cell(0, 1), cell(0, 2), cell(0, 3)}},
        // axis-parallel walks use the plain rectangle also when directional: col(11 - 3) = 0, not col(11) = 1.
        WalkCase{"VerticalPlainWhenDirectional", Walk::Vertical, {0, 11, 5}, {30, 11, 35}, 3, 1, {5, 15, 25},
                 {{0, 0, 1, 1}, {0, 1, 1, 2}, {0, 2, 1, 3}}}),
    [](const ::testing::TestParamInfo<WalkCase>& p) { return std::string(p.param.name); });

// ---- bound rules ------------------------------------------------------------------------------

enum class Rule { First, Plain, Directional };

struct BoundCase {
    const char* name;
    Rule rule;
    double marker, x, y, epsilon;
    Rect want;
};

void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class BoundRules : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundRules, RectangleOnTheGrid) {
    const BoundCase& c = GetParam();
    Grid g(0, 0, 100, 100, 10);
    point q;
    q.set(c.x, c.y);
    q.t = c.marker;
    std::unique_ptr<bound> b = c.rule == Rule::First ? q.set_bound_first(c.epsilon, &g)
                               : c.rule == Rule::Plain ? q.set_bound(c.epsilon, &g)
                                                       : q.directional_bound(c.epsilon, &g);
    EXPECT_EQ(rect_of(*b), c.want);
}

// Grid x 0..100, y 0..100, side 10.
INSTANTIATE_TEST_SUITE_P(
    Traversal, BoundRules,
    ::testing::Values(
        BoundCase{"Marker3", Rule::Directional, 3, 15, 10, 0, cell(1, 0)},
        BoundCase{"Marker2", Rule::Directional, 2, 20, 12.5, 0, cell(1, 1)},
        // e >= s/2: column col(20) = 2, rows row(6.5) .. row(18.5)
        BoundCase{"Marker2Epsilon6", Rule::Directional, 2, 20, 12.5, 6, {2, 0, 2, 1}},
        BoundCase{"Marker2EpsilonHalfSide", Rule::Directional, 2, 20, 12.5, 5, {2, 0, 2, 1}},
        // e < s/2: column col(20 - 10) = 1
        BoundCase{"Marker2EpsilonBelowHalfSide", Rule::Directional, 2, 20, 12.5, 4.9, {1, 0, 1, 1}},
        // col(9) .. col(21) on row(10 - 10)
        BoundCase{"Marker3Epsilon6", Rule::Directional, 3, 15, 10, 6, {0, 0, 2, 0}},
        // col(10) .. col(13) x row(4.5) .. row(10.5)
        BoundCase{"Marker0", Rule::Directional, 0, 10, 7.5, 3, {1, 0, 1, 1}},
        // col(12) .. col(18) x row(10) .. row(13)
        BoundCase{"Marker1", Rule::Directional, 1, 15, 10, 3, {1, 1, 1, 1}},
        BoundCase{"Marker5", Rule::Directional, 5, 15, 10, 3, {1, 1, 1, 1}},
        // col(20 - 10) .. col(20 + 3 - 10) x row(4.5) .. row(10.5)
        BoundCase{"Marker4", Rule::Directional, 4, 20, 7.5, 3, {1, 0, 1, 1}},
        BoundCase{"Marker6", Rule::Directional, 6, 10, 12.5, 3, {1, 0, 1, 1}},
        // e = 0: rows row(10 - 10) .. row(10 - 10)
        BoundCase{"Marker7", Rule::Directional, 7, 15, 10, 0, cell(1, 0)},
        // e != 0: first row row(30 - 15) = 1, last row row(30 - 10) = 2, columns col(0) .. col(30)
        BoundCase{"Marker7Epsilon15", Rule::Directional, 7, 15, 30, 15, {0, 1, 3, 2}},
        // plain marker 2 ends at row(y + e - s); the integer part of t is the marker
        BoundCase{"PlainMarker2", Rule::Plain, 2, 15, 10, 0, {1, 1, 1, 0}},
        BoundCase{"PlainMarkerIntegerPart", Rule::Plain, 2.9, 15, 10, 0, {1, 1, 1, 0}},
        BoundCase{"PlainMarker2Epsilon6", Rule::Plain, 2, 15, 10, 6, {0, 0, 2, 0}},
        BoundCase{"PlainMarker3", Rule::Plain, 3, 15, 10, 6, {0, 0, 2, 1}},
        BoundCase{"First", Rule::First, 0, 15, 10, 6, {0, 0, 2, 1}},
        // col(85) .. col(105), row(85) .. row(105): 105 lies beyond 100 and is looked up at 90
        BoundCase{"FirstClamped", Rule::First, 0, 95, 95, 10, {8, 8, 9, 9}}),
    [](const ::testing::TestParamInfo<BoundCase>& p) { return std::string(p.param.name); });

// ---- filling a database's rectangles ----------------------------------------------------------

struct FillCase {
    const char* name;
    bool interpolate;
    double epsilon;
    std::vector<double> times;
    std::vector<Rect> bounds;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

class ThreeSamples : public ::testing::TestWithParam<FillCase> {};

TEST_P(ThreeSamples, TimesAndRectangles) {
    const FillCase& c = GetParam();
    Grid g(0, 0, 100, 100, 10);
    auto d = make_db({{{0, 5, 5}, {10, 25, 15}, {20, 25, 35}}}, 10);
    if (c.interpolate)
        EXPECT_EQ(d->interpolation(&g, c.epsilon, 3, 1), 0);
    else
        d->set_density(&g, c.epsilon);
    const Trajectory& tr = *d->trajectories[0];
    expect_times(tr.times, c.times);
    EXPECT_EQ(rects(tr), c.bounds);
    for (const Cell& cl : g.cells) ASSERT_EQ(cl.count, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Traversal, ThreeSamples,
    ::testing::Values(
        // first sample, the oblique walk to (25, 15), then the vertical walk crossing y = 20 and 30
        // at 10 + 5/2 and 10 + 15/2.
        FillCase{"WithInterpolation", true, 0, {0, 2.5, 5, 7.5, 12.5, 17.5},
                 {cell(0, 0), cell(1, 0), cell(1, 1), cell(2, 1), cell(2, 2), cell(2, 3)}},
        FillCase{"WithoutInterpolation", false, 0, {0, 10, 20}, {cell(0, 0), cell(2, 1), cell(2, 3)}},
        // Against the database's own grid, extent x 5..25, y 5..35: (5, 5) looks up -5 and 15 at 15;
        // (25, 15) spans col(15) .. col(35 -> 15) x row(5) .. row(25); (25, 35) row(25) .. row(45 -> 25).
        // On the 0..100 grid handed in, (25, 35) would reach row(45) = 4.
        FillCase{"WithoutInterpolationEpsilon10", false, 10, {0, 10, 20},
                 {cell(1, 1), {1, 0, 1, 2}, cell(1, 2)}}),
    [](const ::testing::TestParamInfo<FillCase>& p) { return std::string(p.param.name); });

TEST(Interpolation, ShortTrajectoriesAndEmptyDatabases) {
    Grid g(0, 0, 100, 100, 10);
    // all samples in cell (0, 0); a single sample; no sample
    auto d = make_db({{{0, 1, 1}, {5, 9, 2}, {9, 3, 9}}, {{0, 55, 55}}, {}}, 10);
    EXPECT_EQ(d->interpolation(&g, 0, 0, 1), 0);
    expect_times(d->trajectories[0]->times, {0});
    EXPECT_EQ(rects(*d->trajectories[0]), std::vector<Rect>{cell(0, 0)});
    EXPECT_TRUE(d->trajectories[1]->times.empty());
    EXPECT_TRUE(d->trajectories[1]->bounds.empty());
    EXPECT_TRUE(d->trajectories[2]->bounds.empty());

    auto plain = make_db({{{0, 55, 55}}}, 10);
    plain->set_density(&g, 0);
    expect_times(plain->trajectories[0]->times, {0});
    EXPECT_EQ(rects(*plain->trajectories[0]), std::vector<Rect>{cell(5, 5)});

    db empty;
    EXPECT_EQ(empty.interpolation(&g, 0, 0, 1), 0);
}

TEST(Interpolation, LeavesTheStandardOutputStreamAlone) {
    const std::ios::fmtflags saved = std::cout.flags();
    std::cout.unsetf(std::ios::floatfield);
    Grid g(0, 0, 100, 100, 10);
    auto d = make_db({{{0, 5, 5}, {1, 6, 6}}}, 10);
    d->interpolation(&g, 0, 0, 1);
    EXPECT_EQ(std::cout.flags() & std::ios::floatfield, std::ios::fmtflags{});
    std::cout.flags(saved);
}

TEST(Interpolation, LineOfASegment) {
    struct {
        Sample p, q;
        int line_kind;
        double slope, intercept;
    } cases[] = {
        {{0, 5, 5}, {1, 25, 15}, 0, 0.5, 2.5},
        {{0, 25, 5}, {1, 5, 15}, 0, -0.5, 17.5},
        {{0, 5, 5}, {1, 5, 35}, 1, 0, 0},
        {{0, 5, 5}, {1, 25, 5}, 2, 0, 0},
        {{0, 5, 5}, {1, 5, 5}, 2, 0, 0},  // the same position: the horizontal test comes last
    };
    for (const auto& c : cases) {
        point p, q;
        p.x = c.p.x, p.y = c.p.y, q.x = c.q.x, q.y = c.q.y;
        p.interpolation(&q);
        EXPECT_EQ(p.line_kind, c.line_kind);
        EXPECT_EQ(p.slope, c.slope);
        if (c.line_kind == 0) {
            EXPECT_EQ(p.intercept, c.intercept);
        }
    }
}

// Consecutive samples at one position (a moving object that stood still) make a segment of length
// 0; it stays within one cell, so no walk runs and nothing is divided by its zero length or speed.
TEST(Interpolation, ZeroLengthSegmentsAddNothing) {
    Grid g(0, 0, 100, 100, 10);
    auto d = make_db({
                         // stands still, then goes on as the oblique example, 10 time units later
                         {{0, 5, 5}, {10, 5, 5}, {20, 25, 15}},
                         // stands still with equal times too (0 / 0)
                         {{0, 25, 15}, {0, 25, 15}, {0, 25, 15}},
                         // stands still on a grid corner, between two moves
                         {{0, 15, 10}, {4, 20, 10}, {8, 20, 10}, {12, 20, 20}},
                     },
                     10);
    EXPECT_EQ(d->interpolation(&g, 0, 0, 1), 0);
    // from (5, 5) at t 10: crossings at 10 + 2.5, 5, 7.5
    expect_times(d->trajectories[0]->times, {0, 12.5, 15, 17.5});
    EXPECT_EQ(rects(*d->trajectories[0]), (std::vector<Rect>{cell(0, 0), cell(1, 0), cell(1, 1), cell(2, 1)}));
    expect_times(d->trajectories[1]->times, {0});
    EXPECT_EQ(rects(*d->trajectories[1]), std::vector<Rect>{cell(2, 1)});
    // (15, 10) -> (20, 10) crosses x = 20 at t 4; the pause adds nothing; (20, 10) -> (20, 20) crosses y = 20 at t 12
    expect_times(d->trajectories[2]->times, {0, 4, 12});
    EXPECT_EQ(rects(*d->trajectories[2]), (std::vector<Rect>{cell(1, 1), cell(2, 1), cell(2, 2)}));
    for (const auto& t : d->trajectories)
        for (double v : t->times) EXPECT_TRUE(std::isfinite(v));

    // Without interpolation each sample still has its own rectangle.
    auto plain = make_db({{{0, 5, 5}, {10, 5, 5}, {20, 25, 15}}}, 10);
    plain->set_density(&g, 0);
    expect_times(plain->trajectories[0]->times, {0, 10, 20});
    EXPECT_EQ(rects(*plain->trajectories[0]), (std::vector<Rect>{cell(0, 0), cell(0, 0), cell(2, 1)}));
}

// ---- cells covered and the density count ----------------------------------------------------

std::vector<std::pair<int, int>> indices(const std::vector<Cell*>& cells) {
    std::vector<std::pair<int, int>> out;
    for (const Cell* c : cells) out.emplace_back(c->x_index, c->y_index);
    return out;
}

TEST(Locations, EachCoveredCellOnceInOrderOfFirstVisit) {
    Grid g(0, 0, 100, 100, 10);
    Trajectory tr;
    tr.bounds.push_back(std::make_unique<bound>(1, 0, 1, 0));
    tr.bounds.push_back(std::make_unique<bound>(1, 1, 1, 1));
    tr.bounds.push_back(std::make_unique<bound>(1, 0, 1, 0));
    std::vector<Cell*> got = tr.locations(&g);
    EXPECT_EQ(indices(got), (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}}));
    for (const Cell* c : got) EXPECT_EQ(c->count, 1);
    EXPECT_EQ(got[0], g.getCell(1, 0));
    EXPECT_EQ(tr.bounds.size(), 3u);

    // A rectangle is walked column by column; one whose first index is above its last adds nothing.
    g.reset_values();
    Trajectory wide;
    wide.bounds.push_back(std::make_unique<bound>(1, 1, 1, 0));
    wide.bounds.push_back(std::make_unique<bound>(3, 0, 2, 0));
    wide.bounds.push_back(std::make_unique<bound>(4, 5, 5, 6));
    wide.bounds.push_back(std::make_unique<bound>(5, 6, 5, 7));
    EXPECT_EQ(indices(wide.locations(&g)), (std::vector<std::pair<int, int>>{{4, 5}, {4, 6}, {5, 5}, {5, 6}, {5, 7}}));

    Trajectory none;
    g.reset_values();
    EXPECT_TRUE(none.locations(&g).empty());
}

TEST(Locations, TraversalGridCountsEachTrajectoryOncePerCell) {
    auto d = make_db(
        {
            // cells (0,0), (1,0), (1,1), (2,1)
            {{0, 5, 5}, {10, 25, 15}},
            // vertical through (1,0), (1,1), (1,2)
            {{0, 15, 5}, {10, 15, 25}},
            // along row 5 to (75, 55) and back: rectangles (5,5), (6,5), (7,5), then (7,5), (6,5) again
            {{0, 55, 55}, {10, 75, 55}, {20, 55, 55}},
        },
        10);
    // The main grid and the traversal grid are laid over the database's extent, x 5..75, y 5..55.
    Grid main(d->min_x, d->min_y, d->max_x, d->max_y, d->side);
    d->interpolation(&main, 0, 0, 1);
    ASSERT_EQ(d->trajectories[2]->bounds.size(), 5u);

    // One trajectory at a time on the traversal grid, counted into the main grid.
    Grid traversal(d->min_x, d->min_y, d->max_x, d->max_y, d->side);
    for (auto& t : d->trajectories) {
        traversal.reset_values();
        main.compute_density(t->locations(&traversal));
    }
    const std::map<std::pair<int, int>, int> want{{{0, 0}, 1}, {{1, 0}, 2}, {{1, 1}, 2}, {{2, 1}, 1}, {{1, 2}, 1},
                                                  {{5, 5}, 1}, {{6, 5}, 1}, {{7, 5}, 1}};
    for (const Cell& c : main.cells) {
        auto it = want.find({c.x_index, c.y_index});
        EXPECT_EQ(c.count, it == want.end() ? 0 : it->second) << c.x_index << ", " << c.y_index;
    }
}

// ---- a trajectory's own cells ----------------------------------------------------------------

// The cell that holds a position, taken plainly from its coordinates.
std::pair<int, int> holding_cell(const Grid& g, double x, double y) {
    auto idx = [](double v, double s, int lo, int hi) {
        return std::max(lo, std::min(hi, static_cast<int>(std::floor(v / s))));
    };
    return {idx(x, g.side, g.first_x_index, g.max_x_index), idx(y, g.side, g.first_y_index, g.max_y_index)};
}

bool covers(const Trajectory& t, std::pair<int, int> c) {
    for (const auto& b : t.bounds)
        if (b->x_lo <= c.first && c.first <= b->x_hi && b->y_lo <= c.second && c.second <= b->y_hi) return true;
    return false;
}

TEST(OwnCells, FirstSampleOnTheLowestRowAndCrossingsIntoTheFirstColumn) {
    // Extent x 0..30, y 0..20, side 10. With epsilon 4 the first sample (3, 0) looks up y - 4 one
    // side inside the extent, at y = 10: rows 1..0 would hold no cell; the rectangle is widened to
    // the sample's own row 0.
    auto d = make_db({{{0, 3, 0}, {10, 27, 20}}, {{0, 25, 12}, {10, 0, 16}}}, 10);
    Grid g(d->min_x, d->min_y, d->max_x, d->max_y, d->side);
    d->interpolation(&g, 4, 0, 1);
    const Trajectory& up = *d->trajectories[0];
    EXPECT_EQ(rect_of(*up.bounds[0]), (Rect{0, 0, 0, 0}));
    // The second runs leftwards into column 0: the last x-line rectangle (x = 10, marker 4) holds
    // column 0, where the sample (0, 16) lies.
    const Trajectory& left = *d->trajectories[1];
    EXPECT_TRUE(covers(left, {0, 1}));
    EXPECT_EQ(rect_of(*left.bounds.back()).x_lo, 0);
}

TEST(OwnCells, EverySampleLiesInACellOfItsOwnRectangles) {
    std::mt19937 rng(20261218);
    std::uniform_real_distribution<double> pos(-500, 1500);
    std::uniform_int_distribution<int> count(2, 12);
    std::uniform_int_distribution<int> kind(0, 5);
    for (int round = 0; round < 40; ++round) {
        std::vector<std::vector<Sample>> trajs;
        for (int k = 0; k < 12; ++k) {
            std::vector<Sample> s;
            const int n = count(rng);
            for (int i = 0; i < n; ++i) {
                double x = pos(rng), y = pos(rng);
                // axis-parallel segments, grid lines and corners, on the way
                const int how = kind(rng);
                if (!s.empty() && how == 0) x = s.back().x;
                if (!s.empty() && how == 1) y = s.back().y;
                if (how == 2) x = std::round(x / 50) * 50;
                if (how == 3) x = std::round(x / 50) * 50, y = std::round(y / 50) * 50;
                s.push_back({static_cast<double>(i * 10), x, y});
            }
            trajs.push_back(s);
        }
        for (double epsilon : {0.0, 20.0, 75.0}) {
            auto d = make_db(trajs, 50);
            Grid g(d->min_x, d->min_y, d->max_x, d->max_y, d->side);
            d->interpolation(&g, epsilon, 0, 1);
            for (const auto& t : d->trajectories)
                for (const auto& p : t->points) {
                    auto c = holding_cell(g, p->x, p->y);
                    ASSERT_TRUE(covers(*t, c)) << "round " << round << " epsilon " << epsilon << " trajectory "
                                               << t->id << " sample (" << p->x << ", " << p->y << ") cell "
                                               << c.first << ", " << c.second;
                }
        }
    }
}

}  // namespace
