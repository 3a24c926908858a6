// What tells a user whether to trust a clustering: the spread start, restarts kept by their objective,
// centroids re-seeded when their cluster empties, the objective J, and the warnings of degenerate runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "db.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "test_util.h"
#include "TRIFCM.h"
#include "untra/run.hpp"

using namespace untra;
using testutil::TempDir;

namespace {

// ---- hand-made uncertain trajectories --------------------------------------------------------

// One-cell samples on a grid of side 1; with gfunc 1 the distance of two trajectories is the sum of
// the index gaps of their cells, slice by slice, and a Tr-FCM update leaves every distance as it is.
struct Cells {
    Grid grid{0, 0, 40, 40, 1};
    db data;
    std::unique_ptr<region> gap;

    Cells() {
        gap = std::make_unique<region>(std::vector<Cell*>{grid.getCell(-2, -2)});
        gap->bound();
        grid.max_cell_distance = 100.0;
    }
    void add(int x, int y = 0) {
        auto t = std::make_unique<Trajectory>();
        t->id = static_cast<int>(data.trajectories.size());
        data.trajectories.push_back(std::move(t));
        auto u = std::make_unique<UnTra>();
        auto r = std::make_unique<region>(std::vector<Cell*>{grid.getCell(x, y)});
        r->id = 1;
        r->bound();
        u->add_region(std::move(r));
        u->times.push_back(0.0);
        u->Mem.push_back(0.5);
        u->NonMem.push_back(0.25);
        u->Hes.push_back(0.25);
        data.tau = 1;
        data.untras.push_back(std::move(u));
    }
    FcmSettings settings(int clusters) {
        FcmSettings s;
        s.data = &data;
        s.grid = &grid;
        s.gap = gap.get();
        s.density_threshold = 1;
        s.clusters = clusters;
        s.distance = TrajectoryDistance::Euclidean;
        s.region_distance = RegionDistance::ExtentGap;
        return s;
    }
    std::unique_ptr<TRIFCM> run(int clusters, const FcmStart& start) {
        FcmSettings s = settings(clusters);
        s.delta_sigma = 0.5;
        return std::make_unique<TRIFCM>(s, start);
    }
};

// ---- the objective -----------------------------------------------------------------------------

// Centroids at cells 0 and 4 (init 0 of four trajectories at cells 0, 1, 4, 1). Cells 0 and 4 sit on
// their centroids (u = 1 at d = 0: nothing); cell 1 is at 1 and 3 with u = 0.75 and 0.25, so
// J = 2 (0.75^2 * 1 + 0.25^2 * 3) = 1.5.
TEST(Objective, SumsSquaredMembershipsTimesDistances) {
    Cells f;
    for (int x : {0, 1, 4, 1}) f.add(x);
    auto t = f.run(2, FcmStart::even(4, 2, 0));
    EXPECT_DOUBLE_EQ(t->objective(), 1.5);
    Result r;
    take_clustering(*t, r);
    EXPECT_DOUBLE_EQ(r.objective, 1.5);
    EXPECT_EQ(r.initial_centroids, (std::vector<int>{0, 2}));
}

// ---- the spread start --------------------------------------------------------------------------

// Eight trips, alternately on a route along y = 0 and one 100 km north, each a little off its
// route. N / C = 4, so the even rule's positions init and init + 4 are always two trips of one
// route; the spread rule's second position is drawn with weights of squared distance, which leave
// the first one's own route next to no chance.
Tracks two_routes() {
    Tracks tracks;
    for (int i = 0; i < 8; ++i) {
        const double y = (i % 2) * 100000.0 + (i / 2) * 700.0;
        tracks.push_back({"trip" + std::to_string(i), {{0, 0, y}, {1800, 50000, y + 300}, {3600, 100000, y}}});
    }
    return tracks;
}

Options route_options(Init init, uint32_t seed, int threads) {
    Options o;
    o.algorithm = Algorithm::RivOvEDED;
    o.distance = TrajectoryDistance::ERP;
    o.min_support = 0.25;
    o.tau = 8;
    o.clusters = 2;
    o.epsilon = 1000;
    o.side = -20.0;
    o.seed = seed;
    o.threads = threads;
    o.init = init;
    return o;
}

TEST(SpreadStart, PicksOneTripOfEachRouteWhereTheEvenRulePicksOneRouteTwice) {
    const Tracks tracks = two_routes();
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Result even = run(tracks, route_options(Init::Even, seed, 0));
        ASSERT_EQ(even.initial_centroids.size(), 2u);
        EXPECT_EQ(even.initial_centroids[1], even.initial_centroids[0] + 4);

        const Result spread = run(tracks, route_options(Init::Spread, seed, 0));
        ASSERT_EQ(spread.initial_centroids.size(), 2u);
        EXPECT_NE(spread.initial_centroids[0] % 2, spread.initial_centroids[1] % 2);
        EXPECT_EQ(spread.init, spread.initial_centroids[0]);
        // The two routes come out as the two clusters.
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(spread.assignment[static_cast<size_t>(i)] == spread.assignment[0], i % 2 == 0) << i;

        // The draws do not depend on the thread count.
        const Result serial = run(tracks, route_options(Init::Spread, seed, 1));
        EXPECT_EQ(serial.initial_centroids, spread.initial_centroids);
        EXPECT_EQ(serial.memberships, spread.memberships);
    }
}

