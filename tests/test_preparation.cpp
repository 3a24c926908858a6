// The preparation report of whole runs, the settings and data sets rejected before and right after
// loading, and the number format of the standard output stream over two runs in one process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "test_util.h"
#include "untra/untra.h"

using namespace testutil;

namespace {

// Three trajectories for a grid of side 10:
//   a: (t 0, 7.5, 5) -> (t 600, 27.5, 5) -> (t 1234.5678, 27.5, 45)   east, then north
//   b: (t 0, 45, 25) -> (t 1234.5678, 45, 25)                           standing still
//   c: (t 100, 15, 35)                                                   one sample
// Extent x 7.5..45, y 5..45, t 0..1234.5678.
const char* const kFixture =
    "a 3\n0 7.5 5\n600 27.5 5\n1234.5678 27.5 45\n"
    "b 2\n0 45 25\n1234.5678 45 25\n"
    "c 1\n100 15 35\n";

// Grid of side 10 over that extent:
//   columns: first floor((7.5 - 20) / 10) = floor(-1.25) = -2, last -2 + floor(37.5 / 10) + 4 = 5: num_x 7
//   rows:    first floor((5 - 20) / 10) = floor(-1.5) = -2,    last -2 + floor(40 / 10) + 4 = 6:   num_y 8
// Corner indices: x0 = floor(-1.25) = -2, y0 = floor(-1.5) = -2, x1 = floor((45 + 20) / 10) = 6,
// y1 = floor((45 + 20) / 10) = 6. getCell(6, 6) lowers x to the last column: the top cell is (5, 6).
// max_cell_distance: dx = (5 - -2) * 10 = 70, dy = (6 - -2) * 10 = 80, sqrt(4900 + 6400) = 106.3014581...
const std::string kCorners =
    "GRID: \n"
    "Min x: -2 Min y: -2 Max x: 6 Max y: 6\n"
    "GAP: \n"
    "Min x: -2 Min y: -2 Max x: -2 Max y: -2\n"
    "TOP: \n"
    "Min x: 5 Min y: 6 Max x: 5 Max y: 6\n";

// N 3 and minimum support 0.5: density threshold ceil(1.5) = 2. The extent line comes before the
// bounding, in general notation with six significant digits (1234.5678 -> 1234.57); the interpolation
// switches to fixed notation, so the GRID extent and the distance get six decimals.
const std::string kWithInterpolation =
    "\nLoading TD...\n"
    "N. of trajectories loaded: 3\n\n"
    "Semi_static: 0 static: 0\n\n"
    "Density threshold: 2\n"
    "Min x: 7.5 Min y: 5 Min t: 0 Max x: 45 Max y: 45 Max t: 1234.57\n"
    "Side cell: 10\n"
    "Num cells x: 7\n"
    "Num cells y: 8\n"
    "Calculating bound with interpolation\n"
    "Loading UnTra\n"
    "Computing Uncertainty\n"
    "GRID: \n"
    "Min x: 7.500000 Min y: 5.000000 Max x: 45.000000 Max y: 45.000000\n" +
    kCorners + " max_cell_distance = 106.301458\n";

// The same with -density 7, -semi_static and -static: nothing switches the notation.
const std::string kWithoutInterpolation =
    "\nLoading TD...\n"
    "N. of trajectories loaded: 3\n\n"
    "Semi_static: 1 static: 1\n\n"
    "Density threshold: 7\n"
    "Min x: 7.5 Min y: 5 Min t: 0 Max x: 45 Max y: 45 Max t: 1234.57\n"
    "Side cell: 10\n"
    "Num cells x: 7\n"
    "Num cells y: 8\n"
    "Calculating bound without interpolation\n"
    "Loading UnTra\n"
    "Computing Uncertainty\n"
    "GRID: \n"
    "Min x: 7.5 Min y: 5 Max x: 45 Max y: 45\n" +
    kCorners + " max_cell_distance = 106.301\n";


// The WKT square of cell (i, j) with side 10.
std::string square(int i, int j) {
    auto f = [](int v) { return std::to_string(v) + ".000000"; };
    const std::string x0 = f(i * 10), y0 = f(j * 10), x1 = f(i * 10 + 10), y1 = f(j * 10 + 10);
    return "POLYGON ((" + x0 + " " + y0 + ", " + x0 + " " + y1 + ", " + x1 + " " + y1 + ", " + x1 + " " + y0 +
           ", " + x0 + " " + y0 + "))\n\n";
}

std::string prefix(const std::string& out, size_t n) { return out.substr(0, std::min(n, out.size())); }

TEST(PreparationReport, WithInterpolation) {
    TempDir dir;
    dir.write("in.txt", kFixture);
    RunResult r = run_cli(dir.path(), {"in.txt", "0.5", "4", "-side", "10", "-alg", "3"});
    EXPECT_EQ(r.exit_code, 0);
    // Half the support of three trajectories makes no cell dense here: only a warning tells of it.
    EXPECT_EQ(testutil::without_warnings(r.err), "+ Start...\n");
    EXPECT_EQ(prefix(r.out, kWithInterpolation.size()), kWithInterpolation);
    // Cells crossed with epsilon 0: a starts in (0, 0), crosses x = 10 and 20 into (1, 0) and (2, 0),
    // then y = 10 .. 40 into (2, 1) .. (2, 4); b stays in (4, 2); c, a single sample, gets no rectangle.
    EXPECT_EQ(dir.read("in.txt_full_cell.wkt"), square(0, 0) + square(1, 0) + square(2, 0) + square(2, 1) +
                                                   square(2, 2) + square(2, 3) + square(2, 4) + square(4, 2));
}

TEST(PreparationReport, WithoutInterpolation) {
    TempDir dir;
    dir.write("in.txt", kFixture);
    RunResult r = run_cli(dir.path(), {"in.txt", "0.5", "4", "-side", "10", "-alg", "3", "-no_interpolate",
                                       "-epsilon", "2", "-density", "7", "-semi_static", "-static", "on"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(testutil::without_warnings(r.err), "+ Start...\n");
    EXPECT_EQ(prefix(r.out, kWithoutInterpolation.size()), kWithoutInterpolation);
    // The working samples widened by 2: only c's (15, 35) -> x 13..17, y 33..37 keeps a cell, (1, 3).
    // The others touch the extent's edge, where the lookup moves a coordinate outside the extent one
    // side inwards: a's (7.5, 5) gives columns col(17.5)..col(9.5) = 1..0, b's (45, 25) columns
    // col(43)..col(35) = 4..3, a's (27.5, 5) rows 1..0 and (27.5, 45) rows row(43)..row(35) = 4..3.
    EXPECT_EQ(dir.read("in.txt_full_cell.wkt"), square(1, 3));
}

struct Rejection {
    const char* name;
    const char* file;
    std::vector<std::string> args;  // after the input file
    const char* out;
    const char* err;  // after "+ Start...\n"
};

void PrintTo(const Rejection& r, std::ostream* os) { *os << r.name; }

class Rejected : public ::testing::TestWithParam<Rejection> {};

TEST_P(Rejected, WithOneLineAndExitOne) {
    const Rejection& c = GetParam();
    TempDir dir;
    dir.write("in.txt", c.file);
    std::vector<std::string> args{"in.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_cli(dir.path(), args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, std::string("+ Start...\n") + c.err);
    EXPECT_FALSE(exists(dir.file("in.txt_empty_cell.wkt")));
}

const char* const kNoSample = "The data set holds no sample, so no grid can be laid over it\n";
// x 0..50, y 0..50: 50 / 100 = 0.5 and 50 / 1000 = 0.05, both with integer part 0.
const char* const kSmallExtent = "a 2 0 0 0 10 50 50\n";

INSTANTIATE_TEST_SUITE_P(
    Preparation, Rejected,
    ::testing::Values(
        // tau below 1, checked right after the side, before anything is loaded or printed.
        Rejection{"tau_zero", kFixture, {"0.5", "0", "-side", "10"}, "",
                  "The number of time slices tau must be at least 1; it is 0\n"},
        Rejection{"tau_negative", kFixture, {"0.5", "-3", "-side", "10", "-alg", "2"}, "",
                  "The number of time slices tau must be at least 1; it is -3\n"},
        Rejection{"tau_not_a_number", kFixture, {"0.5", "many", "-alg", "3"}, "",
                  "The number of time slices tau must be at least 1; it is 0\n"},
        Rejection{"tau_zero_sampling", kFixture, {"0.5", "0", "-alg", "5"}, "",
                  "The number of time slices tau must be at least 1; it is 0\n"},
        Rejection{"tau_zero_before_empty_file", "", {"0.5", "0"}, "",
                  "The number of time slices tau must be at least 1; it is 0\n"},
        Rejection{"side_before_tau", kFixture, {"0.5", "0", "-side", "0"},
                  "##########The grid side must be greater than 0!\n",
                  "-side must not be 0: a positive side is the cell side, -n cuts the longer extent n times\n"},
        // No sample, or a derived side of 0: right after loading, before the trajectory count.
        Rejection{"empty_file", "", {"0.5", "4"}, "\nLoading TD...\n", kNoSample},
        Rejection{"only_empty_records", "a 0\nb 0\n", {"0.5", "4", "-side", "10", "-alg", "3"}, "\nLoading TD...\n",
                  kNoSample},
        Rejection{"empty_file_sampling", " \n", {"0.5", "4", "-alg", "5"}, "\nLoading TD...\n", kNoSample},
        Rejection{"derived_side_zero", kSmallExtent, {"0.5", "4", "-alg", "3"}, "\nLoading TD...\n",
                  "The cell side derived from the extent is 0 (the longer extent divided by 100 is below 1): "
                  "give a positive -side\n"},
        Rejection{"derived_side_zero_negative", kSmallExtent, {"0.5", "4", "-side", "-1000", "-alg", "4"},
                  "\nLoading TD...\n",
                  "The cell side derived from the extent is 0 (the longer extent divided by 1000 is below 1): "
                  "give a positive -side\n"}),
    [](const ::testing::TestParamInfo<Rejection>& p) { return std::string(p.param.name); });

// Runs the export in the current folder with std::cout and std::cerr captured.
struct Captured {
    int result;
    std::string out, err;
};

Captured export_run() {
    std::ostringstream out, err;
    std::streambuf* old_out = std::cout.rdbuf(out.rdbuf());
    std::streambuf* old_err = std::cerr.rdbuf(err.rdbuf());
    // min support 0.5, tau 4, diff 0, epsilon 0, delta sigma 0.5, side 10, 2 clusters
    const int result = RivOv_E_DED("in.txt", "res", 0.5, 4, 0.0, 0.0, 0.5, 10, 2);
    std::cout.rdbuf(old_out);
    std::cerr.rdbuf(old_err);
    return {result, out.str(), err.str()};
}

// The report keeps its notation on a stream of its own: a second run in one process reports as
// the first does, and the host's stream keeps its own format.
TEST(PreparationReport, SecondRunInOneProcessReportsAsTheFirst) {
    TempDir dir;
    dir.write("in.txt", kFixture);
    std::vector<char> cwd(4096);
    ASSERT_NE(::getcwd(cwd.data(), cwd.size()), nullptr);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    // The stream as a freshly loaded library finds it: general notation, six significant digits.
    const std::ios_base::fmtflags flags = std::cout.flags();
    const std::streamsize precision = std::cout.precision();
    std::cout.unsetf(std::ios_base::floatfield);
    std::cout.precision(6);

    const Captured first = export_run();
    const Captured second = export_run();
    const std::ios_base::fmtflags after = std::cout.flags();
    const std::streamsize precision_after = std::cout.precision();

    std::cout.flags(flags);
    std::cout.precision(precision);
    ASSERT_EQ(::chdir(cwd.data()), 0);

    EXPECT_EQ(first.result, 1);
    EXPECT_EQ(second.result, 1);
    EXPECT_EQ(testutil::without_warnings(first.err), "+ Start...\n");
    EXPECT_EQ(first.err, second.err);
    EXPECT_EQ(prefix(first.out, kWithInterpolation.size()), kWithInterpolation);
    EXPECT_EQ(prefix(second.out, kWithInterpolation.size()), kWithInterpolation);
    EXPECT_EQ(after & std::ios_base::floatfield, std::ios_base::fmtflags{});
    EXPECT_EQ(precision_after, 6);
}

}  // namespace
