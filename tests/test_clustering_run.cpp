// Whole clustering runs: the export called from a C host, and the command-line program with -alg 1
// and 2 on the bundled example and on a small hand-made file. Checks the result files, the run
// report line, the rejected settings and the repeatability of a seeded run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <regex>
#include <set>

#include "test_util.h"

using namespace testutil;

namespace {


std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string fixed6(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// The data line of every record of a trajectory file: its position, the sample count, then the
// time truncated toward zero and the point with six decimals for every sample.
std::vector<std::string> data_lines(const std::string& file) {
    std::istringstream in(read_file(file));
    std::vector<std::string> out;
    std::string ident;
    while (in >> ident) {
        int n = 0;
        in >> n;
        std::string line = std::to_string(out.size()) + " " + std::to_string(n) + " ";
        for (int k = 0; k < n; ++k) {
            double t, x, y;
            in >> t >> x >> y;
            line += std::to_string(static_cast<long long>(std::trunc(t))) + " " + fixed6(x) + " " + fixed6(y) + " ";
        }
        out.push_back(line + "\n");
    }
    return out;
}

// The cluster of every trajectory, read from the assignment file.
std::vector<int> read_assignment(const std::string& text) {
    std::vector<int> out;
    for (const auto& l : lines_of(text)) out.push_back(std::atoi(l.c_str()));
    return out;
}

// Every cluster file of a run holds the data lines of its members, in data-set order, and nothing
// else.
void expect_cluster_files(const TempDir& dir, const std::string& stem, const std::vector<int>& cluster,
                          const std::vector<std::string>& lines, int cl) {
    for (int j = 0; j < cl; ++j) {
        std::string want;
        for (size_t i = 0; i < cluster.size(); ++i)
            if (cluster[i] == j) want += lines[i];
        if (want.empty()) continue;
        EXPECT_EQ(dir.read(stem + "CL_" + std::to_string(j) + ".txt"), want) << "cluster " << j;
    }
}

// Centroid WKT of one sample: the "_Tau_" file holds the squares of the sample's cells, the "_Dir_"
// file as many copies of the line from the centre of the first cell to that of the last.
void expect_centroid_sample(const std::string& tau_text, const std::string& dir_text, double s) {
    static const std::string num = "(-?[0-9]+\\.[0-9]{6})";
    static const std::regex polygon("POLYGON \\(\\(" + num + " " + num + ", " + num + " " + num + ", " + num + " " +
                                    num + ", " + num + " " + num + ", " + num + " " + num + "\\)\\)\n\n");
    static const std::regex line("LINESTRING \\(" + num + " " + num + ", " + num + " " + num + "\\)\n\n");
    std::vector<std::pair<double, double>> corners;
    auto it = std::sregex_iterator(tau_text.begin(), tau_text.end(), polygon);
    size_t covered = 0;
    for (; it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        ASSERT_EQ(static_cast<size_t>(m.position(0)), covered) << tau_text;
        covered += static_cast<size_t>(m.length(0));
        double v[10];
        for (int k = 0; k < 10; ++k) v[k] = std::atof(m.str(k + 1).c_str());
        const double x0 = v[0], y0 = v[1], x1 = v[4], y1 = v[5];
        // Lower left, upper left, upper right, lower right, lower left again.
        EXPECT_TRUE(v[2] == x0 && v[3] == y1 && v[6] == x1 && v[7] == y0 && v[8] == x0 && v[9] == y0) << m.str(0);
        EXPECT_EQ(x1 - x0, s);
        EXPECT_EQ(y1 - y0, s);
        EXPECT_EQ(std::fmod(x0, s), 0.0);
        EXPECT_EQ(std::fmod(y0, s), 0.0);
        corners.emplace_back(x0, y0);
    }
    ASSERT_EQ(covered, tau_text.size()) << "stray text in a cell file";
    ASSERT_FALSE(corners.empty());

    const std::string want_line = "LINESTRING (" + fixed6(corners.front().first + s / 2) + " " +
                                  fixed6(corners.front().second + s / 2) + ", " + fixed6(corners.back().first + s / 2) +
                                  " " + fixed6(corners.back().second + s / 2) + ")\n\n";
    ASSERT_TRUE(std::regex_match(want_line, line));
    std::string want_dir;
    for (size_t k = 0; k < corners.size(); ++k) want_dir += want_line;
    EXPECT_EQ(dir_text, want_dir);
}

// ---- the export from a C host ----------------------------------------------------------------

TEST(Export, ClustersTheExampleFromACHost) {
#ifndef UNTRA_HOST_CLUSTER
    GTEST_SKIP() << "no C host built";
#else
    TempDir dir;
    write_text(dir.file("in.txt"), read_file(example_data()));
    const std::string cmd = "cd " + quote(dir.path()) + " && " + quote(UNTRA_HOST_CLUSTER) +
                            " in.txt res 0.05 20 0 50000 0.5 -100 4 >.host_stdout 2>.host_stderr";
    const long long called = static_cast<long long>(std::time(nullptr));
    const int status = std::system(cmd.c_str());
    const long long returned = static_cast<long long>(std::time(nullptr));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the export did not return 1";
    const std::string out = dir.read(".host_stdout");
    // The clock seeds the export's start; some starts leave a cluster empty, which only a warning tells.
    EXPECT_EQ(testutil::without_warnings(dir.read(".host_stderr")), "+ Start...\n");
    std::remove(dir.file(".host_stdout").c_str());
    std::remove(dir.file(".host_stderr").c_str());

    // 40 trajectories and 4 clusters: s = 10, init in 0 .. 9. The larger extent is x, from 475373 to
    // 10547328: (10547328 - 475373) / 100 = 100719.55, so the cell side is 100719. The export fixes
    // gfunc 3 and dfunc 2 and passes the numbers as "%.3f" texts; after interpolation the stream is
    // in fixed notation.
    const std::regex report(
        "start RivOv-E-DED\n"
        "file:\\./in\\.txt\tinit:[0-9]\tdensity:0\\.050\ttau:20\tdiff_tol:0\\.00\tepsilon:50000\\.0\t"
        "delta_sigma:0\\.500\tside:1\\.00% \\(100719\\.00m\\)\tgfunc:3\tdfunc:2\tcl:4\t"
        "((?:[0-3],){40}) itter:([0-9]+)\t[0-9]+\\.[0-9]{4} sec\n$");
    std::smatch m;
    const size_t start = out.find("start RivOv-E-DED\n");
    ASSERT_NE(start, std::string::npos) << out;
    const std::string tail = out.substr(start);
    ASSERT_TRUE(std::regex_match(tail, m, report)) << tail;
    const int iterations = std::atoi(m.str(2).c_str());
    EXPECT_GE(iterations, 2);
    EXPECT_LE(iterations, 11);

    // The assignment file: one line per trajectory, as on standard output.
    const std::string shown = m.str(1);
    std::string want_assignment;
    for (size_t k = 0; k < shown.size(); k += 2) want_assignment += shown.substr(k, 1) + "\n";
    const std::string assignment = dir.read("res");
    EXPECT_EQ(assignment, want_assignment);
    const std::vector<int> cluster = read_assignment(assignment);
    ASSERT_EQ(cluster.size(), 40u);

    const auto lines = data_lines(dir.file("in.txt"));
    ASSERT_EQ(lines.size(), 40u);
    expect_cluster_files(dir, "res", cluster, lines, 4);

    // The export seeds its generator with the clock: the program seeded with the second of the call
    // (or a later one, while the call ran) gives exactly this assignment.
    bool matched = false;
    for (long long t = called; t <= returned && !matched; ++t) {
        TempDir same;
        write_text(same.file("in.txt"), read_file(example_data()));
        RunResult r = run_cli(same.path(), {"in.txt", "0.050", "20", "-diff", "0.000", "-epsilon", "50000.000",
                                            "-delta_sigma", "0.500", "-side", "-100", "-gfunc", "3", "-dfunc", "2",
                                            "-cl", "4", "-alg", "2", "-seed", std::to_string(t)});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        matched = same.read("runID") == assignment;
    }
    EXPECT_TRUE(matched) << "no clock second of the call gives the export's assignment";

    // Every file of the run: the load echo, the grid files, the assignment, the cluster files of
    // the clusters with members, and for every centroid its sample files numbered 1, 2, ...
    std::set<std::string> expected{"in.txt", "in.txt_traj.wkt", "in.txt_empty_cell.wkt", "in.txt_full_cell.wkt", "res",
                                   "res.lock", "res.manifest"};
    for (int c : cluster) expected.insert("resCL_" + std::to_string(c) + ".txt");
    int samples_seen = 0;
    for (int j = 0; j < 4; ++j) {
        const std::string prefix = "resV" + std::to_string(j);
        for (int k = 1;; ++k) {
            const std::string tau = prefix + "_Tau_" + std::to_string(k) + ".wkt";
            const std::string dirf = prefix + "_Dir_" + std::to_string(k) + ".wkt";
            if (!exists(dir.file(tau))) {
                EXPECT_FALSE(exists(dir.file(dirf))) << dirf;
                break;
            }
            ASSERT_LE(k, 20) << "more centroid samples than slices";
            SCOPED_TRACE(tau);
            expect_centroid_sample(dir.read(tau), dir.read(dirf), 100719.0);
            expected.insert(tau);
            expected.insert(dirf);
            ++samples_seen;
        }
    }
    EXPECT_GT(samples_seen, 0);
    const auto files = files_below(dir.path());
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), expected);
#endif
}

