// Whole runs of the command-line program for the CenTra (-alg 3), TX_CenTra (-alg 4) and T_Sampling
// (-alg 5) algorithms, the runs that choose no algorithm, and the option checks of these runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>

#include "main.h"
#include "test_util.h"

using namespace testutil;

namespace {

// ---- the bundled example and its records ----------------------------------------------------------

struct Record {
    std::vector<std::array<double, 3>> samples;  // t, x, y
};

std::vector<Record> parse_records(const std::string& text) {
    std::istringstream in(text);
    std::vector<Record> out;
    std::string ident, count;
    while (in >> ident >> count) {
        Record r;
        const int n = std::atoi(count.c_str());
        for (int k = 0; k < n; ++k) {
            std::string t, x, y;
            in >> t >> x >> y;
            r.samples.push_back({std::atof(t.c_str()), std::atof(x.c_str()), std::atof(y.c_str())});
        }
        out.push_back(r);
    }
    return out;
}

std::string fixed6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// The data line of record `id`: id, count, then the time truncated to an integer, x and y.
std::string data_line(int id, const Record& r) {
    std::string s = std::to_string(id) + " " + std::to_string(r.samples.size()) + " ";
    for (const auto& p : r.samples)
        s += std::to_string(static_cast<long long>(std::trunc(p[0]))) + " " + fixed6(p[1]) + " " + fixed6(p[2]) + " ";
    return s + "\n";
}


std::string regex_escape(const std::string& s) {
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string out;
    for (char c : s) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// ---- WKT records --------------------------------------------------------------------------------

using CellList = std::vector<std::pair<int, int>>;

std::string polygon(int i, int j, double s) {
    const double x0 = i * s, y0 = j * s, x1 = x0 + s, y1 = y0 + s;
    const std::string a = fixed6(x0), b = fixed6(y0), c = fixed6(x1), d = fixed6(y1);
    return "POLYGON ((" + a + " " + b + ", " + a + " " + d + ", " + c + " " + d + ", " + c + " " + b + ", " + a +
           " " + b + "))\n\n";
}

std::string polygons(const CellList& cells, double s) {
    std::string out;
    for (auto [i, j] : cells) out += polygon(i, j, s);
    return out;
}

// One direction line from the centre of the first cell to that of the last, once per cell.
std::string direction_lines(const CellList& cells, double s) {
    if (cells.empty()) return "";
    const auto f = cells.front(), l = cells.back();
    const std::string line = "LINESTRING (" + fixed6(s / 2 + f.first * s) + " " + fixed6(s / 2 + f.second * s) +
                             ", " + fixed6(s / 2 + l.first * s) + " " + fixed6(s / 2 + l.second * s) + ")\n\n";
    std::string out;
    for (size_t k = 0; k < cells.size(); ++k) out += line;
    return out;
}

// The cells of a file of cell squares; records that are not squares of side s on the grid fail.
CellList parse_polygons(const std::string& text, double s) {
    CellList cells;
    size_t pos = 0;
    while (pos < text.size()) {
        double x0 = 0, y0 = 0;
        if (std::sscanf(text.c_str() + pos, "POLYGON ((%lf %lf", &x0, &y0) != 2) {
            ADD_FAILURE() << "not a polygon record at " << pos;
            return cells;
        }
        const int i = static_cast<int>(std::llround(x0 / s)), j = static_cast<int>(std::llround(y0 / s));
        const std::string want = polygon(i, j, s);
        if (text.compare(pos, want.size(), want) != 0) {
            ADD_FAILURE() << "malformed polygon record at " << pos;
            return cells;
        }
        cells.emplace_back(i, j);
        pos += want.size();
    }
    return cells;
}

// The "_Tau_" and "_Dir_" files of samples 1..n under `prefix`: squares of the sample's cells and
// its direction line once per cell. Returns the cells of every sample.
std::vector<CellList> read_samples(const TempDir& dir, const std::string& prefix, int n, double s) {
    std::vector<CellList> out;
    for (int k = 1; k <= n; ++k) {
        const std::string tau = dir.read(prefix + "_Tau_" + std::to_string(k) + ".wkt");
        const CellList cells = parse_polygons(tau, s);
        EXPECT_FALSE(cells.empty()) << prefix << " sample " << k;
        EXPECT_EQ(dir.read(prefix + "_Dir_" + std::to_string(k) + ".wkt"), direction_lines(cells, s))
            << prefix << " sample " << k;
        out.push_back(cells);
    }
    return out;
}

std::vector<std::string> sample_file_names(const std::string& prefix, int n) {
    std::vector<std::string> names;
    for (int k = 1; k <= n; ++k)
        for (const char* kind : {"_Dir_", "_Tau_"}) names.push_back(prefix + kind + std::to_string(k) + ".wkt");
    return names;
}

// The echo of the 40 trajectories and the grid's cells, split into empty and full ones. The sampling
// run counts no densities, so all its cells are empty.
void expect_preparation_files(const TempDir& dir, double side, size_t grid_cells, bool densities) {
    const std::string traj = dir.read("ex.txt_traj.wkt");
    size_t lines = 0;
    for (size_t p = traj.find("LINESTRING ("); p != std::string::npos; p = traj.find("LINESTRING (", p + 1)) ++lines;
    EXPECT_EQ(lines, 40u);
    const CellList empty = parse_polygons(dir.read("ex.txt_empty_cell.wkt"), side);
    const CellList full = parse_polygons(dir.read("ex.txt_full_cell.wkt"), side);
    EXPECT_EQ(full.empty(), !densities);
    EXPECT_EQ(empty.size() + full.size(), grid_cells);
}

// ---- runs on the example ------------------------------------------------------------------------

struct ExampleRun {
    TempDir dir;
    RunResult r;

    explicit ExampleRun(const std::vector<std::string>& args, const std::string& junk_file = "") {
        dir.write("ex.txt", read_file(example_data()));
        if (!junk_file.empty()) dir.write(junk_file, "junk from an earlier run\n1 2 3\n");
        std::vector<std::string> all{"ex.txt"};
        all.insert(all.end(), args.begin(), args.end());
        r = run_cli(dir.path(), all);
    }
};

// Extent of the example: x 475373 .. 10547328 (10071955), y 289107 .. 5648710 (5359603), t 0 .. 3600;
// 40 trajectories.
//
// With -side -100 the side is trunc(10071955 / 100) = 100719. Columns start at
// floor((475373 - 2 * 100719) / 100719) = 2 and end at 2 + floor(10071955 / 100719) + 4 = 106, rows
// run from floor(87669 / 100719) = 0 to 0 + 53 + 4 = 57: 104 x 57 steps, 105 * 58 cells. The high
// corner point gives floor((5648710 + 201438) / 100719) = 58, lowered to row 57 for the top cell.
// Maximal cell distance 100719 * sqrt(104^2 + 57^2) = 11944865.761341...
// The first interpolation switches the stream to fixed notation; the extent line before it is in
// general notation with six significant digits.
const char* const kPreparation100 =
    "\nLoading TD...\n"
    "N. of trajectories loaded: 40\n\n"
    "Semi_static: 0 static: 0\n\n"
    "Density threshold: 2\n"  // ceil(40 * 0.05)
    "Min x: 475373 Min y: 289107 Min t: 0 Max x: 1.05473e+07 Max y: 5.64871e+06 Max t: 3600\n"
    "Side cell: 100719\n"
    "Num cells x: 104\n"
    "Num cells y: 57\n"
    "Calculating bound with interpolation\n"
    "Loading UnTra\n"
    "Computing Uncertainty\n"
    "GRID: \nMin x: 475373.000000 Min y: 289107.000000 Max x: 10547328.000000 Max y: 5648710.000000\n"
    "GRID: \nMin x: 2 Min y: 0 Max x: 106 Max y: 58\n"
    "GAP: \nMin x: 2 Min y: 0 Max x: 2 Max y: 0\n"
    "TOP: \nMin x: 106 Min y: 57 Max x: 106 Max y: 57\n"
    " max_cell_distance = 11944865.761341\n";
const double kSide100 = 100719;
const size_t kCells100 = 105 * 58;

// -side -100 is 1.00 % of the extent; no "init:" field.
const char* const kFields100 =
    "file:ex.txt\tdensity:0.05\ttau:20\tdiff_tol:0.00\tepsilon:50000.0\tdelta_sigma:0.500\t"
    "side:1.00% (100719.00m)\tgfunc:2\tdfunc:2\tcl:2\t";

std::vector<std::string> centra_args(int alg) {
    return {"0.05", "20", "-diff", "0", "-epsilon", "50000", "-delta_sigma", "0.5", "-side", "-100",
            "-alg", std::to_string(alg), "-dfunc", "2"};
}

std::vector<std::string> with(std::vector<std::string> names, const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kPreparationFiles{"ex.txt", "ex.txt_empty_cell.wkt", "ex.txt_full_cell.wkt",
                                                 "ex.txt_traj.wkt"};
// The same with the lock and the manifest of the stem `stem`.
std::vector<std::string> preparation_files(const std::string& stem) { return with(kPreparationFiles, run_records(stem)); }

TEST(CenTraRun, ReportsTheCentroidSizeAndWritesItsSamples) {
    ExampleRun run(centra_args(3));
    ASSERT_EQ(run.r.exit_code, 0) << run.r.err;
    EXPECT_EQ(run.r.err, "+ Start...\n");
    // One report line, left without an end of line.
    std::smatch m;
    const std::regex want(regex_escape(std::string(kPreparation100) + kFields100 + "CenTra size") + "([0-9]+)\t");
    ASSERT_TRUE(std::regex_match(run.r.out, m, want)) << run.r.out;
    const int n = std::stoi(m[1]);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 20);

    EXPECT_EQ(files_below(run.dir.path()), with(preparation_files("runID"), sample_file_names("ex.txtCentra", n)));
    read_samples(run.dir, "ex.txtCentra", n, kSide100);
    expect_preparation_files(run.dir, kSide100, kCells100, true);
}

TEST(TXCenTraRun, ReportsBothSizesAndWritesBothTrajectories) {
    ExampleRun run(centra_args(4));
    ASSERT_EQ(run.r.exit_code, 0) << run.r.err;
    EXPECT_EQ(run.r.err, "+ Start...\n");
    // The first report line runs on into the second, which ends the output with a tab and a line break.
    std::smatch m;
    const std::regex want(regex_escape(std::string(kPreparation100) + kFields100 + "CenTra size") + "([0-9]+)\t" +
                          regex_escape(std::string(kFields100) + "CenTra size") + "([0-9]+)\t" +
                          regex_escape("MergedCenTra size") + "([0-9]+)\t" + regex_escape("TXdelta_sigma160.00\t\n"));
    ASSERT_TRUE(std::regex_match(run.r.out, m, want)) << run.r.out;
    const int n = std::stoi(m[1]);
    const int merged = std::stoi(m[3]);
    EXPECT_EQ(std::stoi(m[2]), n);
    EXPECT_GE(merged, 1);
    EXPECT_LE(merged, n);

    EXPECT_EQ(files_below(run.dir.path()), with(preparation_files("runID"), with(sample_file_names("ex.txtCentra", n),
                                                                     sample_file_names("ex.txtTX_CenTra", merged))));
    const auto centra = read_samples(run.dir, "ex.txtCentra", n, kSide100);
    const auto tx = read_samples(run.dir, "ex.txtTX_CenTra", merged, kSide100);
    // Every segment starts as a copy of a centroid sample, at increasing positions, the first at 1,
    // and only adds cells after the seed's own.
    size_t next = 0;
    for (size_t seg = 0; seg < tx.size(); ++seg) {
        size_t j = next;
        while (j < centra.size() &&
               !(centra[j].size() <= tx[seg].size() && std::equal(centra[j].begin(), centra[j].end(), tx[seg].begin())))
            ++j;
        ASSERT_LT(j, centra.size()) << "segment " << seg + 1 << " starts with no centroid sample";
        if (seg == 0) {
            EXPECT_EQ(j, 0u);
        }
        next = j + 1;
    }

    // The centroid is the one that -alg 3 writes.
    ExampleRun alone(centra_args(3));
    for (const auto& name : sample_file_names("ex.txtCentra", n))
        EXPECT_EQ(alone.dir.read(name), run.dir.read(name)) << name;
}

// Three equal trajectories sampled at t 0, 10 and 40 in cells (0,0), (1,1) and (3,3) of side 10,
// bounded without interpolation: with tau 4 (slices of 10) slice 3 has no sample at all, so the
// centroid has 3 samples for 4 slices. Every cell has density 3 = ceil(3 * 1.0).
//   CenTra: slice 1 grows from (0,0),(1,1) (density 6), slice 2 from (1,1), slice 4 from (3,3); all
//   spreads are 0 (the candidates coincide).
//   TX_CenTra, walked over the 3 samples: seed 1 (density 6, 2 cells) against samples 2 and 3:
//   floor((3 + 6) / 3) = 3 both, the later wins; sample 3's cell is added and the walk is done.
// The stream stays in general notation: precision 2 writes 160 as 1.6e+02.
TEST(TXCenTraRun, CentroidWithFewerSamplesThanSlices) {
    TempDir dir;
    const std::string rec = " 3 0 5 5 10 15 15 40 35 35\n";
    dir.write("tiny.txt", "a" + rec + "b" + rec + "c" + rec);
    RunResult r = run_cli(dir.path(), {"tiny.txt", "1.0", "4", "-delta_sigma", "0.5", "-side", "10",
                                       "-no_interpolate", "-alg", "4"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "+ Start...\n");
    // Columns and rows from floor((5 - 20) / 10) = -2 to -2 + 3 + 4 = 5; corner distance sqrt(70^2 + 70^2).
    const std::string fields =
        "file:tiny.txt\tdensity:1.0\ttau:4\tdiff_tol:0\tepsilon:0\tdelta_sigma:0.5\tside:-10% (10m)\t"
        "gfunc:2\tdfunc:2\tcl:2\tCenTra size3\t";
    EXPECT_EQ(r.out,
              "\nLoading TD...\n"
              "N. of trajectories loaded: 3\n\n"
              "Semi_static: 0 static: 0\n\n"
              "Density threshold: 3\n"
              "Min x: 5 Min y: 5 Min t: 0 Max x: 35 Max y: 35 Max t: 40\n"
              "Side cell: 10\n"
              "Num cells x: 7\n"
              "Num cells y: 7\n"
              "Calculating bound without interpolation\n"
              "Loading UnTra\n"
              "Computing Uncertainty\n"
              "GRID: \nMin x: 5 Min y: 5 Max x: 35 Max y: 35\n"
              "GRID: \nMin x: -2 Min y: -2 Max x: 5 Max y: 5\n"
              "GAP: \nMin x: -2 Min y: -2 Max x: -2 Max y: -2\n"
              "TOP: \nMin x: 5 Min y: 5 Max x: 5 Max y: 5\n"
              " max_cell_distance = 98.9949\n" +
                  fields + fields + "MergedCenTra size1\tTXdelta_sigma1.6e+02\t\n");

    const std::vector<CellList> centra{{{0, 0}, {1, 1}}, {{1, 1}}, {{3, 3}}};
    for (size_t k = 0; k < centra.size(); ++k) {
        const std::string n = std::to_string(k + 1);
        EXPECT_EQ(dir.read("tiny.txtCentra_Tau_" + n + ".wkt"), polygons(centra[k], 10));
        EXPECT_EQ(dir.read("tiny.txtCentra_Dir_" + n + ".wkt"), direction_lines(centra[k], 10));
    }
    const CellList merged{{0, 0}, {1, 1}, {3, 3}};
    EXPECT_EQ(dir.read("tiny.txtTX_CenTra_Tau_1.wkt"), polygons(merged, 10));
    EXPECT_EQ(dir.read("tiny.txtTX_CenTra_Dir_1.wkt"), direction_lines(merged, 10));
    EXPECT_FALSE(exists(dir.file("tiny.txtCentra_Tau_4.wkt")));
    EXPECT_FALSE(exists(dir.file("tiny.txtTX_CenTra_Tau_2.wkt")));
}

// ---- T_Sampling ---------------------------------------------------------------------------------

// With -side -80 the side is trunc(10071955 / 80) = 125899. Columns from
// floor((475373 - 251798) / 125899) = 1 to 1 + 80 + 4 = 85, rows from 0 to 0 + 42 + 4 = 46 (the high
// corner point gives floor(10799126 / 125899) = 85 and floor(5900508 / 125899) = 46): 85 * 47 cells,
// maximal distance 125899 * sqrt(84^2 + 46^2) = 12057417.626489... -side -80 is 1.25 % of the extent.
std::string sampling_report(const std::string& epsilon, int K) {
    return "\nLoading TD...\n"
           "Calculating bound with interpolation\n"
           "Loading UnTra\n\n"
           "GRID: \nMin x: 475373.000000 Min y: 289107.000000 Max x: 10547328.000000 Max y: 5648710.000000\n"
           "GRID: \nMin x: 1 Min y: 0 Max x: 85 Max y: 46\n"
           "GAP: \nMin x: 1 Min y: 0 Max x: 1 Max y: 0\n"
           "TOP: \nMin x: 85 Min y: 46 Max x: 85 Max y: 46\n"
           "\n"
           "max_cell_distance = 12057417.626489\n\n"
           "file:ex.txt\ttau:16\tdiff_tol:0.50\tepsilon:" +
           epsilon + "\tdelta:0.600\tside:1.25% (125899.00m)\tTopK:" + std::to_string(K) +
           "\n"
           "\nDB_0 Voting  DONE!\n"
           "SymbolicDB Voting  DONE!\n"
           "Sampling  DONE!\n\n"
           "Sampled IDs:\n\n";
}
const double kSide80 = 125899;
const size_t kCells80 = 85 * 47;

std::vector<std::string> sampling_args(int K, const std::vector<std::string>& more = {}) {
    std::vector<std::string> a{"0.05", "16", "-diff", "0.5", "-delta_sigma", "0.6", "-side", "-80",
                               "-cl", std::to_string(K), "-alg", "5"};
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// Checks a sampling run's output, its files and the sampled-output file `out_name`; returns the ids.
std::vector<int> check_sampling(const ExampleRun& run, const std::string& epsilon, int K, const std::string& out_name) {
    EXPECT_EQ(run.r.exit_code, 0) << run.r.err;
    EXPECT_EQ(run.r.err, "+ Start...\n");
    const std::string head = sampling_report(epsilon, K);
    std::smatch m;
    if (!std::regex_match(run.r.out, m, std::regex(regex_escape(head) + "((?:[0-9]+\n)*)\n"))) {
        ADD_FAILURE() << run.r.out;
        return {};
    }
    std::vector<int> ids;
    std::istringstream lines(m[1].str());
    for (int id; lines >> id;) ids.push_back(id);

    EXPECT_EQ(files_below(run.dir.path()), with(preparation_files(out_name), {out_name}));
    expect_preparation_files(run.dir, kSide80, kCells80, false);
    const auto records = parse_records(read_file(example_data()));
    std::string want;
    for (int id : ids) {
        EXPECT_GE(id, 0);
        EXPECT_LT(id, static_cast<int>(records.size()));
        if (id >= 0 && id < static_cast<int>(records.size())) want += data_line(id, records[static_cast<size_t>(id)]);
    }
    EXPECT_EQ(run.dir.read(out_name), want);
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), ids.size()) << "an id is sampled twice";
    return ids;
}

// The sampled-output file is started afresh by the run (its earlier content goes) and then holds one
// data line per sampled id, in the order of "Sampled IDs:".
TEST(SamplingRun, ReportsAndWritesTheSampledTrajectories) {
    ExampleRun run(sampling_args(6, {"-epsilon", "0.2"}), "runID");
    const auto ids = check_sampling(run, "0.2", 6, "runID");
    EXPECT_EQ(ids.size(), 6u);
}

// The run bounds with tolerance 0 whatever -epsilon says, and does not read -dfunc.
TEST(SamplingRun, EpsilonIsOnlyReportedAndAnyDfuncIsAccepted) {
    ExampleRun with_eps(sampling_args(6, {"-epsilon", "50000"}));
    ExampleRun odd_dfunc(sampling_args(6, {"-dfunc", "7"}));
    const auto a = check_sampling(with_eps, "50000.0", 6, "runID");
    const auto b = check_sampling(odd_dfunc, "0.0", 6, "runID");
    EXPECT_EQ(a, b);
    for (const char* f : {"runID", "ex.txt_empty_cell.wkt", "ex.txt_full_cell.wkt", "ex.txt_traj.wkt"})
        EXPECT_EQ(with_eps.dir.read(f), odd_dfunc.dir.read(f)) << f;
}

// Sampling picks greedily, so a smaller K gives the first picks of a larger one; K 0 and 1 give the
// highest vote alone, and a K above the 40 trajectories samples each of them once.
class SamplingRunK : public ::testing::TestWithParam<int> {};

TEST_P(SamplingRunK, FirstPicksAgreeAcrossK) {
    const int K = GetParam();
    ExampleRun six(sampling_args(6));
    const auto reference = check_sampling(six, "0.0", 6, "runID");
    ASSERT_EQ(reference.size(), 6u);

    ExampleRun run(sampling_args(K, {"-runID", "picks"}), "picks");
    const auto ids = check_sampling(run, "0.0", K, "picks");
    const size_t expected = K <= 1 ? 1 : std::min(K, 40);
    ASSERT_EQ(ids.size(), expected);
    const size_t common = std::min<size_t>(expected, 6);
    EXPECT_TRUE(std::equal(reference.begin(), reference.begin() + static_cast<long>(common), ids.begin()));
}

INSTANTIATE_TEST_SUITE_P(K, SamplingRunK, ::testing::Values(0, 1, 3, 50));

// The sampled-output file is the run folder followed directly by the result stem.
TEST(SamplingRun, OutputFileIsNamedFromRunFolderAndStem) {
    TempDir dir;
    const std::string input = dir.file("ex.txt");
    write_text(input, read_file(example_data()));

    std::vector<std::string> args{"T_Sampling", input, "0.05", "16", "-diff", "0.5", "-delta_sigma", "0.6",
                                  "-side", "-80", "-cl", "2", "-alg", "5"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::ostringstream out, err;
    const std::string stem = "run1";
    untra::DriverIO io;
    io.out = &out;
    io.err = &err;
    io.folder = dir.path() + "/";
    io.stem = &stem;
    const untra::DriveOutcome result = untra::drive(static_cast<int>(args.size()), argv.data(), io);

    EXPECT_EQ(result, untra::DriveOutcome::done) << err.str();
    const std::string text = dir.read("run1");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_FALSE(exists(dir.file("runID")));
}

// ---- option checks and runs without an algorithm ------------------------------------------------

struct DfuncCase {
    int alg;
    const char* dfunc;
};

std::ostream& operator<<(std::ostream& o, const DfuncCase& c) {
    return o << "-alg " << c.alg << " -dfunc " << c.dfunc;
}

class DfuncRejected : public ::testing::TestWithParam<DfuncCase> {};

TEST_P(DfuncRejected, BeforeLoading) {
    const DfuncCase& c = GetParam();
    ExampleRun run({"0.05", "20", "-side", "-100", "-alg", std::to_string(c.alg), "-dfunc", c.dfunc});
    EXPECT_EQ(run.r.exit_code, 1);
    EXPECT_EQ(run.r.out, "");
    const std::string start = "+ Start...\n";
    ASSERT_EQ(run.r.err.compare(0, start.size(), start), 0) << run.r.err;
    const std::string rest = run.r.err.substr(start.size());
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << rest;
    EXPECT_EQ(rest.back(), '\n');
    EXPECT_NE(rest.find("-dfunc"), std::string::npos) << rest;
    EXPECT_NE(rest.find(c.dfunc), std::string::npos) << rest;
    EXPECT_EQ(files_below(run.dir.path()), std::vector<std::string>{"ex.txt"});
}

INSTANTIATE_TEST_SUITE_P(Alg3And4, DfuncRejected,
                         ::testing::Values(DfuncCase{3, "0"}, DfuncCase{3, "4"}, DfuncCase{4, "-1"},
                                           DfuncCase{4, "7"}),
                         [](const ::testing::TestParamInfo<DfuncCase>& p) {
                             return "Alg" + std::to_string(p.param.alg) + "Dfunc" +
                                    (p.param.dfunc[0] == '-' ? std::string("Minus") + (p.param.dfunc + 1)
                                                             : std::string(p.param.dfunc));
                         });

class NoAlgorithm : public ::testing::TestWithParam<const char*> {};

TEST_P(NoAlgorithm, IsRejectedBeforeLoading) {
    ExampleRun run({"0.05", "20", "-side", "-100", "-alg", GetParam()});
    EXPECT_EQ(run.r.exit_code, 1);
    EXPECT_EQ(run.r.out, "");
    EXPECT_EQ(run.r.err, std::string("+ Start...\n-alg must be 1 (Tr-FCM), 2 (RivOv-E-DED), 3 (CenTra), 4 (TX_CenTra) or "
                                     "5 (T_Sampling); it is ") +
                             std::to_string(std::atoi(GetParam())) + "\n");
    EXPECT_EQ(files_below(run.dir.path()), std::vector<std::string>{"ex.txt"});
}

INSTANTIATE_TEST_SUITE_P(Alg, NoAlgorithm, ::testing::Values("0", "6", "x"));

}  // namespace
