// Bad and extreme inputs: each gets one clear line and exit status 1 (or a run that goes on without
// what it refuses), never a crash, an exhausted machine or a silently inverted result. The program
// runs on real files; the grid layout, the budgets' estimates and the fuzz targets are also checked
// in this process, and every input in tests/fuzz/ is replayed through its fuzz target.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cfloat>
#include <climits>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "../fuzz/targets.h"
#include "db/centra.h"
#include "grid.h"
#include "output/on_request.h"
#include "output/result_files.h"
#include "run/budget.h"
#include "test_util.h"
#include "untra/run.hpp"

using namespace testutil;

namespace {

const std::string kStart = "+ Start...\n";

// Two short tracks in a 10 x 10 square.
const char kSmall[] = "a 3 0 0 0 5 5 5 10 10 10\nb 2 0 0 10 10 10 0\n";

// How a case's line is compared.
enum class Match { Exact, Prefix };

struct CliCase {
    const char* name;
    std::string input;               // in.txt; empty: the bundled example
    std::vector<std::string> args;   // after in.txt
    std::string line;                // the one line the run ends with, on the error stream
    Match match = Match::Exact;
};

void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

class RefusedInput : public ::testing::TestWithParam<CliCase> {};

// The run stops with "+ Start...", the case's line and nothing else on the error stream, exit 1.
TEST_P(RefusedInput, OneLineAndExitOne) {
    const CliCase& c = GetParam();
    TempDir dir;
    if (c.input.empty())
        write_text(dir.file("in.txt"), read_file(example_data()));
    else
        dir.write("in.txt", c.input);
    std::vector<std::string> args = {"in.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_cli(dir.path(), args);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    ASSERT_EQ(r.err.rfind(kStart, 0), 0u) << r.err;
    const std::string rest = r.err.substr(kStart.size());
    if (c.match == Match::Exact) {
        EXPECT_EQ(rest, c.line);
    } else {
        EXPECT_EQ(rest.rfind(c.line, 0), 0u) << rest;
        EXPECT_EQ(rest.find('\n'), rest.size() - 1) << rest;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Robust, RefusedInput,
    ::testing::Values(
        // A coordinate at the largest double: no side keeps the grid's margin and its indices in range.
        CliCase{"CoordinateAtLargestDouble", "a 2 0 0 0 10 1 1.7976931348623157e308\n", {"0.1", "4", "-alg", "3"},
                "The coordinates of the data (x from 0 to 1, y from 0 to 1.79769e+308) lie too close to the "
                "largest number for a grid with its margin of two cells: rescale them\n"},
        CliCase{"MarginBeyondLargestDouble", "a 2 0 0 0 10 1 1e308\n", {"0.1", "4", "-alg", "3", "-side", "4e307"},
                "A grid of side 4e+307 would reach beyond the largest number, two cells beyond the extent of the "
                "data (x from 0 to 1, y from 0 to 1e+308): choose a smaller -side\n"},
        // A side of 9e307: two sides are beyond the largest double; a larger side cannot help.
        CliCase{"SideOf9e307", kSmall, {"0.1", "4", "-alg", "3", "-side", "9e307"},
                "A grid of side 9e+307 would reach beyond the largest number, two cells beyond the extent of the "
                "data (x from 0 to 10, y from 0 to 10): choose a smaller -side\n"},
        CliCase{"SideInfinite", kSmall, {"0.1", "4", "-alg", "3", "-side", "inf"},
                "-side must be a finite number; it is inf\n"},
        CliCase{"SideNaN", kSmall, {"0.1", "4", "-alg", "3", "-side", "nan"},
                "-side must be a finite number; it is nan\n"},
        // x from -1e308 to 1e308: the width overflows, and with it the derived side.
        CliCase{"ExtentOverflows", "a 2 0 -1e308 0 10 1e308 1\n", {"0.1", "4", "-alg", "3"},
                "The extent of the data (x from -1e+308 to 1e+308, y from 0 to 1) is wider than the largest "
                "number: no grid can be laid over it\n"},
        CliCase{"ExtentOverflowsWithSide", "a 2 0 -1e308 0 10 1e308 1\n", {"0.1", "4", "-alg", "1", "-side", "1e300"},
                "The extent of the data (x from -1e+308 to 1e+308, y from 0 to 1) is wider than the largest "
                "number: no grid can be laid over it\n"},
        // A side so small that the cells cannot be counted in an int: the advice is a larger side.
        CliCase{"CellCountBeyondAnyInt", "a 2 0 0 0 10 1e300 1e300\n", {"0.1", "4", "-alg", "3", "-side", "1e280"},
                "A grid of side 1e+280 would need 1e+40 cells, more than the limit of 100000000: choose a larger "
                "-side\n"},
        CliCase{"EpsilonNegative", kSmall, {"0.1", "4", "-alg", "2", "-epsilon", "-1"},
                "-epsilon must be a number of 0 or more; it is -1\n"},
        CliCase{"EpsilonNaN", kSmall, {"0.1", "4", "-alg", "3", "-epsilon", "nan"},
                "-epsilon must be a number of 0 or more; it is nan\n"},
        CliCase{"MinSupportNaN", kSmall, {"nan", "4", "-alg", "1"},
                "The minimum support must be a number of 0 or more; it is nan\n"},
        CliCase{"MinSupportNegative", kSmall, {"-0.5", "4", "-alg", "4"},
                "The minimum support must be a number of 0 or more; it is -0.5\n"},
        CliCase{"MaxMemoryNegative", kSmall, {"0.1", "4", "-alg", "3", "-max_memory", "-1"},
                "-max_memory must be a number of bytes, 0 or more; it is -1\n"},
        CliCase{"MaxOutputNaN", kSmall, {"0.1", "4", "-alg", "3", "-max_output", "nan"},
                "-max_output must be a number of bytes, 0 or more; it is nan\n"},
        // A header line: "#" is the identifier and "id" the count.
        CliCase{"HeaderLine", "# id n t x y\na 2 0 0 0 10 5 5\n", {"0.1", "4", "-alg", "3"},
                "in.txt: record 0 (counted from 0) has a sample count that does not start with a digit: \"id\"\n"},
        CliCase{"CountWithoutDigit", "a 1 0 0 0\nb 1 0 5 5\nc x 0 1 1\n", {"0.1", "4", "-alg", "3"},
                "in.txt: record 2 (counted from 0) has a sample count that does not start with a digit: \"x\"\n"},
        CliCase{"CountOnlyASign", "a 1 0 0 0\nb - 0 1 1\n", {"0.1", "4", "-alg", "3"},
                "in.txt: record 1 (counted from 0) has a sample count that does not start with a digit: \"-\"\n"},
        CliCase{"CountSignThenWord", "a +x 0 0 0\n", {"0.1", "4", "-alg", "3"},
                "in.txt: record 0 (counted from 0) has a sample count that does not start with a digit: \"+x\"\n"},
        // A grid of 5005 x 5005 cells: refused before any grid is laid (found by fuzz_run as an
        // allocation of 1.8 GB for the grid).
        CliCase{"GridBeyondTheBudget", kSmall, {"0.1", "4", "-alg", "1", "-side", "2e-3", "-max_memory", "1e9"},
                "The run would need about 1.6 GB of memory, more than the budget of 1 GB (-max_memory): ",
                Match::Prefix},
        // tau 2147483647: refused by the memory budget, whatever the machine's memory (15 TB here).
        CliCase{"TauLargestInt", "", {"0.05", "2147483647", "-alg", "2", "-cl", "4"},
                "The run would need about 15.1 TB of memory, more than the budget of ", Match::Prefix},
        CliCase{"Tau1e9DefaultBudget", "", {"0.05", "1000000000", "-alg", "3"},
                "The run would need about 7.04 TB of memory, more than the budget of ", Match::Prefix}),
    [](const ::testing::TestParamInfo<CliCase>& p) { return std::string(p.param.name); });

// ---- the memory budget --------------------------------------------------------------------------

struct BudgetCase {
    const char* name;
    std::vector<std::string> args;  // after in.txt (the bundled example)
    std::string part;               // what the line says the estimate is made of
    std::string advice;
};

void PrintTo(const BudgetCase& c, std::ostream* os) { *os << c.name; }

class MemoryBudget : public ::testing::TestWithParam<BudgetCase> {};

// Refused before the uncertain trajectories are built: one line giving the estimate and the budget,
// no result file (the echo of the input is dropped with the run), only the stem's lock.
TEST_P(MemoryBudget, RefusedBeforeTheUncertainTrajectories) {
    const BudgetCase& c = GetParam();
    TempDir dir;
    write_text(dir.file("in.txt"), read_file(example_data()));
    std::vector<std::string> args = {"in.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult r = run_cli(dir.path(), args);
    EXPECT_EQ(r.exit_code, 1);
    const std::regex line(
        R"(\+ Start\.\.\.\nThe run would need about [0-9.]+ [kMGTPE]?B of memory, more than the budget of 1 GB )"
        R"(\(-max_memory\): [0-9.]+ [kMGTPE]?B for the uncertain trajectories of 40 trajectories in )" +
        c.part + R"(, [0-9.]+ [kMGTPE]?B for the grids and [0-9.]+ [kMGTPE]?B for the cell rectangles; )" +
        c.advice + R"(, or raise -max_memory\n)");
    EXPECT_TRUE(std::regex_match(r.err, line)) << r.err;
    EXPECT_EQ(files_below(dir.path()), (std::vector<std::string>{"in.txt", "runID.lock"}));
}

INSTANTIATE_TEST_SUITE_P(
    Robust, MemoryBudget,
    ::testing::Values(
        BudgetCase{"Tau20MillionTrFCM", {"0.05", "20000000", "-alg", "1", "-cl", "4", "-max_memory", "1e9"},
                   "20000000 time slices", "choose a smaller tau"},
        BudgetCase{"Tau20MillionRivOv", {"0.05", "20000000", "-alg", "2", "-gfunc", "3", "-max_memory", "1e9"},
                   "20000000 time slices", "choose a smaller tau"},
        BudgetCase{"Tau20MillionCenTra", {"0.05", "20000000", "-alg", "3", "-max_memory", "1e9"},
                   "20000000 time slices", "choose a smaller tau"},
        BudgetCase{"Tau20MillionTXCenTra", {"0.05", "20000000", "-alg", "4", "-max_memory", "1e9"},
                   "20000000 time slices", "choose a smaller tau"},
        BudgetCase{"Tau20MillionSampling", {"0.05", "20000000", "-alg", "5", "-cl", "3", "-max_memory", "1e9"},
                   "20000000 time slices", "choose a smaller tau"},
        BudgetCase{"Tau1e9TrFCM", {"0.05", "1000000000", "-alg", "1", "-max_memory", "1e9"},
                   "1000000000 time slices", "choose a smaller tau"},
        BudgetCase{"Tau1e9Sampling", {"0.05", "1000000000", "-alg", "5", "-max_memory", "1e9"},
                   "1000000000 time slices", "choose a smaller tau"},
        // Every rectangle covers the whole grid of 1405 x 765 cells: refused once the rectangles are
        // made, before their cells are collected (about 6 GB of cells).
        BudgetCase{"EpsilonCoversEveryCell",
                   {"0.05", "20", "-epsilon", "1e12", "-side", "-1400", "-alg", "3", "-max_memory", "1e9"},
                   R"(20 time slices \(about [0-9.e+]+ cells\))", "choose a smaller -epsilon or a larger -side"}),
    [](const ::testing::TestParamInfo<BudgetCase>& p) { return std::string(p.param.name); });

TEST(MemoryBudget, DefaultIsHalfThePhysicalMemory) {
    untra::Options o;
    const double half = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 2;
    EXPECT_EQ(untra::memory_budget(o), half);
    o.max_memory = 12345;
    EXPECT_EQ(untra::memory_budget(o), 12345);
}

TEST(MemoryBudget, BytesAsPeopleReadThem) {
    EXPECT_EQ(untra::bytes_text(0), "0 bytes");
    EXPECT_EQ(untra::bytes_text(999), "999 bytes");
    EXPECT_EQ(untra::bytes_text(1000), "1 kB");
    EXPECT_EQ(untra::bytes_text(12.4e9), "12.4 GB");
    EXPECT_EQ(untra::bytes_text(3.02e13), "30.2 TB");
    EXPECT_EQ(untra::bytes_text(2e21), "2e+21 bytes");
}

// The same run under a budget it fits keeps every byte of its results.
TEST(MemoryBudget, ARunWithinItChangesNothing) {
    TempDir a, b;
    for (const TempDir* d : {&a, &b}) write_text(d->file("in.txt"), read_file(example_data()));
    const std::vector<std::string> args = {"in.txt", "0.05", "8", "-epsilon", "50000", "-side", "-50", "-cl", "3",
                                           "-alg", "2", "-gfunc", "3", "-seed", "3", "-threads", "2"};
    std::vector<std::string> budgeted = args;
    budgeted.insert(budgeted.end(), {"-max_memory", "2e8", "-max_output", "1e8"});
    RunResult r1 = run_cli(a.path(), args);
    RunResult r2 = run_cli(b.path(), budgeted);
    EXPECT_EQ(r1.exit_code, 0);
    EXPECT_EQ(r2.exit_code, 0);
    EXPECT_EQ(r1.err, r2.err);
    ASSERT_EQ(files_below(a.path()), files_below(b.path()));
    // (the manifests differ in their arguments line)
    for (const std::string& f : files_below(a.path())) {
        if (f == "runID.manifest") continue;
        EXPECT_EQ(a.read(f), b.read(f)) << f;
    }
}

// tau 100000 asks every thread of the distance pass for an ERP table of 80 GB: the run stops with
// the table's line, once. The address space is limited so that the allocation fails on any machine.
TEST(Robust, ErpTableFailureIsReportedOnce) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    TempDir dir;
    std::string four;
    {
        std::istringstream in(read_file(example_data()));
        std::string line;
        for (int k = 0; k < 4 && std::getline(in, line); ++k) four += line + "\n";
    }
    dir.write("in.txt", four);
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    struct rlimit limited = old;
    limited.rlim_cur = 4ull << 30;
    if (old.rlim_max != RLIM_INFINITY && old.rlim_max < limited.rlim_cur) limited.rlim_cur = old.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &limited), 0);
    RunResult r = run_cli(dir.path(), {"in.txt", "0.05", "100000", "-alg", "2", "-gfunc", "3", "-cl", "2",
                                       "-threads", "4", "-seed", "1"});
    ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, kStart + "Malloc2: erp table\n");
#endif
}