// ---- the command-line program ----------------------------------------------------------------

struct CliRun {
    TempDir dir;
    RunResult r;
    explicit CliRun(const std::vector<std::string>& args, const std::string& input = example_data(),
                    const std::map<std::string, std::string>& before = {}) {
        write_text(dir.file("in.txt"), read_file(input));
        for (const auto& [name, text] : before) dir.write(name, text);
        std::vector<std::string> all{"in.txt"};
        all.insert(all.end(), args.begin(), args.end());
        r = run_cli(dir.path(), all);
    }
};

std::string mask_time(const std::string& s) {
    return std::regex_replace(s, std::regex("[0-9]+\\.[0-9]{4} sec"), "<t> sec");
}

const std::vector<std::string> kExample{"0.05", "20", "-epsilon", "50000", "-delta_sigma", "0.5", "-side", "-100"};

std::vector<std::string> with(std::vector<std::string> base, const std::vector<std::string>& more) {
    base.insert(base.end(), more.begin(), more.end());
    return base;
}

// Two runs with the same seed write the same files, byte for byte, and the same output; so does a
// third on one thread.
TEST(ClusteringCli, SameSeedGivesIdenticalFiles) {
    for (const auto& alg : std::vector<std::vector<std::string>>{{"-alg", "2", "-gfunc", "3", "-dfunc", "2"},
                                                                  {"-alg", "1", "-gfunc", "2", "-dfunc", "1"}}) {
        SCOPED_TRACE(alg[1]);
        const auto args = with(with(kExample, alg), {"-cl", "4", "-seed", "424242"});
        CliRun a(args), b(args), c(with(args, {"-threads", "1"}));
        for (const CliRun* other : {&b, &c}) {
            EXPECT_EQ(a.r.exit_code, 0);
            EXPECT_EQ(other->r.exit_code, 0);
            EXPECT_EQ(mask_time(other->r.out), mask_time(a.r.out));
            const auto files = files_below(a.dir.path());
            ASSERT_EQ(files_below(other->dir.path()), files);
            EXPECT_GT(files.size(), 10u);
            for (const auto& f : files)
                EXPECT_TRUE(same_result_file(f, a.dir.read(f), other->dir.read(f))) << f << " differs";
        }
    }
}

