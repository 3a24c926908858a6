// The grid: its side rule and layout with the two-cell margin, the two lookups with their clamping
// and lowering, the whole-grid operations, the cell WKT files, and the grids that cannot be laid.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <utility>

#include "files/sink.h"
#include "grid.h"
#include "test_util.h"

using namespace untra;
using namespace testutil;

namespace {

// ---- layout -----------------------------------------------------------------------------------

struct LayoutCase {
    // Becomes the test's name suffix through the generator lambda of the suite, so it has to be
    // unique in the suite and limited to letters, digits and underscores, as googletest requires.
    const char* name;
    // Passed unchanged to both plan and the Grid constructor. A positive side is taken as it is; 0
    // or a negative one asks for a side derived from the extent.
    double min_x, min_y, max_x, max_y, side;
    double want_side;
    // Both ends are inclusive cell indices, margin included, so the number of columns is last_x -
    // first_x + 1.
    int first_x, first_y, last_x, last_y;
};

// googletest finds this overload by argument lookup and prints the case name in failures; without
// it the struct would be shown as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public ::testing::TestWithParam<LayoutCase> {};

// Checks plan and the Grid built from the same numbers against one expectation, so the two cannot
// drift apart. The ASSERT on the status comes first, which keeps the test from building a Grid on
// an extent that plan has refused.
TEST_P(Layout, SideIndicesAndCells) {
    const LayoutCase& c = GetParam();
    GridLayout lay = GridLayout::plan(c.min_x, c.min_y, c.max_x, c.max_y, c.side);
    ASSERT_EQ(lay.status, GridLayout::Ok) << lay.message();
    EXPECT_EQ(lay.side, c.want_side);

    Grid g(c.min_x, c.min_y, c.max_x, c.max_y, c.side);
    EXPECT_EQ(g.getSide(), c.want_side);
    EXPECT_EQ(g.max_x_index, c.last_x);
    EXPECT_EQ(g.max_y_index, c.last_y);
    // num_x and num_y are the distance between the first and last index, one less than the number
    // of columns or rows: indices -2..12 give 14, though there are 15 columns.
    EXPECT_EQ(g.num_x, c.last_x - c.first_x);
    EXPECT_EQ(g.num_y, c.last_y - c.first_y);
    // Each factor is widened before the multiplication, so the product is not formed in int. For
    // Given10 this is 15 * 10 = 150.
    const size_t n = static_cast<size_t>(c.last_x - c.first_x + 1) * static_cast<size_t>(c.last_y - c.first_y + 1);
    ASSERT_EQ(g.cells.size(), n);
    // cell_count is a double, yet exact comparison is fine here: whole numbers of this size have
    // an exact double representation.
    EXPECT_EQ(lay.cell_count, static_cast<double>(n));
    // The first and last elements must be the two opposite corners of the layout. The size check
    // above is an ASSERT because front and back need a non-empty container.
    EXPECT_EQ(g.cells.front().x_index, c.first_x);
    EXPECT_EQ(g.cells.front().y_index, c.first_y);
    EXPECT_EQ(g.cells.back().x_index, c.last_x);
    EXPECT_EQ(g.cells.back().y_index, c.last_y);
    EXPECT_EQ(g.min_x, c.min_x);
    EXPECT_EQ(g.max_y, c.max_y);
}

// first = floor((min - 2s) / s), last = first + floor((max - min) / s) + 4.
INSTANTIATE_TEST_SUITE_P(
    Grid, Layout,
    ::testing::Values(
        // 15 columns x 10 rows = 150 cells; num_x 14, num_y 9.
        LayoutCase{"Given10", 0, 0, 100, 50, 10, 10, -2, -2, 12, 7},
        // side 0: max(1000/100, 400/100) = 10 -> last -2+100+4, -2+40+4.
        LayoutCase{"Derived100", 0, 0, 1000, 400, 0, 10, -2, -2, 102, 42},
        // side -20: max(1000/20, 400/20) = 50 -> last -2+20+4, -2+8+4.
        LayoutCase{"DerivedMinus20", 0, 0, 1000, 400, -20, 50, -2, -2, 22, 10},
        // side 2.5 is kept: last -2+400+4, -2+160+4.
        LayoutCase{"Fractional", 0, 0, 1000, 400, 2.5, 2.5, -2, -2, 402, 162},
        // 120/100 = 1.2, integer part 1.
        LayoutCase{"IntegerPartOfQx", 0, 0, 120, 30, 0, 1, -2, -2, 122, 32},
        // the longer extent is y: 120/100 = 1.2 -> 1.
        LayoutCase{"IntegerPartOfQy", 0, 0, 30, 120, 0, 1, -2, -2, 32, 122},
        // 299/100 = 2.99 -> 2, the fraction is dropped: last -2+149+4.
        LayoutCase{"FractionDropped", 0, 0, 299, 0, 0, 2, -2, -2, 151, 2},
        // negative extent: floor(-35/10) = -4, last -4 + floor(12/10) + 4 = 1; rows floor(-70/10) = -7,
        // last -7 + 0 + 4 = -3.
        LayoutCase{"NegativeExtent", -15, -50, -3, -50, 10, 10, -4, -7, 1, -3},
        // a single point still gets the margin: 5 x 5 cells.
        LayoutCase{"SinglePoint", 0, 0, 0, 0, 2.5, 2.5, -2, -2, 2, 2}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

struct UnlayableCase {
    const char* name;
    double min_x, min_y, max_x, max_y, side;
    GridLayout::Status status;
    // The full text with its closing newline, since the comparison is exact.
    const char* message;
};

void PrintTo(const UnlayableCase& c, std::ostream* os) { *os << c.name; }

class Unlayable : public ::testing::TestWithParam<UnlayableCase> {};

// Only plan is called here, so a refusal is seen as a returned status and text. What the whole
// program does with such an extent is checked by GridStopsRun further down.
TEST_P(Unlayable, PlanSaysWhyInOneLine) {
    const UnlayableCase& c = GetParam();
    GridLayout lay = GridLayout::plan(c.min_x, c.min_y, c.max_x, c.max_y, c.side);
    EXPECT_EQ(lay.status, c.status);
    EXPECT_EQ(lay.message(), c.message);
}

// The two NoSample cases differ only in the side and expect the same status: an inverted extent is
// reported as empty whether or not a usable side is given. Cases on the derived side expect
// ZeroSide because a fraction below 1 is cut to 0, and a side of 0 could not divide the extent.
INSTANTIATE_TEST_SUITE_P(
    Grid, Unlayable,
    ::testing::Values(
        // 99/100 = 0.99 -> side 0
        UnlayableCase{"DerivedZero", 0, 0, 99, 50, 0, GridLayout::ZeroSide,
                      "The cell side derived from the extent is 0 (the longer extent divided by 100 is below 1): "
                      "give a positive -side\n"},
        // 50/60 -> 0
        UnlayableCase{"DerivedZeroMinus60", 0, 0, 50, 30, -60, GridLayout::ZeroSide,
                      "The cell side derived from the extent is 0 (the longer extent divided by 60 is below 1): "
                      "give a positive -side\n"},
        // the loader's starting extent of a database without samples
        UnlayableCase{"NoSample", DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, 0, GridLayout::EmptyExtent,
                      "The data set holds no sample, so no grid can be laid over it\n"},
        UnlayableCase{"NoSampleGivenSide", DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, 10, GridLayout::EmptyExtent,
                      "The data set holds no sample, so no grid can be laid over it\n"},
        // columns -2 .. 1000002 and the same rows: 1000005^2 = 1000010000025 cells
        UnlayableCase{"TooManyCells", 0, 0, 1e6, 1e6, 1, GridLayout::TooLarge,
                      "A grid of side 1 would need 1000010000025 cells, more than the limit of 100000000: choose a "
                      "larger -side\n"},
        // columns -2 .. 9998 (10001) x rows -2 .. 9997 (10000): one column over the limit
        UnlayableCase{"OneColumnOverLimit", 0, 0, 9996, 9995, 1, GridLayout::TooLarge,
                      "A grid of side 1 would need 100010000 cells, more than the limit of 100000000: choose a larger "
                      "-side\n"},
        // 25 cells, but the first column is floor((2e12 - 2000) / 1000) = 1999999998
        UnlayableCase{"IndicesBeyond32Bits", 2e12, 0, 2e12 + 10, 10, 1000, GridLayout::IndexRange,
                      "A grid of side 1000 would need cell indices beyond 32 bits: choose a larger -side\n"}),
    [](const ::testing::TestParamInfo<UnlayableCase>& p) { return std::string(p.param.name); });

// The limit itself is still allowed. Together with OneColumnOverLimit, which has 10001 columns
// instead of 10000, this pins the comparison from both sides.
TEST(GridLayoutPlan, CellCountAtTheLimitIsLaid) {
    // columns and rows -2 .. 9997: 10000 x 10000 = kMaxGridCells exactly
    GridLayout lay = GridLayout::plan(0, 0, 9995, 9995, 1);
    EXPECT_EQ(lay.status, GridLayout::Ok);
    EXPECT_EQ(lay.cell_count, 1e8);
    // A layout that can be laid has an empty message.
    EXPECT_EQ(lay.message(), "");
}

// ---- lookups ----------------------------------------------------------------------------------

struct PointCase {
    double min_x, min_y, max_x, max_y, side;
    double x, y;
    // Column and row of the cell expected for (x, y), after clamping.
    int i, j;
};

// This suite has no name generator, so googletest numbers its cases; this text is what identifies
// the failing point in the output.
void PrintTo(const PointCase& c, std::ostream* os) {
    *os << "x_" << c.x << "_y_" << c.y << "_side_" << c.side;
}

class CurCell : public ::testing::TestWithParam<PointCase> {};

// A point outside the extent is moved one full side inside it before the division, so it lands
// neither in the margin nor necessarily in the edge cell: x = -7 becomes 10 and gives column 1,
// not 0. Only points strictly outside are moved; x = 100 on the edge stays and gives column 10.
TEST_P(CurCell, ClampsThenRoundsDown) {
    const PointCase& c = GetParam();
    Grid g(c.min_x, c.min_y, c.max_x, c.max_y, c.side);
    Cell* cell = g.getCurCell(c.x, c.y);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->x_index, c.i) << "(" << c.x << ", " << c.y << ")";
    EXPECT_EQ(cell->y_index, c.j) << "(" << c.x << ", " << c.y << ")";
}

// The negative extents tell rounding down from a plain integer cast: -35 / 10 = -3.5 must give -4,
// where a cast would give -3. Likewise -0.5 with side 1 belongs to column -1, not 0.
INSTANTIATE_TEST_SUITE_P(
    Grid, CurCell,
    ::testing::Values(
        // left of the extent: x becomes min_x + s = 10
        PointCase{0, 0, 100, 50, 10, -7, 5, 1, 0},
        // right of it: x becomes max_x - s = 90
        PointCase{0, 0, 100, 50, 10, 104, 5, 9, 0},
        // above it: y becomes max_y - s = 40
        PointCase{0, 0, 100, 50, 10, 50, 57, 5, 4},
        PointCase{0, 0, 100, 50, 10, -7, -7, 1, 1},
        PointCase{0, 0, 100, 50, 10, 104, 57, 9, 4},
        // on the far edges nothing is clamped
        PointCase{0, 0, 100, 50, 10, 100, 50, 10, 5},
        PointCase{0, 0, 100, 50, 10, 0, 0, 0, 0},
        PointCase{0, 0, 100, 50, 10, 29.999, 10, 2, 1},
        // rounding down below zero, and a point on a grid line lies in the cell to its right
        PointCase{-5, -5, 5, 5, 1, -0.5, 0.5, -1, 0},
        PointCase{-5, -5, 5, 5, 1, 3, 0, 3, 0},
        PointCase{-5, -5, 5, 5, 1, 2.9999, -0.0001, 2, -1},
        PointCase{-100, -50, -20, -10, 10, -35, -15, -4, -2},
        PointCase{-100, -50, -20, -10, 10, -30, -20, -3, -2}));

// The two directions are treated differently. An index above the last one is lowered, each axis on
// its own, while an index below the first on either axis yields a null pointer, even if the other
// axis could be lowered, as with (-3, 1000).
TEST(GridGetCell, LowersIndicesAboveTheLastAndHasNoCellBelowTheFirst) {
    Grid g(0, 0, 100, 50, 10);  // columns -2..12, rows -2..7
    struct {
        int i, j;
        // When false, a null pointer is expected and want_i and want_j are not looked at.
        bool found;
        int want_i, want_j;
    } cases[] = {
        {1000, 1000, true, 12, 7}, {5, 1000, true, 5, 7},   {1000, -2, true, 12, -2},
        {-2, -2, true, -2, -2},    {12, 7, true, 12, 7},    {INT_MAX, INT_MAX, true, 12, 7},
        {-3, 0, false, 0, 0},      {0, -3, false, 0, 0},    {-3, 1000, false, 0, 0},
        {INT_MIN, INT_MIN, false, 0, 0},
    };
    // INT_MAX and INT_MIN are among the indices because arithmetic on them can overflow: INT_MAX -
    // (-2), the offset from the first column, does not fit an int, so the index has to be lowered
    // before such an offset is formed.
    for (const auto& c : cases) {
        Cell* cell = g.getCell(c.i, c.j);
        if (!c.found) {
            EXPECT_EQ(cell, nullptr) << c.i << ", " << c.j;
            // There is no cell to inspect, and the checks below would dereference the null
            // pointer.
            continue;
        }
        ASSERT_NE(cell, nullptr) << c.i << ", " << c.j;
        EXPECT_EQ(cell->x_index, c.want_i) << c.i << ", " << c.j;
        EXPECT_EQ(cell->y_index, c.want_j) << c.i << ", " << c.j;
    }
}

// ---- whole-grid operations ----------------------------------------------------------------------

TEST(GridCells, StartAsLaidAndResetsClearTheirFields) {
    Grid g(0, 0, 100, 50, 10);
    for (const Cell& c : g.cells) {
        ASSERT_EQ(c.count, 0);
        ASSERT_EQ(c.check_flag, 0);
        // -1 means no region, since 0 is an ordinary region number, as the marking below uses it.
        ASSERT_EQ(c.region_id, -1);
        // The side stored in a cell stays 0 although the grid's side is 10, so code that needs the
        // side has to ask the grid.
        ASSERT_EQ(c.side, 0.0);
    }
    // Gives the cells recognisable values: counts run 0, 1, 2, 0 and so on, and region_id is the
    // cell's position. A reset that touched or swapped a region_id would therefore show up at that
    // cell. k is advanced in the last assignment, so both uses see the same value.
    auto mark = [&] {
        int k = 0;
        for (Cell& c : g.cells) {
            c.count = k % 3;
            c.check_flag = 1;
            c.region_id = k++;
        }
    };
    mark();
    // reset clears the counts alone; the loop below verifies that the flag and region number set
    // by mark are still there.
    g.reset();
    int k = 0;
    for (const Cell& c : g.cells) {
        EXPECT_EQ(c.count, 0);
        EXPECT_EQ(c.check_flag, 1);
        EXPECT_EQ(c.region_id, k++);
    }
    // Marked again because reset has already zeroed the counts; otherwise reset_values could leave
    // them alone and still pass.
    mark();
    g.reset_values();
    for (const Cell& c : g.cells) {
        EXPECT_EQ(c.count, 0);
        EXPECT_EQ(c.check_flag, 0);
        EXPECT_EQ(c.region_id, -1);
    }
}

// The cells passed in serve only as index pairs. The counts go up in the grid the method is called
// on, at the same column and row, and the grid that owns the passed cells stays unchanged.
TEST(GridComputeDensity, MatchesCellsOfAnotherGridByIndices) {
    Grid main(0, 0, 100, 50, 10);
    Grid other(0, 0, 100, 50, 10);
    // (3, 2) is named twice and gains 2; the cells belong to the other grid.
    main.compute_density({other.getCell(3, 2), other.getCell(-2, 7), other.getCell(3, 2)});
    EXPECT_EQ(main.getCell(3, 2)->count, 2);
    EXPECT_EQ(main.getCell(-2, 7)->count, 1);
    EXPECT_EQ(other.getCell(3, 2)->count, 0);
    // The sum over the grid shows that no other cell was touched: 2 for (3, 2) plus 1 for (-2, 7)
    // makes 3.
    int total = 0;
    for (const Cell& c : main.cells) total += c.count;
    EXPECT_EQ(total, 3);

    // From a grid: only cells whose count is exactly 1 are counted.
    Grid fresh(0, 0, 100, 50, 10);
    // One cell with count 2 is placed between two with count 1. It must contribute nothing,
    // neither 1 nor 2, so the total below is 2. Cell (12, 7) is the last one, which shows that the
    // scan reaches the end.
    other.getCell(0, 0)->count = 1;
    other.getCell(1, 0)->count = 2;
    other.getCell(12, 7)->count = 1;
    fresh.compute_density(&other);
    total = 0;
    for (const Cell& c : fresh.cells) total += c.count;
    EXPECT_EQ(total, 2);
    EXPECT_EQ(fresh.getCell(0, 0)->count, 1);
    EXPECT_EQ(fresh.getCell(12, 7)->count, 1);
    EXPECT_EQ(fresh.getCell(1, 0)->count, 0);
}

// The cells as an ordered map keyed by (column, row) would hold them: the reference for the order
// of every whole-grid visit and for the cell each lookup must return.
struct RefGrid {
    double s = 0;
    // First and last column and row, both ends inclusive.
    int fx = 0, fy = 0, lx = 0, ly = 0;
    // Pairs compare by column first and then by row, so iterating runs through one column from its
    // lowest row upwards before going on to the next.
    std::map<std::pair<int, int>, Cell> cells;
};

// Works out the layout on its own, without calling GridLayout, to have something independent to
// compare with. Extent 1000 x 400 with side -20 gives d = 20, qx = 50, qy = 20 and thus side 50.
// The caller must choose a side that does not derive to 0, because the divisions below rely on it.
RefGrid lay_reference(double min_x, double min_y, double max_x, double max_y, double side) {
    RefGrid r;
    if (side > 0) {
        r.s = side;
    } else {
        // Side 0 stands for a divisor of 100; a negative side carries the divisor itself with its
        // sign reversed.
        const double d = side == 0 ? 100.0 : -side;
        const double qx = (max_x - min_x) / d;
        const double qy = (max_y - min_y) / d;
        r.s = std::trunc(qx > qy ? qx : qy);
    }
    // floor comes before the cast because a cast rounds towards zero: (-15 - 20) / 10 = -3.5 has
    // to become -4.
    r.fx = static_cast<int>(std::floor((min_x - 2 * r.s) / r.s));
    r.fy = static_cast<int>(std::floor((min_y - 2 * r.s) / r.s));
    // The 4 covers two margin cells on each side. The extent is floored separately from its start,
    // so the upper margin can shrink to one cell: with 9..21 and side 10, the first column is -2
    // and the last -2 + 1 + 4 = 3, while 21 lies in column 2.
    r.lx = r.fx + static_cast<int>(std::floor((max_x - min_x) / r.s)) + 4;
    r.ly = r.fy + static_cast<int>(std::floor((max_y - min_y) / r.s)) + 4;
    for (int i = r.fx; i <= r.lx; ++i)
        for (int j = r.fy; j <= r.ly; ++j) r.cells.emplace(std::make_pair(i, j), Cell(i, j));
    return r;
}

// Six decimals, the number format expected in the WKT files: -2.5 becomes "-2.500000".
std::string fixed6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// Builds the expected record for one cell. The ring starts at the lower left corner, goes up,
// right and down, and repeats the first corner, as WKT requires of a closed polygon. The blank
// line after it belongs to the record, since the files are compared byte for byte.
std::string polygon(int i, int j, double s) {
    const std::string x0 = fixed6(i * s), y0 = fixed6(j * s), x1 = fixed6(i * s + s), y1 = fixed6(j * s + s);
    return "POLYGON ((" + x0 + " " + y0 + ", " + x0 + " " + y1 + ", " + x1 + " " + y1 + ", " + x1 + " " + y0 + ", " +
           x0 + " " + y0 + "))\n\n";
}

TEST(GridDenseCells, VisitAndLookUpAsTheOrderedMapWould) {
    // The fixed seed makes a failing round repeatable with the same standard library. The
    // distributions are not specified bit for bit, so another library may draw other extents.
    std::mt19937 rng(20240611u);
    // uni excludes its upper bound while pick includes both of its bounds.
    auto uni = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto pick = [&](int a, int b) { return std::uniform_int_distribution<int>(a, b)(rng); };
    TempDir dir;
    FileSink sink(std::cerr);

    for (int round = 0; round < 200; ++round) {
        const double min_x = uni(-500, 500), min_y = uni(-500, 500);
        // About one extent in ten has no width, and about one in ten no height, so lines and
        // points occur as well.
        const double w = pick(0, 9) == 0 ? 0 : uni(0, 400), h = pick(0, 9) == 0 ? 0 : uni(0, 400);
        const double longer = w > h ? w : h;
        double side;
        // Each branch keeps the grid layable and small. A derived side is asked for only if the
        // longer extent is at least the largest possible divisor, so it is 1 or more; otherwise a
        // positive side is drawn. In the last two branches the lower bound of longer / 60 limits
        // the columns. As extents stay below 400, that bound is under 7, well below 80 and 90.
        switch (pick(0, 3)) {
            case 0:  // derived from the extent with d = 100 (needs an extent of at least 100)
                side = longer >= 100 ? 0 : uni(1, 10);
                break;
            case 1:  // derived with d = k
                side = longer >= 20 ? -static_cast<double>(pick(5, 20)) : uni(1, 10);
                break;
            case 2:  // a whole-number side
                side = pick(std::max(1, static_cast<int>(longer / 60)), 80);
                break;
            default:  // any positive side
                side = uni(std::max(0.1, longer / 60), 90);
        }
        SCOPED_TRACE(::testing::Message() << "round " << round << ": extent (" << min_x << ", " << min_y << ") + ("
                                          << w << ", " << h << "), side " << side);
        const double max_x = min_x + w, max_y = min_y + h;
        RefGrid ref = lay_reference(min_x, min_y, max_x, max_y, side);
        Grid g(min_x, min_y, max_x, max_y, side);
        // Exact equality of doubles is intended: both sides follow the same rule with the same
        // arithmetic.
        ASSERT_EQ(g.side, ref.s);
        ASSERT_EQ(g.max_x_index, ref.lx);
        ASSERT_EQ(g.max_y_index, ref.ly);
        ASSERT_EQ(g.num_x, ref.lx - ref.fx);
        ASSERT_EQ(g.num_y, ref.ly - ref.fy);
        // Has to stop the test on a mismatch, because the walk below indexes g.cells once per map
        // entry.
        ASSERT_EQ(g.cells.size(), ref.cells.size());

        // `cells` holds the cells in map order; remember each key's position in it.
        std::map<std::pair<int, int>, const Cell*> where;
        {
            // k moves through the vector in step with the map, which proves the storage order. The
            // addresses kept in `where` point into g.cells, so they hold only while this round's
            // grid keeps its storage.
            size_t k = 0;
            for (const auto& kv : ref.cells) {
                const Cell& c = g.cells[k++];
                ASSERT_EQ(c.x_index, kv.first.first);
                ASSERT_EQ(c.y_index, kv.first.second);
                where[kv.first] = &c;
            }
        }

        // Working values set through the lookups land on the cell the map holds under that key.
        for (auto& kv : ref.cells) {
            Cell* c = g.getCell(kv.first.first, kv.first.second);
            // Compares addresses, so a copy or a different cell with equal indices would not pass.
            ASSERT_EQ(c, where[kv.first]);
            // About one cell in four is covered. The values go into the map and the grid alike, so
            // the map can later tell what a lookup should find and what a reset should have left.
            kv.second.count = pick(0, 3) == 0 ? pick(1, 5) : 0;
            kv.second.check_flag = pick(0, 1);
            kv.second.region_id = pick(-1, 50);
            c->count = kv.second.count;
            c->check_flag = kv.second.check_flag;
            c->region_id = kv.second.region_id;
        }

        // Lookups by indices, also below the first and far above the last column or row.
        for (int n = 0; n < 300; ++n) {
            // Reaches three below the first and five above the last index. At n = 0 both lines
            // below apply, so both indices are INT_MAX together.
            int i = pick(ref.fx - 3, ref.lx + 5), j = pick(ref.fy - 3, ref.ly + 5);
            if (n % 50 == 0) i = INT_MAX;
            if (n % 70 == 0) j = INT_MAX;
            Cell* c = g.getCell(i, j);
            if (i < ref.fx || j < ref.fy) {
                EXPECT_EQ(c, nullptr) << i << ", " << j;
                continue;
            }
            // Lowering acts on each axis separately, hence one min per coordinate.
            const std::pair<int, int> key(std::min(i, ref.lx), std::min(j, ref.ly));
            ASSERT_EQ(c, where[key]) << i << ", " << j;
            EXPECT_EQ(c->count, ref.cells.at(key).count);
            EXPECT_EQ(c->region_id, ref.cells.at(key).region_id);
        }

        // Lookups by coordinates, with the clamping, also on grid lines and the extent's edges.
        for (int n = 0; n < 300; ++n) {
            double x = uni(min_x - 3 * ref.s, max_x + 3 * ref.s), y = uni(min_y - 3 * ref.s, max_y + 3 * ref.s);
            // Moves some points onto a grid line, where rounding matters most. The expected cell
            // is computed with the same division as elsewhere, so a product that falls slightly
            // off the line does not upset the comparison.
            if (n % 5 == 1) x = std::floor(x / ref.s) * ref.s;
            if (n % 7 == 2) y = std::floor(y / ref.s) * ref.s;
            // Two opposite corners of the extent, with coordinates exactly on its limits, where no
            // clamping may happen.
            if (n == 3) x = min_x, y = max_y;
            if (n == 4) x = max_x, y = min_y;
            double cx = x, cy = y;
            // The tests are separate on purpose, without else. If the extent is narrower than a
            // side, the first move can overshoot the other limit and the second then applies: with
            // extent 0..0 and side 2.5, x = -1 becomes 2.5, then -2.5, which is column -1 and not
            // 1.
            if (cx < min_x) cx = min_x + ref.s;
            if (cx > max_x) cx = max_x - ref.s;
            if (cy < min_y) cy = min_y + ref.s;
            if (cy > max_y) cy = max_y - ref.s;
            const std::pair<int, int> key(static_cast<int>(std::floor(cx / ref.s)),
                                          static_cast<int>(std::floor(cy / ref.s)));
            // The clamped point has to lie in the laid grid. Without this check, where[key] would
            // insert a null pointer for an unknown key and compare against that.
            ASSERT_EQ(ref.cells.count(key), 1u) << x << ", " << y;
            EXPECT_EQ(g.getCurCell(x, y), where[key]) << x << ", " << y;
        }

        // print visits the cells in map order.
        if (round % 10 == 0) {
            // Splits the map's cells by count > 0 into the two expected texts. Appending in map
            // order makes the order of the records part of the check.
            std::string want_empty, want_full;
            for (const auto& kv : ref.cells)
                (kv.second.count > 0 ? want_full : want_empty) += polygon(kv.first.first, kv.first.second, ref.s);
            const std::string name = dir.file("g" + std::to_string(round));
            // The name is only a prefix; print adds _empty_cell.wkt and _full_cell.wkt to it.
            g.print(name.c_str(), sink);
            ASSERT_EQ(read_file(name + "_empty_cell.wkt"), want_empty);
            ASSERT_EQ(read_file(name + "_full_cell.wkt"), want_full);
        }

        // reset touches every count and nothing else; reset_values every working field.
        g.reset();
        // The map still holds the values drawn earlier and so serves as the record of what reset
        // must leave alone.
        for (const auto& kv : ref.cells) {
            const Cell* c = where[kv.first];
            ASSERT_EQ(c->count, 0);
            ASSERT_EQ(c->check_flag, kv.second.check_flag);
            ASSERT_EQ(c->region_id, kv.second.region_id);
        }
        g.reset_values();
        for (const auto& kv : ref.cells) {
            const Cell* c = where[kv.first];
            ASSERT_EQ(c->count, 0);
            ASSERT_EQ(c->check_flag, 0);
            ASSERT_EQ(c->region_id, -1);
        }
    }
}

// ---- WKT files --------------------------------------------------------------------------------

TEST(GridPrint, SmallGridFilesExactly) {
    // Extent of one point with side 2.5: columns and rows -2..2. Three cells are covered.
    TempDir dir;
    FileSink sink(std::cerr);
    const std::string name = dir.file("small");
    // Both files exist beforehand, so the exact comparison at the end also shows that print
    // replaces old content instead of appending to it.
    write_text(name + "_empty_cell.wkt", "old content\n");
    write_text(name + "_full_cell.wkt", "old content\n");
    Grid g(0, 0, 0, 0, 2.5);
    // Counts 2, 1 and 3 show that a cell is covered from 1 upwards and that the size of the count
    // does not appear in the output.
    g.getCell(-2, 2)->count = 2;
    g.getCell(0, 0)->count = 1;
    g.getCell(1, 1)->count = 3;
    g.print(name.c_str(), sink);

    // Written out as literals instead of calling polygon, so the format is also checked
    // independently of that helper. The records run column by column with rows ascending; 22 of
    // the 25 cells remain here, and column -2, for example, lacks its last row because (-2, 2) is
    // covered.
    const std::string empty =
        "POLYGON ((-5.000000 -5.000000, -5.000000 -2.500000, -2.500000 -2.500000, -2.500000 -5.000000, -5.000000 -5.000000))\n\n"
        "POLYGON ((-5.000000 -2.500000, -5.000000 0.000000, -2.500000 0.000000, -2.500000 -2.500000, -5.000000 -2.500000))\n\n"
        "POLYGON ((-5.000000 0.000000, -5.000000 2.500000, -2.500000 2.500000, -2.500000 0.000000, -5.000000 0.000000))\n\n"
        "POLYGON ((-5.000000 2.500000, -5.000000 5.000000, -2.500000 5.000000, -2.500000 2.500000, -5.000000 2.500000))\n\n"
        "POLYGON ((-2.500000 -5.000000, -2.500000 -2.500000, 0.000000 -2.500000, 0.000000 -5.000000, -2.500000 -5.000000))\n\n"
        "POLYGON ((-2.500000 -2.500000, -2.500000 0.000000, 0.000000 0.000000, 0.000000 -2.500000, -2.500000 -2.500000))\n\n"
        "POLYGON ((-2.500000 0.000000, -2.500000 2.500000, 0.000000 2.500000, 0.000000 0.000000, -2.500000 0.000000))\n\n"
        "POLYGON ((-2.500000 2.500000, -2.500000 5.000000, 0.000000 5.000000, 0.000000 2.500000, -2.500000 2.500000))\n\n"
        "POLYGON ((-2.500000 5.000000, -2.500000 7.500000, 0.000000 7.500000, 0.000000 5.000000, -2.500000 5.000000))\n\n"
        "POLYGON ((0.000000 -5.000000, 0.000000 -2.500000, 2.500000 -2.500000, 2.500000 -5.000000, 0.000000 -5.000000))\n\n"
        "POLYGON ((0.000000 -2.500000, 0.000000 0.000000, 2.500000 0.000000, 2.500000 -2.500000, 0.000000 -2.500000))\n\n"
        "POLYGON ((0.000000 2.500000, 0.000000 5.000000, 2.500000 5.000000, 2.500000 2.500000, 0.000000 2.500000))\n\n"
        "POLYGON ((0.000000 5.000000, 0.000000 7.500000, 2.500000 7.500000, 2.500000 5.000000, 0.000000 5.000000))\n\n"
        "POLYGON ((2.500000 -5.000000, 2.500000 -2.500000, 5.000000 -2.500000, 5.000000 -5.000000, 2.500000 -5.000000))\n\n"
        "POLYGON ((2.500000 -2.500000, 2.500000 0.000000, 5.000000 0.000000, 5.000000 -2.500000, 2.500000 -2.500000))\n\n"
        "POLYGON ((2.500000 0.000000, 2.500000 2.500000, 5.000000 2.500000, 5.000000 0.000000, 2.500000 0.000000))\n\n"
        "POLYGON ((2.500000 5.000000, 2.500000 7.500000, 5.000000 7.500000, 5.000000 5.000000, 2.500000 5.000000))\n\n"
        "POLYGON ((5.000000 -5.000000, 5.000000 -2.500000, 7.500000 -2.500000, 7.500000 -5.000000, 5.000000 -5.000000))\n\n"
        "POLYGON ((5.000000 -2.500000, 5.000000 0.000000, 7.500000 0.000000, 7.500000 -2.500000, 5.000000 -2.500000))\n\n"
        "POLYGON ((5.000000 0.000000, 5.000000 2.500000, 7.500000 2.500000, 7.500000 0.000000, 5.000000 0.000000))\n\n"
        "POLYGON ((5.000000 2.500000, 5.000000 5.000000, 7.500000 5.000000, 7.500000 2.500000, 5.000000 2.500000))\n\n"
        "POLYGON ((5.000000 5.000000, 5.000000 7.500000, 7.500000 7.500000, 7.500000 5.000000, 5.000000 5.000000))\n\n";
    const std::string full =
        "POLYGON ((-5.000000 5.000000, -5.000000 7.500000, -2.500000 7.500000, -2.500000 5.000000, -5.000000 5.000000))\n\n"
        "POLYGON ((0.000000 0.000000, 0.000000 2.500000, 2.500000 2.500000, 2.500000 0.000000, 0.000000 0.000000))\n\n"
        "POLYGON ((2.500000 2.500000, 2.500000 5.000000, 5.000000 5.000000, 5.000000 2.500000, 2.500000 2.500000))\n\n";
    EXPECT_EQ(read_file(name + "_empty_cell.wkt"), empty);
    EXPECT_EQ(read_file(name + "_full_cell.wkt"), full);
}

size_t count_records(const std::string& text) {
    size_t n = 0;
    // Counts the opening marker, which occurs once per record; the search resumes one character
    // further on so that it does not find the same place again.
    for (size_t at = text.find("POLYGON (("); at != std::string::npos; at = text.find("POLYGON ((", at + 1)) ++n;
    return n;
}

TEST(GridPrint, EveryCellInExactlyOneFile) {
    TempDir dir;
    FileSink sink(std::cerr);
    const std::string name = dir.file("grid");
    Grid g(0, 0, 100, 50, 10);
    g.print(name.c_str(), sink);
    const std::string empty = read_file(name + "_empty_cell.wkt");
    EXPECT_EQ(count_records(empty), 150u);
    const std::string first =
        "POLYGON ((-20.000000 -20.000000, -20.000000 -10.000000, -10.000000 -10.000000, -10.000000 -20.000000, "
        "-20.000000 -20.000000))\n\n";
    const std::string second =
        "POLYGON ((-20.000000 -10.000000, -20.000000 0.000000, -10.000000 0.000000, -10.000000 -10.000000, "
        "-20.000000 -10.000000))\n\n";
    // The second record is the next row of the same column, not the next column, which fixes the
    // visiting order.
    EXPECT_EQ(empty.substr(0, first.size() + second.size()), first + second);
    // The file for covered cells is created even though there is nothing to put into it.
    ASSERT_TRUE(exists(name + "_full_cell.wkt"));
    EXPECT_EQ(read_file(name + "_full_cell.wkt"), "");

    const std::string cell_1_0 =
        "POLYGON ((10.000000 0.000000, 10.000000 10.000000, 20.000000 10.000000, 20.000000 0.000000, "
        "10.000000 0.000000))\n\n";
    g.getCell(1, 0)->count = 3;
    g.getCell(12, 7)->count = 1;
    // Prints to the same names again. The 148 records expected below are 150 minus the two covered
    // cells, which also rules out appending to the first output.
    g.print(name.c_str(), sink);
    const std::string empty2 = read_file(name + "_empty_cell.wkt");
    const std::string full2 = read_file(name + "_full_cell.wkt");
    EXPECT_EQ(full2, cell_1_0 + polygon(12, 7, 10));
    EXPECT_EQ(count_records(empty2), 148u);
    EXPECT_EQ(empty2.find(cell_1_0), std::string::npos);

    // Every polygon of the grid is in exactly one of the two files.
    for (const Cell& c : g.cells) {
        const std::string p = polygon(c.x_index, c.y_index, 10);
        const bool in_empty = empty2.find(p) != std::string::npos;
        const bool in_full = full2.find(p) != std::string::npos;
        // The two flags must differ, so a polygon found in both files fails just like one found in
        // neither. Searching for the whole record, from its keyword to the blank line, avoids
        // partial matches with a neighbour.
        EXPECT_NE(in_empty, in_full) << c.x_index << ", " << c.y_index;
    }
}

TEST(GridPrint, UncreatableFilesAreSkipped) {
    TempDir dir;
    FileSink sink(std::cerr);
    Grid g(0, 0, 10, 10, 10);
    // The parent folders do not exist. print has to return normally and must not create them.
    const std::string name = dir.file("missing/folder/g");
    g.print(name.c_str(), sink);
    EXPECT_FALSE(exists(name + "_empty_cell.wkt"));
    EXPECT_FALSE(exists(name + "_full_cell.wkt"));
}

// ---- grids that cannot be laid stop the run ---------------------------------------------------

struct StopCase {
    const char* name;
    const char* data;  // nullptr: the bundled hurricane example
    // Appended after the three positional arguments that each case shares.
    std::vector<std::string> options;
    // What must follow the start line on the error stream, newline included.
    const char* message;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class GridStopsRun : public ::testing::TestWithParam<StopCase> {};

// Goes through the command line instead of plan, to check what a user sees: exit code 1, one
// explanatory line, and no output files.
TEST_P(GridStopsRun, OneLineExitOneBeforeLoadingReport) {
    const StopCase& c = GetParam();
    TempDir dir;
    FileSink sink(std::cerr);
    // A null pointer selects the example data, whereas an empty string is a real case: an input
    // file without content.
    dir.write("in.txt", c.data ? c.data : read_file(example_data()));
    std::vector<std::string> args{"in.txt", "0.1", "4"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    RunResult r = run_cli(dir.path(), args);
    EXPECT_EQ(r.exit_code, 1);
    // Both streams are compared in full, so any further progress or error line fails the test.
    EXPECT_EQ(r.out, "\nLoading TD...\n");
    EXPECT_EQ(r.out.find("N. of trajectories loaded: "), std::string::npos);
    EXPECT_EQ(r.err, std::string("+ Start...\n") + c.message);
    // The output prefix is the input file's name. Neither file may exist, since the run has to end
    // before any cell is printed.
    EXPECT_FALSE(exists(dir.file("in.txt_empty_cell.wkt")));
    EXPECT_FALSE(exists(dir.file("in.txt_full_cell.wkt")));
}

// Two trajectories within x 0..50, y 0..30.
const char* const kSmallExtent = "a 2 0 0 0 10 50 30\nb 2 0 10 10 10 40 20\n";
// Matches kSmallExtent with the default divisor: the longer extent is 50, and 50 / 100 = 0.5 is
// cut to 0.
const char* const kZeroSide100 =
    "The cell side derived from the extent is 0 (the longer extent divided by 100 is below 1): give a positive "
    "-side\n";
const char* const kNoSample = "The data set holds no sample, so no grid can be laid over it\n";
// Hurricane example: x 475373..10547328, y 289107..5648710. With side 1 the columns run from
// 475371 to 475371 + 10071955 + 4 (10071960 columns) and the rows from 289105 to 289105 + 5359603 + 4
// (5359608 rows): 10071960 x 5359608 = 53981757391680 cells.
const char* const kTooLarge =
    "A grid of side 1 would need 53981757391680 cells, more than the limit of 100000000: choose a larger -side\n";

// The same extents are repeated with other -alg values to show that the refusal does not depend on
// that choice. A given -side does not help when there are no samples: trajectories of length 0
// count as an empty data set.
INSTANTIATE_TEST_SUITE_P(
    Cli, GridStopsRun,
    ::testing::Values(
        StopCase{"DerivedSideZero", kSmallExtent, {}, kZeroSide100},
        StopCase{"DerivedSideZeroCenTra", kSmallExtent, {"-alg", "3"}, kZeroSide100},
        StopCase{"DerivedSideZeroSampling", kSmallExtent, {"-alg", "5"}, kZeroSide100},
        StopCase{"DerivedSideZeroMinus60",
                 kSmallExtent,
                 {"-side", "-60"},
                 "The cell side derived from the extent is 0 (the longer extent divided by 60 is below 1): give a "
                 "positive -side\n"},
        StopCase{"EmptyFile", "", {}, kNoSample},
        StopCase{"OnlyTrajectoriesWithoutSamples", "a 0\nb 0\n", {"-side", "10"}, kNoSample},
        StopCase{"NoSampleSampling", "a 0\n", {"-alg", "5"}, kNoSample},
        StopCase{"TooManyCells", nullptr, {"-side", "1"}, kTooLarge},
        StopCase{"TooManyCellsSampling", nullptr, {"-side", "1", "-alg", "5"}, kTooLarge}),
    [](const ::testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

}  // namespace