// ---- the density threshold ------------------------------------------------------------------------

// N x min_support beyond the int range saturates: no cell is dense, as with any threshold above N,
// so the results are those of a minimum support of 1.5 (threshold 60 for 40 trajectories).
TEST(Robust, MinimumSupportBeyondTheIntRangeMakesNothingDense) {
    const std::vector<std::string> rest = {"8", "-epsilon", "50000", "-side", "-50", "-cl", "3", "-alg", "2",
                                           "-gfunc", "3", "-seed", "3"};
    auto results = [&](const std::string& support, const std::string& alg) {
        TempDir dir;
        write_text(dir.file("in.txt"), read_file(example_data()));
        std::vector<std::string> args = {"in.txt", support};
        args.insert(args.end(), rest.begin(), rest.end());
        args.insert(args.end(), {"-alg", alg});
        RunResult r = run_cli(dir.path(), args);
        EXPECT_EQ(r.exit_code, 0) << support << ": " << r.err;
        std::map<std::string, std::string> files;
        for (const std::string& f : files_below(dir.path()))
            if (f != "runID.manifest") files[f] = dir.read(f);  // it names the arguments
        return files;
    };
    for (const char* alg : {"2", "3"}) {
        const auto reference = results("1.5", alg);
        EXPECT_EQ(results("1e9", alg), reference) << "-alg " << alg;
        EXPECT_EQ(results("1e300", alg), reference) << "-alg " << alg;
    }
}