// With every trajectory at distance 0 from the first centroid, the later ones are drawn uniformly
// among the unchosen: three different positions.
TEST(SpreadStart, AllDistancesZeroDrawsAmongTheUnchosen) {
    Cells f;
    for (int i = 0; i < 5; ++i) f.add(3);
    for (uint32_t seed = 0; seed < 5; ++seed) {
        Random rng = Random::seeded(seed);
        FcmStart start;
        start.spread = &rng;
        auto t = f.run(3, start);
        std::vector<int> p = t->start_positions;
        ASSERT_EQ(p.size(), 3u);
        EXPECT_TRUE(p[0] != p[1] && p[1] != p[2] && p[0] != p[2]) << p[0] << " " << p[1] << " " << p[2];
    }
}

// ---- restarts ----------------------------------------------------------------------------------

// Nine cells in three uneven groups, three clusters: N / C = 3, so init 0, 1 and 2 give three
// different starts and three different objectives.
TEST(Restarts, KeepTheStartOfTheLowestObjective) {
    Cells f;
    for (int x : {0, 1, 5, 12, 13, 20, 30, 31, 38}) f.add(x);
    // A seed whose three starts do not all draw the same init and whose first start is not the best,
    // so that keeping the first would fail.
    for (uint32_t seed = 1; seed < 200; ++seed) {
        Random draws = Random::seeded(seed);
        std::vector<std::unique_ptr<TRIFCM>> alone;
        std::vector<double> J;
        for (int k = 0; k < 3; ++k) {
            alone.push_back(f.run(3, FcmStart::even(9, 3, MyRand(draws, 3))));
            J.push_back(alone.back()->objective());
        }
        const size_t best = static_cast<size_t>(std::min_element(J.begin(), J.end()) - J.begin());
        if (best == 0) continue;

        Random rng = Random::seeded(seed);
        Result r;
        FcmSettings s = f.settings(3);
        s.init = Init::Even;
        s.restarts = 3;
        cluster_with_restarts(s, rng, nullptr, r);
        EXPECT_EQ(r.start_objectives, J);
        for (size_t k = 0; k < 3; ++k) EXPECT_EQ(r.start_inits[k], alone[k]->start_positions[0]);
        EXPECT_EQ(r.kept_start, static_cast<int>(best));
        EXPECT_EQ(r.objective, J[best]);
        EXPECT_EQ(r.init, alone[best]->start_positions[0]);
        EXPECT_EQ(r.assignment, alone[best]->cluster);
        EXPECT_EQ(r.iterations, alone[best]->iterations);
        return;
    }
    FAIL() << "no seed whose best start is a later one";
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return out;
}

