// Regions: the index extent, containment and density total, the three region distances and the
// ordering by accumulated distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>
#include <vector>

#include "db/trajectory.h"
#include "grid.h"
#include "regions.h"

using namespace untra;

namespace {

using Indices = std::vector<std::pair<int, int>>;

// Cells of a grid over x 0..100, y 0..100 with side 10 (indices -2..12).
class Regions : public ::testing::Test {
protected:
    Grid grid{0, 0, 100, 100, 10};
    region make(const Indices& ids) {
        std::vector<Cell*> cells;
        for (const auto& p : ids) cells.push_back(grid.getCell(p.first, p.second));
        return region(cells);
    }
};

TEST_F(Regions, ConstructorsAndCopies) {
    region empty;
    EXPECT_TRUE(empty.cells.empty());
    EXPECT_EQ(empty.id, -1);
    EXPECT_EQ(empty.density, 0);
    EXPECT_EQ(empty.merged, 0);
    EXPECT_EQ(empty.merge_count, 0);
    EXPECT_EQ(empty.distance, 0.0);
    EXPECT_EQ(empty.distance_sq, 0.0);
    EXPECT_EQ(empty.voting, 0.0);

    region r = make({{3, 1}, {1, 2}, {3, 1}});
    ASSERT_EQ(r.cells.size(), 3u);
    EXPECT_EQ(r.cells[0], grid.getCell(3, 1));
    EXPECT_EQ(r.cells[1], grid.getCell(1, 2));
    EXPECT_EQ(r.cells[2], grid.getCell(3, 1));
    EXPECT_EQ(r.density, 0);
    EXPECT_EQ(r.distance, 0.0);

    r.id = 4;
    r.distance = 2.5;
    r.voting = 0.75;
    r.merged = 1;
    region copy(r);
    EXPECT_EQ(copy.cells, r.cells);
    EXPECT_EQ(copy.id, 4);
    EXPECT_EQ(copy.distance, 2.5);
    EXPECT_EQ(copy.voting, 0.75);
    EXPECT_EQ(copy.merged, 1);
}

TEST_F(Regions, BoundOfEmptyAndFilledRegions) {
    region empty;
    empty.bound();
    EXPECT_EQ(empty.max_x, -2147483647);
    EXPECT_EQ(empty.max_y, -2147483647);
    EXPECT_EQ(empty.min_x, 2147483647);
    EXPECT_EQ(empty.min_y, 2147483647);

    region r = make({{3, 5}, {1, 7}, {2, 2}});
    r.bound();
    EXPECT_EQ(r.min_x, 1);
    EXPECT_EQ(r.max_x, 3);
    EXPECT_EQ(r.min_y, 2);
    EXPECT_EQ(r.max_y, 7);

    region one = make({{-2, 12}});
    one.bound();
    EXPECT_EQ(one.min_x, -2);
    EXPECT_EQ(one.max_x, -2);
    EXPECT_EQ(one.min_y, 12);
    EXPECT_EQ(one.max_y, 12);

    // The extent is recomputed from the cells as they are now.
    r.cells.clear();
    r.bound();
    EXPECT_EQ(r.max_x, -2147483647);
    EXPECT_EQ(r.min_y, 2147483647);
}

struct ExtentCase {
    const char* name;
    Indices a, b;
    double side;
    double min_distance, mbr_distance;
};

void PrintTo(const ExtentCase& c, std::ostream* os) { *os << c.name; }

class ExtentDistances : public ::testing::TestWithParam<ExtentCase> {
protected:
    Grid grid{0, 0, 100, 100, 10};
};

TEST_P(ExtentDistances, MinAndMbrBothWays) {
    const ExtentCase& c = GetParam();
    std::vector<Cell*> ca, cb;
    for (const auto& p : c.a) ca.push_back(grid.getCell(p.first, p.second));
    for (const auto& p : c.b) cb.push_back(grid.getCell(p.first, p.second));
    region a(ca), b(cb);
    EXPECT_DOUBLE_EQ(a.min_distance(&b, c.side), c.min_distance);
    EXPECT_DOUBLE_EQ(b.min_distance(&a, c.side), c.min_distance);
    EXPECT_DOUBLE_EQ(a.mbr_distance(&b, c.side), c.mbr_distance);
    EXPECT_DOUBLE_EQ(b.mbr_distance(&a, c.side), c.mbr_distance);
    // The same on the extents computed above.
    EXPECT_EQ(a.min_distance_extent(b, c.side), a.min_distance(&b, c.side));
    EXPECT_EQ(a.mbr_distance_extent(b, c.side), a.mbr_distance(&b, c.side));
}

INSTANTIATE_TEST_SUITE_P(
    Regions, ExtentDistances,
    ::testing::Values(
        // x indices 3 and 4: gap 1 * side; W = side, H = 0, both widths 0: 1 - (0 + 0.5)
        ExtentCase{"SideBySide", {{3, 0}}, {{4, 0}}, 10, 10, 0.5},
        ExtentCase{"OneAboveTheOther", {{0, 3}}, {{0, 4}}, 10, 10, 0.5},
        ExtentCase{"SameCell", {{2, 2}}, {{2, 2}}, 10, 0, 0},
        // both span 0..2 x 0..3: W = 20, H = 30: 1 - (40/80 + 60/120) = 0
        ExtentCase{"SameExtentSeveralIndices", {{0, 0}, {2, 3}}, {{2, 0}, {0, 3}}, 10, 0, 0},
        // gaps 30 and 40; W = 30, H = 40 and no widths: 1 - 0
        ExtentCase{"Diagonal", {{0, 0}}, {{3, 4}}, 10, 50, 1},
        // x overlap, y gap (5 - 1) * 10; W = 30, H = 60: 1 - (40/120 + 20/240) = 7/12
        ExtentCase{"OverlapOnX", {{0, 0}, {2, 1}}, {{1, 5}, {3, 6}}, 10, 40, 7.0 / 12},
        // A 0..2 x 0..0, B 1..3 x 1..2: W = 30, H = 20: 1 - (40/120 + 10/80) = 13/24
        ExtentCase{"Mixed", {{0, 0}, {2, 0}}, {{1, 1}, {3, 2}}, 10, 10, 13.0 / 24},
        ExtentCase{"FractionalSide", {{0, 0}}, {{1, 1}}, 2.5, std::sqrt(12.5), 1},
        // the corner cells of the grid, as the gap and top regions: gaps 14 * 10 on both axes
        ExtentCase{"GridCorners", {{-2, -2}}, {{12, 12}}, 10, std::sqrt(39200.0), 1}),
    [](const ::testing::TestParamInfo<ExtentCase>& p) { return std::string(p.param.name); });

struct DirCase {
    const char* name;
    Indices a, b;
    double want;
};

void PrintTo(const DirCase& c, std::ostream* os) { *os << c.name; }

class DirDistance : public ::testing::TestWithParam<DirCase> {
protected:
    Grid grid{0, 0, 100, 100, 10};
};

TEST_P(DirDistance, AngleTimesLengthRatio) {
    const DirCase& c = GetParam();
    std::vector<Cell*> ca, cb;
    for (const auto& p : c.a) ca.push_back(grid.getCell(p.first, p.second));
    for (const auto& p : c.b) cb.push_back(grid.getCell(p.first, p.second));
    region a(ca), b(cb);
    EXPECT_DOUBLE_EQ(a.dir_distance(&b, 10), c.want);
    EXPECT_DOUBLE_EQ(b.dir_distance(&a, 10), c.want);
}

// pi / 3.14159265: the divisor is the eight-decimal constant, not pi.
constexpr double kOpposite = 1.0000000011426666;

INSTANTIATE_TEST_SUITE_P(
    Regions, DirDistance,
    ::testing::Values(
        DirCase{"SameDirectionSameLength", {{0, 0}, {2, 0}}, {{5, 5}, {7, 5}}, 0},
        DirCase{"Opposite", {{0, 0}, {2, 0}}, {{7, 5}, {5, 5}}, kOpposite},
        // (pi / 2) * 10 / (3.14159265 * 20)
        DirCase{"PerpendicularHalfLength", {{0, 0}, {1, 0}}, {{0, 0}, {0, 2}}, 0.25 * 3.141592653589793 / 3.14159265},
        // first cell to last cell in list order: (2,0) -> (1,0) points left, whatever the extent
        DirCase{"ListOrder", {{2, 0}, {0, 0}, {1, 0}}, {{0, 0}, {1, 0}}, kOpposite},
        DirCase{"OneCell", {{3, 3}}, {{0, 0}, {1, 0}}, 1.0},
        DirCase{"FirstIsLast", {{1, 1}, {2, 2}, {1, 1}}, {{0, 0}, {1, 0}}, 1.0},
        // v = u = (20, 50), nv = sqrt(2900): scaled by 1/nv the components are 0.3713906763541037 and
        // 0.9284766908852593, whose dot product rounds to 1.0000000000000002 > 1, so the result is 1.0
        // (dividing by nv instead would give exactly 1 and the distance 0).
        DirCase{"ScaledDotProductAboveOne", {{0, 0}, {2, 5}}, {{1, 1}, {3, 6}}, 1.0}),
    [](const ::testing::TestParamInfo<DirCase>& p) { return std::string(p.param.name); });

TEST_F(Regions, DirDistanceScalesByTheReciprocalOfTheLength) {
    // v = (10, 20), u = (10, 30): the steps as stated, each vector multiplied by 1 / its length.
    region a = make({{0, 0}, {1, 2}});
    region b = make({{0, 0}, {1, 3}});
    const double nv = std::sqrt(10.0 * 10.0 + 20.0 * 20.0), nu = std::sqrt(10.0 * 10.0 + 30.0 * 30.0);
    const double iv = 1 / nv, iu = 1 / nu;
    const double c = (10 * iv) * (10 * iu) + (20 * iv) * (30 * iu);
    const double want = std::fabs(std::acos(c)) * nv / (3.14159265 * nu);
    const double divided = std::fabs(std::acos((10 / nv) * (10 / nu) + (20 / nv) * (30 / nu))) * nv / (3.14159265 * nu);
    ASSERT_NE(want, divided);  // the case tells the two roundings apart
    EXPECT_EQ(a.dir_distance(&b, 10), want);
    EXPECT_EQ(b.dir_distance(&a, 10), want);
}

TEST_F(Regions, DotProduct) {
    EXPECT_EQ(DotProduct(1, 2, 3, 4), 11);
    EXPECT_EQ(DotProduct(-1.5, 2, 4, 0.5), -5);
}

TEST_F(Regions, CompareNeedsMoreThanTheFraction) {
    region four = make({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    region two_of_them = make({{0, 0}, {9, 9}, {1, 0}});
    region three_of_them = make({{0, 0}, {1, 0}, {3, 0}});
    region none = make({{5, 5}});
    region empty;
    EXPECT_FALSE(four.compare(&two_of_them, 0.5));  // 2 > 4 * 0.5 is false
    EXPECT_TRUE(four.compare(&three_of_them, 0.5));
    EXPECT_FALSE(empty.compare(&four, 0.5));
    EXPECT_FALSE(empty.compare(&four, 0));
    EXPECT_FALSE(four.compare(&none, 0));  // 0 > 0 is false
    EXPECT_TRUE(four.compare(&two_of_them, 0.25));
    EXPECT_TRUE(two_of_them.compare(&four, 0.5));  // 2 of 3
}

TEST_F(Regions, ContainsMatchesByIndicesAcrossGrids) {
    Grid other(0, 0, 100, 100, 10);
    region r = make({{1, 1}, {4, -2}});
    EXPECT_TRUE(r.contains(other.getCell(1, 1)));
    EXPECT_TRUE(r.contains(other.getCell(4, -2)));
    EXPECT_FALSE(r.contains(other.getCell(1, 2)));
    EXPECT_FALSE(r.contains(other.getCell(4, 1)));
    EXPECT_FALSE(region().contains(other.getCell(1, 1)));

    region theirs({other.getCell(1, 1), other.getCell(7, 7)});
    EXPECT_TRUE(r.compare(&theirs, 0.49));  // 1 of 2 cells
}

TEST_F(Regions, CheckDensityAddsTheCountsAsTheyAre) {
    grid.getCell(1, 1)->count = 2;
    grid.getCell(2, 1)->count = 3;
    region r = make({{1, 1}, {2, 1}, {3, 1}});
    r.checkDensity();
    EXPECT_EQ(r.density, 5);
    r.checkDensity();
    EXPECT_EQ(r.density, 10);
    grid.getCell(3, 1)->count = 4;
    r.checkDensity();
    EXPECT_EQ(r.density, 19);
}

TEST_F(Regions, SortByAccumulatedDistance) {
    std::vector<region> rs(5);
    const double d[] = {3.5, -1, 2, 0, 2};
    std::vector<region*> list;
    for (int k = 0; k < 5; ++k) {
        rs[k].distance = d[k];
        rs[k].id = k;
        list.push_back(&rs[k]);
    }
    EXPECT_TRUE(region_distance_less_than(&rs[1], &rs[0]));
    EXPECT_FALSE(region_distance_less_than(&rs[2], &rs[4]));
    std::sort(list.begin(), list.end(), region_distance_less_than);
    std::vector<double> sorted;
    for (const region* r : list) sorted.push_back(r->distance);
    EXPECT_EQ(sorted, (std::vector<double>{-1, 0, 2, 2, 3.5}));
    EXPECT_EQ(list[0]->id, 1);
    EXPECT_EQ(list[4]->id, 0);
}

}  // namespace