// ---- the loader -----------------------------------------------------------------------------------

// A count is read like atoi once it starts with a digit: "2q" is 2, "+2" is 2, "-3" an empty record.
TEST(Robust, CountsWithADigitStillRead) {
    untra::TrackFile f = untra::load_tracks_from_text("a 2q 0 0 0 1 1 1\nb +2 0 2 2 1 3 3\nc -3\nd 1 5 4 4\n", "in.txt");
    EXPECT_EQ(f.error, "");
    ASSERT_EQ(f.tracks.size(), 4u);
    EXPECT_EQ(f.tracks[0].samples.size(), 2u);
    EXPECT_EQ(f.tracks[1].samples.size(), 2u);
    EXPECT_EQ(f.tracks[2].samples.size(), 0u);
    EXPECT_EQ(f.tracks[3].samples.size(), 1u);
    EXPECT_EQ(f.tracks[3].samples[0].x, 4);
}

// The records before the faulty count are kept; a count beyond the int range is held at it.
TEST(Robust, FaultyCountEndsTheFileAtItsRecord) {
    untra::TrackFile f = untra::load_tracks_from_text("a 1 0 0 0\nb n 0 1 1\n", "in.txt");
    ASSERT_EQ(f.tracks.size(), 1u);
    EXPECT_EQ(f.error, "in.txt: record 1 (counted from 0) has a sample count that does not start with a digit: \"n\"\n");
    f = untra::load_tracks_from_text("a 99999999999 0 0 0\n", "in.txt");
    EXPECT_EQ(f.error, "in.txt: record 0 (counted from 0) ends inside its samples: it declares 2147483647 samples and "
                       "holds 1\n");
}