// gfunc 1 and 11 compare geometry only, which the Tr-FCM update keeps: the memberships do not move
// in the first pass and the run always reports 2 iterations.
TEST(ClusteringCli, GeometryOnlyDistancesStopAfterTwoIterations) {
    struct Case {
        const char* alg;
        const char* gfunc;
        const char* start;
    };
    for (Case c : {Case{"1", "1", "start Tr-FCM\n"}, Case{"1", "11", "start Tr-FCM\n"},
                   Case{"2", "11", "start RivOv-E-DED\n"}}) {
        SCOPED_TRACE(std::string("alg ") + c.alg + " gfunc " + c.gfunc);
        CliRun run(with(kExample, {"-alg", c.alg, "-gfunc", c.gfunc, "-cl", "3", "-seed", "5"}));
        EXPECT_EQ(run.r.exit_code, 0);
        EXPECT_NE(run.r.out.find(c.start), std::string::npos);
        EXPECT_TRUE(std::regex_search(run.r.out, std::regex("\tcl:3\t(?:[0-2],){40} itter:2\t[0-9]+\\.[0-9]{4} sec\n$")))
            << run.r.out;
    }
}

// A rejected setting: exit 1, one line on the standard error stream after "+ Start...", and no
// result file.
void expect_rejected(const CliRun& run, const std::string& word) {
    EXPECT_EQ(run.r.exit_code, 1);
    const std::string head = "+ Start...\n";
    ASSERT_EQ(run.r.err.substr(0, head.size()), head) << run.r.err;
    const std::string line = run.r.err.substr(head.size());
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
    EXPECT_NE(line.find(word), std::string::npos) << line;
}