std::string run_in(const TempDir& dir, std::vector<std::string> args, testutil::RunResult* r = nullptr) {
    args.insert(args.begin(), "in.txt");
    testutil::RunResult got = testutil::run_cli(dir.path(), args);
    if (r) *r = got;
    return got.err;
}

const std::vector<std::string> kReadme{"0.05", "20", "-diff", "0", "-epsilon", "50000", "-delta_sigma", "0.5",
                                       "-side", "-100", "-cl", "4", "-alg", "2", "-gfunc", "3", "-dfunc", "2"};

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& more) {
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

// On the command line every start gets one line on the error stream; the kept one has the lowest J
// and gives the report line its init. Starts are drawn one after another, so a run of 2 starts
// repeats the first 2 starts of a run of 3.
TEST(Restarts, OneLinePerStartOnTheErrorStream) {
    TempDir dir;
    dir.write("in.txt", testutil::read_file(testutil::example_data()));
    testutil::RunResult three;
    // The starts of this example find different clusters, which the last line says (the warning's
    // own cases are in test_convergence).
    std::vector<std::string> err3 =
        lines_of(run_in(dir, with(kReadme, {"-seed", "3", "-init", "spread", "-restarts", "3"}), &three));
    ASSERT_EQ(three.exit_code, 0);
    ASSERT_EQ(err3.size(), 5u);
    EXPECT_EQ(err3.back().rfind("warning: the best starts found different clusters: ", 0), 0u) << err3.back();
    err3.pop_back();
    EXPECT_EQ(err3[0], "+ Start...");
    const std::regex line("start ([1-3]) of 3: init ([0-9]+), J ([0-9]+\\.[0-9]{6}), ([0-9]+) iterations( \\(kept\\))?");
    double best = 1e300;
    std::string kept_init;
    int kept = 0;
    for (int k = 1; k <= 3; ++k) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(err3[static_cast<size_t>(k)], m, line)) << err3[static_cast<size_t>(k)];
        EXPECT_EQ(m[1], std::to_string(k));
        const double J = std::stod(m[3]);
        if (m[5].matched) {
            ++kept;
            kept_init = m[2];
            best = std::min(best, J);
        }
    }
    EXPECT_EQ(kept, 1);
    for (int k = 1; k <= 3; ++k) {
        std::smatch m;
        std::regex_match(err3[static_cast<size_t>(k)], m, line);
        EXPECT_GE(std::stod(m[3]), best);
    }
    EXPECT_NE(three.out.find("\tinit:" + kept_init + "\t"), std::string::npos);

    const std::vector<std::string> err2 =
        lines_of(run_in(dir, with(kReadme, {"-seed", "3", "-init", "spread", "-restarts", "2"})));
    ASSERT_EQ(err2.size(), 4u);
    auto body = [](const std::string& l) { return std::regex_replace(l, std::regex(" of [0-9]+| \\(kept\\)"), ""); };
    for (size_t k = 1; k <= 2; ++k) EXPECT_EQ(body(err2[k]), body(err3[k]));

    // One start prints no start line.
    EXPECT_EQ(run_in(dir, with(kReadme, {"-seed", "3", "-init", "spread"})), "+ Start...\n");
}

// ---- re-seeding --------------------------------------------------------------------------------