// The loader's in-memory entry and its file entry read alike.
TEST(Robust, TextAndFileLoadAlike) {
    TempDir dir;
    const std::string text = read_file(example_data());
    dir.write("in.txt", text);
    untra::TrackFile a = untra::load_track_file(dir.file("in.txt"));
    untra::TrackFile b = untra::load_tracks_from_text(text, dir.file("in.txt"));
    EXPECT_TRUE(a.opened);
    EXPECT_EQ(a.error, b.error);
    ASSERT_EQ(a.tracks.size(), b.tracks.size());
    for (size_t n = 0; n < a.tracks.size(); ++n) {
        ASSERT_EQ(a.tracks[n].samples.size(), b.tracks[n].samples.size());
        for (size_t k = 0; k < a.tracks[n].samples.size(); ++k) {
            EXPECT_EQ(a.tracks[n].samples[k].t, b.tracks[n].samples[k].t);
            EXPECT_EQ(a.tracks[n].samples[k].x, b.tracks[n].samples[k].x);
            EXPECT_EQ(a.tracks[n].samples[k].y, b.tracks[n].samples[k].y);
        }
    }
}

// ---- the command line -----------------------------------------------------------------------------

// Every problem is one line, whatever the text of the value (found by fuzz_options: a minimum
// support written with a line break in it).
TEST(Robust, ProblemsAreOneLineWhateverTheText) {
    const char* argv[] = {"untra", "in.txt", "-05+z\n\x83", "4", "-alg", "3", "-epsilon", "-1e-3\nx", nullptr};
    const untra::CommandLine cl = untra::parse_command_line(8, argv);
    const std::vector<untra::Problem> problems = untra::validate(cl.options);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0].message, "The minimum support must be a number of 0 or more; it is -5\n");
    EXPECT_EQ(problems[1].message, "-epsilon must be a number of 0 or more; it is -0.001\n");
}