TEST(ClusteringCli, RejectsSelectorsOutsideTheTables) {
    struct Case {
        const char* word;
        const char* value;
    };
    for (const char* alg : {"1", "2"}) {
        for (Case c : {Case{"-gfunc", "0"}, Case{"-gfunc", "5"}, Case{"-gfunc", "10"}, Case{"-gfunc", "12"},
                       Case{"-gfunc", "-3"}, Case{"-dfunc", "0"}, Case{"-dfunc", "4"}, Case{"-dfunc", "-1"}}) {
            SCOPED_TRACE(std::string("alg ") + alg + " " + c.word + " " + c.value);
            CliRun run(with(kExample, {"-alg", alg, "-cl", "3", c.word, c.value}));
            expect_rejected(run, c.word);
            // Before "\nLoading TD...": nothing on standard output, nothing loaded.
            EXPECT_EQ(run.r.out, "");
            EXPECT_EQ(files_below(run.dir.path()), std::vector<std::string>{"in.txt"});
        }
    }
}

TEST(ClusteringCli, RejectsClusterCountsOutsideOneToN) {
    for (const char* alg : {"1", "2"}) {
        for (const char* cl : {"0", "-2", "41", "1000"}) {
            SCOPED_TRACE(std::string("alg ") + alg + " -cl " + cl);
            CliRun run(with(kExample, {"-alg", alg, "-cl", cl}));
            expect_rejected(run, "-cl");
            // Right after loading: before "N. of trajectories loaded: ".
            EXPECT_EQ(run.r.out, "\nLoading TD...\n");
            // The echo of the trajectories made while loading is dropped with the refused run:
            // nothing is left but the stem's lock.
            EXPECT_EQ(files_below(run.dir.path()), (std::vector<std::string>{"in.txt", "runID.lock"}));
        }
    }
}

// 1 and N = 40 are the bounds. With one cluster every trajectory is in cluster 0.
TEST(ClusteringCli, AcceptsClusterCountsOneAndN) {
    {
        CliRun run(with(kExample, {"-alg", "1", "-gfunc", "1", "-cl", "1"}));
        EXPECT_EQ(run.r.exit_code, 0);
        EXPECT_NE(run.r.out.find("N. of trajectories loaded: 40\n"), std::string::npos);
        std::string zeros, shown;
        for (int i = 0; i < 40; ++i) {
            zeros += "0\n";
            shown += "0,";
        }
        EXPECT_EQ(run.dir.read("runID"), zeros);
        EXPECT_NE(run.r.out.find("\tcl:1\t" + shown + " itter:2\t"), std::string::npos);
        std::string all;
        for (const auto& l : data_lines(run.dir.file("in.txt"))) all += l;
        EXPECT_EQ(run.dir.read("runIDCL_0.txt"), all);
    }
    {
        CliRun run(with(kExample, {"-alg", "1", "-gfunc", "1", "-cl", "40"}));
        EXPECT_EQ(run.r.exit_code, 0);
        EXPECT_EQ(lines_of(run.dir.read("runID")).size(), 40u);
        // s = 40 / 40 = 1: the only start position is 0.
        EXPECT_NE(run.r.out.find("\tinit:0\t"), std::string::npos);
    }
}

// The start of a run is MyRand(N / C) drawn from the state splitmix64 gives the seed: nearby seeds
// choose different starts. Computed here from that rule, independently of the library.
int start_from_seed(uint32_t v, int n) {
    unsigned long long z = static_cast<unsigned long long>(v) + 0x9E3779B97F4A7C15ULL;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    uint32_t state = static_cast<uint32_t>(z);
    auto draw = [&] {
        state = state * 214013u + 2531011u;
        return static_cast<long long>((state >> 16) & 0x7FFF);
    };
    const long long q = (1LL << 30) / n;
    for (;;) {
        const long long d1 = draw();
        const long long r = d1 * 32768 + draw();
        if (r < q * n) return static_cast<int>(r / q);
    }
}

TEST(ClusteringCli, NearbySeedsChooseDifferentStarts) {
    std::set<int> starts;
    for (const char* seed : {"0", "1", "2", "3", "50"}) {
        CliRun run(with(kExample, {"-alg", "1", "-gfunc", "1", "-cl", "2", "-seed", seed}));
        ASSERT_EQ(run.r.exit_code, 0) << run.r.err;
        const int want = start_from_seed(static_cast<uint32_t>(std::atoi(seed)), 40 / 2);
        EXPECT_NE(run.r.out.find("\tinit:" + std::to_string(want) + "\t"), std::string::npos)
            << "seed " << seed << ": " << run.r.out.substr(run.r.out.find("file:"), 40);
        starts.insert(want);
    }
    EXPECT_GE(starts.size(), 4u);
}