// Trajectories 0 and 1 share cell 0, so the initial centroids 0 and 1 coincide: every trajectory
// has its largest membership in cluster 0 first, and cluster 1 has no member for the first update.
// Re-seeding makes centroid 1 a copy of the trajectory farthest from centroid 0: cells 1, 6 and 6
// are at 1, 6 and 6, and the lower of the two farthest is position 3.
TEST(Reseed, EmptiedCentroidBecomesTheFarthestTrajectory) {
    Cells f;
    for (int x : {0, 0, 1, 6, 6}) f.add(x);
    FcmStart start;
    start.positions = {0, 1};
    start.reseed_empty = true;
    auto t = f.run(2, start);
    ASSERT_EQ(t->reseeds.size(), 1u);
    EXPECT_EQ(t->reseeds[0].iteration, 1);
    EXPECT_EQ(t->reseeds[0].cluster, 1);
    EXPECT_EQ(t->reseeds[0].position, 3);
    EXPECT_EQ(t->centroids[1]->regions, f.data.untras[3]->regions);
    EXPECT_EQ(t->cluster, (std::vector<int>{0, 0, 0, 1, 1}));

    // Without re-seeding the cluster stays empty.
    start.reseed_empty = false;
    auto kept = f.run(2, start);
    EXPECT_TRUE(kept->reseeds.empty());
    EXPECT_EQ(kept->cluster, (std::vector<int>(5, 0)));
}

// ---- warnings ----------------------------------------------------------------------------------

struct Degenerate {
    const char* name;
    std::string file;
    std::vector<std::string> args;
    std::vector<std::string> warnings;  // every "warning: " line, in order
};

void PrintTo(const Degenerate& d, std::ostream* os) { *os << d.name; }

const std::string kRouteA = "0 0 0 1800 50000 0 3600 100000 0";
const std::string kRouteA2 = "0 0 1000 1800 50000 1000 3600 100000 1000";
const std::string kRouteB = "0 0 100000 1800 50000 100000 3600 100000 100000";
const std::string kRouteB2 = "0 0 101000 1800 50000 101000 3600 100000 101000";
const std::string kRouteC = "0 50000 -50000 1800 50000 0 3600 50000 50000";  // crosses A and A2
const std::string kRouteC2 = "0 51000 -50000 1800 51000 0 3600 51000 50000";

std::string records(const std::vector<std::string>& samples) {
    std::string text;
    char name = 'a';
    for (const std::string& s : samples) text += std::string(1, name++) + " 3 " + s + "\n";
    return text;
}

const std::string kOneCluster = "warning: all 4 trajectories are in one cluster (cluster 0 of 2)";
const std::string kNoDenseCell =
    "warning: no cell reaches the density threshold of 4: the densest cell is covered by 2 trajectories, so the "
    "centroid trajectories come out empty; a min_support of 0.5 (or -density 2) would make it dense";