// "-side" as the last word is a side of 0: the grid-side message on the output stream, its reason
// on the error stream, exit 1.
TEST(Robust, SideAsTheLastWordIsRejected) {
    TempDir dir;
    dir.write("in.txt", kSmall);
    RunResult r = run_cli(dir.path(), {"in.txt", "0.1", "4", "-alg", "3", "-side"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "##########The grid side must be greater than 0!\n");
    EXPECT_EQ(r.err, kStart + "-side must not be 0: a positive side is the cell side, -n cuts the longer extent n times\n");
}

// ---- the output budget ----------------------------------------------------------------------------

// Coordinates of 5e306 with side 1e302: 50,005 x 5 cells of 300-digit numbers, about 790 MB of grid
// text, over a budget of 100 MB. The grid files are refused and the run goes on, ending with 1.
TEST(OutputBudget, GridFilesBeyondItAreNotWritten) {
    TempDir dir;
    dir.write("in.txt", "a 2 0 0 0 10 5e306 0\n");
    RunResult r = run_cli(dir.path(), {"in.txt", "0.1", "4", "-alg", "3", "-side", "1e302", "-max_output", "1e8"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, kStart +
                         "The grid files in.txt_empty_cell.wkt and in.txt_full_cell.wkt would take about 792 MB, more "
                         "than the budget of 100 MB (-max_output): they are not written\n");
    const std::vector<std::string> files = files_below(dir.path());
    EXPECT_EQ(std::count(files.begin(), files.end(), "in.txt_empty_cell.wkt"), 0);
    EXPECT_EQ(std::count(files.begin(), files.end(), "in.txt_full_cell.wkt"), 0);
    // The run went on: the centroid trajectory's files are there.
    EXPECT_EQ(std::count(files.begin(), files.end(), "in.txt_traj.wkt"), 1);
    EXPECT_EQ(std::count(files.begin(), files.end(), "in.txtCentra_Tau_1.wkt"), 1);
    EXPECT_NE(r.out.find("file:in.txt\tdensity:0.1\ttau:4"), std::string::npos);
}

// The estimate is an upper bound of what the writer writes.
TEST(OutputBudget, EstimateHoldsTheFiles) {
    TempDir dir;
    dir.write("in.txt", "a 3 0 -7.5 3 5 120.25 -40 9 -3 88\n");
    RunResult r = run_cli(dir.path(), {"in.txt", "0.1", "4", "-alg", "3", "-side", "0.75"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const size_t written = dir.read("in.txt_empty_cell.wkt").size() + dir.read("in.txt_full_cell.wkt").size();
    untra::GridLayout lay = untra::GridLayout::plan(-7.5, -40, 120.25, 88, 0.75);
    ASSERT_EQ(lay.status, untra::GridLayout::Ok);
    untra::Preparation p;
    p.first_col = static_cast<int>(lay.first_x), p.last_col = static_cast<int>(lay.last_x);
    p.first_row = static_cast<int>(lay.first_y), p.last_row = static_cast<int>(lay.last_y);
    p.side = lay.side;
    const double estimate = untra::grid_files_bytes(p);
    EXPECT_GE(estimate, static_cast<double>(written));
    EXPECT_LE(estimate, 1.2 * static_cast<double>(written));
}

// A 42-byte input whose tolerance spreads every rectangle over the whole grid: the grid files and
// the CenTra files (about 241 MB) are refused by a budget of 1 MB, and nothing the run writes
// passes it.
TEST(OutputBudget, CentraFilesBeyondItAreNotWritten) {
    TempDir dir;
    dir.write("in.txt", "a 3 0 0 0 1 500000 400000 2 900000 800000\n");
    ASSERT_EQ(dir.read("in.txt").size(), 42u);
    RunResult r = run_cli(dir.path(), {"in.txt", "0.05", "20", "-alg", "3", "-side", "-300", "-epsilon", "1e301",
                                       "-max_output", "1000000"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, kStart +
                         "The grid files in.txt_empty_cell.wkt and in.txt_full_cell.wkt would take about 13 MB, more "
                         "than the budget of 1 MB (-max_output): they are not written\n"
                         "The files in.txtCentra_Tau_<k>.wkt and in.txtCentra_Dir_<k>.wkt would take about 244 MB, "
                         "more than the budget of 1 MB (-max_output): they are not written\n");
    size_t written = 0;
    for (const std::string& f : files_below(dir.path())) {
        EXPECT_EQ(f.find("Centra"), std::string::npos) << f;
        if (f != "in.txt" && f != "runID.manifest" && f != "runID.lock") written += dir.read(f).size();
    }
    EXPECT_LE(written, 1000000u);
}

// Every output of every algorithm, under budgets from none to more than enough: what a run writes
// (its manifest and lock aside) stays within the budget, every group it leaves out has its line,
// and the run fails exactly when one was left out.
TEST(OutputBudget, NoRunWritesBeyondIt) {
    const std::regex refusal("The [^\n]+ would take about [0-9.]+ (bytes|kB|MB), more than (the [0-9.]+ (bytes|kB|MB) "
                             "left of )?the budget of [0-9.]+ (bytes|kB|MB) \\(-max_output\\): (they are|it is) not "
                             "written");
    const struct {
        const char* alg;
        bool clusters;
    } algorithms[] = {{"1", true}, {"2", true}, {"3", false}, {"4", false}, {"5", false}};
    for (const auto& a : algorithms) {
        std::vector<std::string> args{"in.txt", "0.05", "10", "-alg", a.alg, "-cl", "3", "-side", "-100", "-seed", "5",
                                      "-svg", "p.svg"};
        if (a.clusters) args.insert(args.end(), {"-memberships", "m.csv"});
        if (untra::gis_available()) args.insert(args.end(), {"-gis", "o.gpkg"});
        for (const double budget : {0.0, 3e3, 1e5, 6e5, 2e6, 1e8}) {
            TempDir dir;
            dir.write("in.txt", read_file(example_data()));
            std::vector<std::string> with = args;
            char text[32];
            std::snprintf(text, sizeof text, "%.17g", budget);
            with.insert(with.end(), {"-max_output", text});
            RunResult r = run_cli(dir.path(), with);
            const std::string at = std::string("-alg ") + a.alg + " -max_output " + text;
            size_t written = 0;
            for (const std::string& f : files_below(dir.path()))
                if (f != "in.txt" && f != "runID.manifest" && f != "runID.lock") written += dir.read(f).size();
            EXPECT_LE(static_cast<double>(written), budget) << at;
            size_t refused = 0;
            std::istringstream lines(without_warnings(r.err));
            for (std::string line; std::getline(lines, line);) {
                if (line == "+ Start...") continue;
                EXPECT_TRUE(std::regex_match(line, refusal)) << at << ": " << line;
                ++refused;
            }
            EXPECT_EQ(r.exit_code, refused > 0 ? 1 : 0) << at << "\n" << r.err;
            if (budget >= 1e8) {
                EXPECT_EQ(refused, 0u) << at << "\n" << r.err;
            }
        }
    }
}

// The file of a run spread over processes is written as its pieces come: the piece that would pass
// the budget drops it, and the line gives the size of all the pieces.
TEST(OutputBudget, EchoWrittenInPiecesIsDroppedBeyondIt) {
    TempDir dir;
    const untra::Tracks tracks = untra::read_tracks(example_data());
    ASSERT_GE(tracks.size(), 4u);
    const untra::Tracks first(tracks.begin(), tracks.begin() + 2), rest(tracks.begin() + 2, tracks.end());
    const double all = untra::track_text_bytes(tracks).echo;
    const double budget = untra::track_text_bytes(first).echo + 1;
    ASSERT_LT(budget, all);
    std::ostringstream err;
    untra::FileSink sink(err);
    untra::OutputBudget b(budget);
    {
        untra::EchoWriter echo(sink, dir.file("in.txt"), &b);
        echo.add(first);
        echo.add(rest);
        echo.finish();
        EXPECT_EQ(echo.sizes().echo, all);
    }
    EXPECT_EQ(files_below(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(err.str(), untra::output_refusal("The file " + dir.file("in.txt") + "_traj.wkt", false, all, budget, 0));
    EXPECT_EQ(b.refusals(), 1);
    EXPECT_EQ(sink.failures(), 0);

    // Within the budget, the file is the echo of the whole list.
    TempDir whole;
    untra::OutputBudget enough(all);
    {
        untra::EchoWriter echo(sink, whole.file("in.txt"), &enough);
        echo.add(first);
        echo.add(rest);
    }
    std::ostringstream plain_err;
    untra::FileSink plain(plain_err);
    untra::write_echo(plain, whole.file("plain"), tracks);
    EXPECT_EQ(whole.read("in.txt_traj.wkt"), whole.read("plain_traj.wkt"));
    EXPECT_LE(static_cast<double>(whole.read("plain_traj.wkt").size()), all);
    EXPECT_EQ(enough.refusals(), 0);
}

// The length of a number's text, as the estimates take it: the text's, or one more.
TEST(OutputBudget, NumberLengthBoundsTheText) {
    for (double v : {0.0, -0.0, 1e-7, -1e-7, 0.5, 9.5, 9.9999996, 9.99999949, -9.9999996, 10.0, 99.99999999, 123.456,
                     -4294967295.5, 4294967296.0, 1e15, 9.999999999999999e15, 1e16, 1e100, -1e300, 1.7976931348623157e308,
                     -1.7976931348623157e308, 5e-324}) {
        std::string text;
        untra::append_fixed6(text, v);
        const size_t n = untra::fixed6_length(v);
        EXPECT_TRUE(n == text.size() || n == text.size() + 1) << text << ": " << n;
    }
}

// The issue's own figures: coordinates of 5e306 with side 1e300 lay 25 million cells, under the cell
// limit, whose files would take about 79 GB: beyond the default budget of 4 GB.
TEST(OutputBudget, TwentyFiveMillionCellsOf300Digits) {
    untra::GridLayout lay = untra::GridLayout::plan(0, 0, 5e306, 0, 1e300);
    ASSERT_EQ(lay.status, untra::GridLayout::Ok) << lay.message();
    EXPECT_EQ(lay.cell_count, 5000005.0 * 5);
    untra::Preparation p;
    p.first_col = static_cast<int>(lay.first_x), p.last_col = static_cast<int>(lay.last_x);
    p.first_row = static_cast<int>(lay.first_y), p.last_row = static_cast<int>(lay.last_y);
    p.side = lay.side;
    untra::Options o;
    EXPECT_EQ(untra::output_budget(o), 4e9);
    EXPECT_GT(untra::grid_files_bytes(p), 7e10);
    EXPECT_EQ(untra::grid_files_refusal(p, untra::output_budget(o), "in.txt"),
              "The grid files in.txt_empty_cell.wkt and in.txt_full_cell.wkt would take about 79.2 GB, more than "
              "the budget of 4 GB (-max_output): they are not written\n");
}

// ---- the grid layout ------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    double min_x, min_y, max_x, max_y, side;
    untra::GridLayout::Status status;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class ExtremeLayout : public ::testing::TestWithParam<LayoutCase> {};

// Every layout either is refused with its status and one line, or has every index inside the range,
// so that the grid's conversions to int are defined.
TEST_P(ExtremeLayout, RefusedOrInRange) {
    const LayoutCase& c = GetParam();
    untra::GridLayout lay = untra::GridLayout::plan(c.min_x, c.min_y, c.max_x, c.max_y, c.side);
    EXPECT_EQ(lay.status, c.status) << lay.message();
    if (lay.status == untra::GridLayout::Ok) {
        EXPECT_EQ(lay.message(), "");
        for (double v : {lay.first_x, lay.first_y, lay.last_x, lay.last_y, lay.corner_x, lay.corner_y})
            EXPECT_TRUE(v >= -untra::kMaxCellIndex && v <= untra::kMaxCellIndex) << v;
    } else {
        const std::string m = lay.message();
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.find('\n'), m.size() - 1) << m;
        EXPECT_EQ(m.find("derived from the extent is 0"), std::string::npos) << m;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Robust, ExtremeLayout,
    ::testing::Values(
        LayoutCase{"LargestDoubleDerivedSide", 0, 0, 1, DBL_MAX, 0, untra::GridLayout::CoordinatesTooLarge},
        LayoutCase{"LargestDoubleTinySide", 0, 0, 1, DBL_MAX, 1e-300, untra::GridLayout::CoordinatesTooLarge},
        LayoutCase{"LowestDouble", -DBL_MAX, 0, -DBL_MAX, 1, 1, untra::GridLayout::CoordinatesTooLarge},
        LayoutCase{"MarginOverflow", 0, 0, 1, 1e308, 4e307, untra::GridLayout::MarginOverflow},
        LayoutCase{"SideOf9e307", 0, 0, 10, 10, 9e307, untra::GridLayout::MarginOverflow},
        LayoutCase{"SideOfLargestDouble", 0, 0, 10, 10, DBL_MAX, untra::GridLayout::MarginOverflow},
        LayoutCase{"SideInfinite", 0, 0, 10, 10, INFINITY, untra::GridLayout::SideNotFinite},
        LayoutCase{"SideMinusInfinite", 0, 0, 10, 10, -INFINITY, untra::GridLayout::SideNotFinite},
        LayoutCase{"SideNaN", 0, 0, 10, 10, NAN, untra::GridLayout::SideNotFinite},
        LayoutCase{"WidthOverflows", -1e308, 0, 1e308, 1, 0, untra::GridLayout::ExtentOverflow},
        LayoutCase{"HeightOverflows", 0, -DBL_MAX, 1, DBL_MAX, 1e300, untra::GridLayout::ExtentOverflow},
        LayoutCase{"InfiniteExtent", 0, 0, INFINITY, 1, 0, untra::GridLayout::ExtentOverflow},
        LayoutCase{"CountOverflows", 0, 0, 1e300, 1e300, 1e-300, untra::GridLayout::TooLarge},
        LayoutCase{"DenormalSide", 0, 0, 1, 1, 5e-324, untra::GridLayout::TooLarge},
        LayoutCase{"FarFromOrigin", 1e300, 1e300, 1e300, 1e300, 1, untra::GridLayout::IndexRange},
        LayoutCase{"FarFromOriginLargeSide", 1e300, 1e300, 1e300, 1e300, 1e292, untra::GridLayout::Ok},
        LayoutCase{"FiveE306", 0, 0, 5e306, 1, 1e303, untra::GridLayout::Ok}),
    [](const ::testing::TestParamInfo<LayoutCase>& p) { return std::string(p.param.name); });

TEST(Robust, ClampIndexIsDefinedForEveryDouble) {
    EXPECT_EQ(untra::clamp_index(NAN, -3, 7), -3);
    EXPECT_EQ(untra::clamp_index(INFINITY, -3, 7), 7);
    EXPECT_EQ(untra::clamp_index(-INFINITY, -3, 7), -3);
    EXPECT_EQ(untra::clamp_index(1e300, -3, 7), 7);
    EXPECT_EQ(untra::clamp_index(5, -3, 7), 5);
}

// Trajectories built in memory may hold values the loader refuses: the run says which one.
TEST(Robust, RunRefusesNonFiniteSamplesInMemory) {
    untra::Tracks tracks = {{"a", {{0, 0, 0}, {1, 5, 5}}}, {"b", {{0, 1, 1}, {1, INFINITY, 2}}}};
    untra::Options o;
    o.algorithm = untra::Algorithm::CenTra;
    o.tau = 2;
    o.threads = 1;
    try {
        untra::run(tracks, o);
        FAIL() << "the run went on";
    } catch (const untra::Error& e) {
        EXPECT_EQ(e.status(), untra::Status::BadInput);
        EXPECT_STREQ(e.what(), "Trajectory 1 (counted from 0) holds a value that is not a finite number\n");
    }
}

// ---- the fuzz targets -----------------------------------------------------------------------------

// Every seed and every input a fuzzer has found (tests/fuzz/<target>/) passes its target again.
TEST(FuzzCorpus, EveryInputPassesItsTarget) {
    const std::string root = std::string(UNTRA_SOURCE_DIR) + "/tests/fuzz/";
    const std::vector<std::pair<std::string, int (*)(const uint8_t*, size_t)>> targets = {
        {"loader", untra_fuzz::loader}, {"options", untra_fuzz::options}, {"run", untra_fuzz::run}};
    for (const auto& t : targets) {
        const std::vector<std::string> inputs = files_below(root + t.first);
        EXPECT_FALSE(inputs.empty()) << t.first;
        for (const std::string& name : inputs) {
            SCOPED_TRACE(t.first + "/" + name);
            const std::string bytes = read_file(root + t.first + "/" + name);
            EXPECT_EQ(t.second(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
        }
    }
}

}  // namespace