// Cluster files left by an earlier run with the same prefix: every cluster file that this run
// writes holds its own members only, also those that do not receive position 0.
TEST(ClusteringCli, ClusterFilesStartAfresh) {
    std::map<std::string, std::string> stale;
    for (int j = 0; j < 4; ++j) stale["runIDCL_" + std::to_string(j) + ".txt"] = "junk of an earlier run\nmore junk\n";
    stale["runID"] = "9\n9\n";
    CliRun run(with(kExample, {"-alg", "2", "-gfunc", "3", "-dfunc", "2", "-cl", "4", "-seed", "11"}), example_data(),
            stale);
    ASSERT_EQ(run.r.exit_code, 0);
    const std::vector<int> cluster = read_assignment(run.dir.read("runID"));
    ASSERT_EQ(cluster.size(), 40u);
    std::set<int> used(cluster.begin(), cluster.end());
    ASSERT_GE(used.size(), 2u) << "the run should fill more than one cluster";
    expect_cluster_files(run.dir, "runID", cluster, data_lines(run.dir.file("in.txt")), 4);
    for (int j : used) EXPECT_EQ(run.dir.read("runIDCL_" + std::to_string(j) + ".txt").find("junk"), std::string::npos);
}

// Six trajectories over x 0 .. 400 and y 0 .. 200, three samples each.
const char* const kSmall =
    "A 3 0 0 0 50 100 50 100 200 100\n"
    "B 3 0 400 200 50 300 150 100 200 100\n"
    "C 3 0 10 190 50 100 120 100 150 60\n"
    "D 3 0 390 10 50 300 60 100 250 120\n"
    "E 3 0 50 20 50 150 40 100 350 30\n"
    "F 3 0 60 180 50 200 170 100 380 190\n";

// The run report line on the hand-made file. N = 6 and C = 2 give s = 3; seed 7000 draws 22897 and
// 11236, r = 22897 * 32768 + 11236 = 750300132, q = 2^30 / 3 = 357913941, init = r / q = 2.
// The minimum support text "0.30" is repeated as it stands. Precisions: diff_tol 2, epsilon 1,
// delta_sigma 3, side 2 (also for the cell side after "% ("); fixed notation after interpolation,
// general (significant digits) with -no_interpolate.
//   -side 3: -100 / 3 = -33.333..., cell side 3.
//   -side -50: 400 / 50 = 8, so 100 / 50 = 2% and cell side 8.
//   no -side: -100 / 0 = -inf; the cell side is 400 / 100 = 4.
TEST(ClusteringCli, ReportLineFieldsAndNotation) {
    TempDir src;
    src.write("small.txt", kSmall);
    struct Case {
        std::vector<std::string> side;
        bool interpolate;
        const char* fields;
    };
    const std::vector<Case> cases{
        {{"-side", "3"}, true, "diff_tol:1.26\tepsilon:2.3\tdelta_sigma:0.500\tside:-33.33% (3.00m)\t"},
        {{"-side", "3"}, false, "diff_tol:1.3\tepsilon:2\tdelta_sigma:0.5\tside:-33% (3m)\t"},
        {{"-side", "-50"}, true, "diff_tol:1.26\tepsilon:2.3\tdelta_sigma:0.500\tside:2.00% (8.00m)\t"},
        {{"-side", "-50"}, false, "diff_tol:1.3\tepsilon:2\tdelta_sigma:0.5\tside:2% (8m)\t"},
        {{}, true, "diff_tol:1.26\tepsilon:2.3\tdelta_sigma:0.500\tside:-inf% (4.00m)\t"},
        {{}, false, "diff_tol:1.3\tepsilon:2\tdelta_sigma:0.5\tside:-inf% (4m)\t"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"0.30", "2", "-diff", "1.256", "-epsilon", "2.34", "-delta_sigma", "0.5",
                                      "-alg", "1", "-gfunc", "1", "-dfunc", "2", "-cl", "2", "-seed", "7000"};
        args = with(args, c.side);
        if (!c.interpolate) args.push_back("-no_interpolate");
        SCOPED_TRACE(c.fields);
        CliRun run(args, src.file("small.txt"));
        EXPECT_EQ(run.r.exit_code, 0) << run.r.err;
        const std::string head = std::string("start Tr-FCM\nfile:in.txt\tinit:2\tdensity:0.30\ttau:2\t") + c.fields +
                                 "gfunc:1\tdfunc:2\tcl:2\t";
        const size_t at = run.r.out.find(head);
        ASSERT_NE(at, std::string::npos) << run.r.out;
        EXPECT_TRUE(std::regex_match(run.r.out.substr(at + head.size()),
                                     std::regex("(?:[01],){6} itter:2\t[0-9]+\\.[0-9]{4} sec\n")))
            << run.r.out.substr(at);
    }
}

}  // namespace