const Degenerate kDegenerate[] = {
    // Two trips on each of two routes: no cell has the 4 trajectories of min_support 0.9; every centroid
    // has no sample, every distance is infinite, and everything goes to cluster 0.
    {"no_dense_cell",
     records({kRouteA, kRouteB, kRouteA2, kRouteB2}),
     {"0.9", "8", "-side", "-20", "-cl", "2", "-alg", "2", "-gfunc", "3", "-seed", "1"},
     {kNoDenseCell, kOneCluster}},
    {"no_dense_cell_centra", records({kRouteA, kRouteB, kRouteA2, kRouteB2}), {"0.9", "8", "-side", "-20", "-alg", "3"},
     {kNoDenseCell}},
    // Positions 0 and 2 are the same trip, and so are 1 and 3: the even rule's two centroids coincide,
    // and the trips that tie between them go to the lower cluster.
    {"one_cluster",
     records({kRouteA, kRouteB, kRouteA, kRouteB}),
     {"0.5", "8", "-side", "-20", "-cl", "2", "-alg", "1", "-gfunc", "1", "-seed", "1"},
     {kOneCluster}},
    // The same with three clusters of which the third gets route B: cluster 1 stays empty.
    {"empty_cluster",
     records({kRouteA, kRouteA2, kRouteA, kRouteA2, kRouteB, kRouteB2}),
     {"0.5", "8", "-side", "-20", "-cl", "3", "-alg", "1", "-gfunc", "1", "-seed", "1"},
     {"warning: 1 of 3 clusters are left without members: 1"}},
    // Every trip in a time span of its own: each covers one of the 8 slices, a sample against a slice
    // without cells costs nothing, and most distances are 0.
    {"zero_distances",
     "a 3 0 0 0 100 50000 0 200 100000 0\nb 3 1000 0 100000 1100 50000 100000 1200 100000 100000\n"
     "c 3 2000 0 1000 2100 50000 1000 2200 100000 1000\nd 3 3000 0 101000 3100 50000 101000 3200 100000 101000\n",
     {"0.5", "8", "-side", "-20", "-cl", "2", "-alg", "2", "-gfunc", "3", "-seed", "1"},
     {kOneCluster,
      "warning: 75.0% of the trajectory-centroid distances are exactly 0, and a trajectory at distance 0 goes to "
      "the lowest such cluster; the trajectories have cells in 1.2 of the 8 time slices on average, so that they "
      "run at different times and a slice without cells costs nothing: rescaling every trajectory's times to one "
      "range, a smaller tau or -no_interpolate helps"}},
    // Two routes that cross, in one slice: every region spans its whole route, the extents of the two
    // routes' regions overlap and their gap is 0.
    {"zero_distances_tau",
     records({kRouteA, kRouteC, kRouteA2, kRouteC2}),
     {"0.5", "1", "-side", "-100", "-cl", "2", "-alg", "2", "-gfunc", "3", "-dfunc", "1", "-seed", "1"},
     {"warning: 75.0% of the trajectory-centroid distances are exactly 0, and a trajectory at distance 0 goes to "
      "the lowest such cluster; a slice's region spans 101.0 of the grid's 105 cells across on average, so that "
      "the regions overlap: a larger tau helps"}},
    // Cells of 60 km over routes 100 km apart: the routes share their cells.
    {"zero_distances_side",
     records({kRouteA, kRouteB, kRouteA2, kRouteB2}),
     {"0.5", "8", "-side", "60000", "-cl", "2", "-alg", "2", "-gfunc", "3", "-dfunc", "2", "-seed", "1"},
     {kOneCluster,
      "warning: 100.0% of the trajectory-centroid distances are exactly 0, and a trajectory at distance 0 goes to "
      "the lowest such cluster; the grid is 6 cells of side 60000 across, so coarse that the trajectories share "
      "their cells: a smaller -side helps"}},
    // 41 trips whose centroids still move after ten passes.
    {"iteration_limit",
     testutil::read_file(std::string(UNTRA_SOURCE_DIR) + "/tests/data/iteration_limit.txt"),
     {"0.05", "20", "-epsilon", "0", "-delta_sigma", "0.5", "-side", "-50", "-cl", "3", "-alg", "2", "-gfunc", "3",
      "-dfunc", "1", "-seed", "1"},
     {"warning: the clustering stopped after its limit of 10 membership passes (-max_iter 10) with the change "
      "still 1.76699, above its tolerance of 1: the clusters may not have settled; a higher -max_iter or "
      "-keep_best helps"}},
};

class Warnings : public ::testing::TestWithParam<Degenerate> {};

TEST_P(Warnings, OneLineEachOnTheErrorStreamOnly) {
    const Degenerate& d = GetParam();
    TempDir dir;
    dir.write("in.txt", d.file);
    testutil::RunResult r;
    const std::vector<std::string> err = lines_of(run_in(dir, d.args, &r));
    EXPECT_EQ(r.exit_code, 0);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.front(), "+ Start...");
    EXPECT_EQ(std::vector<std::string>(err.begin() + 1, err.end()), d.warnings);
    EXPECT_EQ(r.out.find("warning"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Degenerate, Warnings, ::testing::ValuesIn(kDegenerate),
                         [](const ::testing::TestParamInfo<Degenerate>& p) { return std::string(p.param.name); });

// The README's example is a good run: nothing but "+ Start..." on the error stream, also with the
// spread start. Spelled out, the default start gives the default run's bytes. With restarts its
// starts find clusters that share next to nothing, and the one warning says so.
TEST(Warnings, NoneOnTheReadmeExample) {
    TempDir dir;
    dir.write("in.txt", testutil::read_file(testutil::example_data()));
    testutil::RunResult plain, spelled;
    EXPECT_EQ(run_in(dir, with(kReadme, {"-seed", "11", "-runID", "a"}), &plain), "+ Start...\n");
    EXPECT_EQ(run_in(dir, with(kReadme, {"-seed", "11", "-runID", "b", "-init", "even", "-restarts", "1"}), &spelled),
              "+ Start...\n");
    auto mask = [](const std::string& s) { return std::regex_replace(s, std::regex("[0-9]+\\.[0-9]{4} sec"), ""); };
    EXPECT_EQ(mask(plain.out), mask(spelled.out));
    EXPECT_EQ(dir.read("a"), dir.read("b"));
    for (int j = 0; j < 4; ++j) {
        const std::string name = "CL_" + std::to_string(j) + ".txt";
        EXPECT_EQ(dir.read("a" + name), dir.read("b" + name)) << name;
    }
    const std::vector<std::string> err =
        lines_of(run_in(dir, with(kReadme, {"-seed", "11", "-init", "spread", "-restarts", "5"})));
    ASSERT_EQ(err.size(), 7u);
    EXPECT_EQ(err.back(),
              "warning: the best starts found different clusters: starts 4 and 5 of 5 (J 4.049609 and 4.014797, "
              "0.87% apart) agree only at an adjusted Rand index of 0.07, below 0.8: the clusters depend on the "
              "start and may not be the data's; another -cl, more -restarts or -keep_best may help");
    EXPECT_EQ(run_in(dir, with(kReadme, {"-seed", "11", "-init", "spread"})), "+ Start...\n");
}

// ---- options -----------------------------------------------------------------------------------

TEST(TrustOptions, InitWordsAndRestartCounts) {
    struct Case {
        std::vector<std::string> words;
        Init init;
        int restarts;
        const char* problem;  // "" when the options are accepted
    } cases[] = {
        {{}, Init::Even, 1, ""},
        {{"-init", "even", "-restarts", "4"}, Init::Even, 4, ""},
        {{"-init", "spread"}, Init::Spread, 1, ""},
        {{"-init", "Spread"}, Init::Unknown, 1, "-init must be even or spread\n"},
        {{"-init", "kmeans++"}, Init::Unknown, 1, "-init must be even or spread\n"},
        {{"-restarts", "0"}, Init::Even, 0, "-restarts must be at least 1; it is 0\n"},
        {{"-restarts", "-2", "-init", "spread"}, Init::Spread, -2, "-restarts must be at least 1; it is -2\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"untra", "in.txt", "0.05", "20", "-alg", "2"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<const char*> argv;
        for (const auto& w : words) argv.push_back(w.c_str());
        argv.push_back(nullptr);
        const CommandLine cl = parse_command_line(static_cast<int>(words.size()), argv.data());
        EXPECT_EQ(cl.options.init, c.init) << words.back();
        EXPECT_EQ(cl.options.restarts, c.restarts) << words.back();
        const std::vector<Problem> p = validate(cl.options);
        EXPECT_EQ(p.empty() ? std::string() : p.front().message, c.problem) << words.back();
    }

    // The program stops with that line and status 1.
    TempDir dir;
    dir.write("in.txt", records({kRouteA, kRouteB}));
    testutil::RunResult r;
    EXPECT_EQ(run_in(dir, {"0.5", "8", "-alg", "2", "-init", "far"}, &r), "+ Start...\n-init must be even or spread\n");
    EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
