// The run as an object: an in-memory run gives the program's results, runs on several threads at
// once give the results they give one after another, and the stages can be taken one by one.
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "files/sink.h"
#include "grid.h"
#include "output/result_files.h"
#include "test_util.h"
#include "untra/run.hpp"

using namespace testutil;

namespace {

// The same arguments are spelled out again for the command-line run in GivesTheProgramsResults,
// which compares the two outcomes, so a change to one list has to be made in the other.
untra::Options example_options() {
    untra::CommandLine cl;
    const char* argv[] = {"untra", "in.txt", "0.05", "20", "-diff", "0", "-epsilon", "50000", "-delta_sigma",
                          "0.5", "-side", "-100", "-cl", "4", "-alg", "2", "-gfunc", "3", "-dfunc", "2",
                          "-seed", "11", nullptr};
    // 22 counts the strings from "untra" to "11" and leaves out the closing nullptr. An added
    // option with its value makes it 24.
    cl = untra::parse_command_line(22, argv);
    EXPECT_EQ(cl.action, untra::CommandLine::Action::Run);
    return cl.options;
}

// getline drops the newline and gives no extra entry after a final one: "0\n1\n" becomes two
// lines, so the size can be compared with the number of labels.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

TEST(InMemoryRun, GivesTheProgramsResults) {
    const untra::Tracks tracks = untra::read_tracks(example_data());
    ASSERT_EQ(tracks.size(), 40u);
    untra::Options o = example_options();
    const untra::Result r = untra::run(tracks, o);

    TempDir program;
    write_text(program.file("in.txt"), read_file(example_data()));
    RunResult cli = run_cli(program.path(), {"in.txt", "0.05", "20", "-diff", "0", "-epsilon", "50000",
                                             "-delta_sigma", "0.5", "-side", "-100", "-cl", "4", "-alg", "2",
                                             "-gfunc", "3", "-dfunc", "2", "-seed", "11"});
    ASSERT_EQ(cli.exit_code, 0) << cli.err;

    const auto lines = split_lines(program.read("runID"));
    // Fatal on a mismatch, since the loop below indexes r.assignment by the line number.
    ASSERT_EQ(lines.size(), r.assignment.size());
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], std::to_string(r.assignment[i])) << i;

    // Memberships: one row per trajectory, summing to 1, whose first largest entry is the cluster.
    ASSERT_EQ(r.memberships.size(), 40u * 4u);
    for (size_t i = 0; i < 40; ++i) {
        double sum = 0;
        size_t best = 0;
        for (size_t j = 0; j < 4; ++j) {
            sum += r.membership(i, j);
            // The strict comparison keeps the lower index on a tie: 0.4, 0.4, 0.1, 0.1 gives
            // cluster 0.
            if (r.membership(i, j) > r.membership(i, best)) best = j;
        }
        EXPECT_NEAR(sum, 1.0, 1e-9) << i;
        EXPECT_EQ(static_cast<int>(best), r.assignment[i]) << i;
    }
    // One iteration more than there are recorded changes: 5 changes mean 6 iterations.
    EXPECT_EQ(r.iterations, static_cast<int>(r.changes.size()) + 1);

    // Written from the result, every clustering file is the program's, byte for byte.
    TempDir mine;
    std::ostringstream err;
    untra::FileSink sink(err);
    // The base names are those of the command-line run, so that the comparison below can look up
    // each file under the same name in both folders.
    untra::write_clustering_files(sink, mine.file("runID"), tracks, r);
    untra::write_grid_files(sink, mine.file("in.txt"), r.preparation, r.cell_counts);
    EXPECT_EQ(sink.failures(), 0) << err.str();
    for (const auto& f : files_below(mine.path())) EXPECT_TRUE(mine.read(f) == program.read(f)) << f;
    // The program's folder holds besides them in.txt, its echo, and the run's lock and manifest.
    EXPECT_EQ(files_below(mine.path()).size() + 2 + run_records("runID").size(), files_below(program.path()).size());
}

untra::CommandLine parse(std::vector<const char*> words) {
    words.insert(words.begin(), {"untra", "in.txt", "0.05", "16"});
    const int argc = static_cast<int>(words.size());
    words.push_back(nullptr);
    return untra::parse_command_line(argc, words.data());
}

// -preset robust sets its options; an option given beside it, before or after it, keeps its own
// value, and the words of -time and -extent are read as the other word options are.
TEST(Preset, SetsItsOptionsAndGivesWayToOthers) {
    {
        const untra::Options o = parse({"-preset", "robust"}).options;
        EXPECT_EQ(o.preset, "robust");
        EXPECT_EQ(o.algorithm, untra::Algorithm::RivOvEDED);
        EXPECT_EQ(o.distance, untra::TrajectoryDistance::DTW);
        EXPECT_EQ(o.region_distance, untra::RegionDistance::CentredGap);
        EXPECT_EQ(o.time, untra::TimeFrame::Own);
        EXPECT_EQ(o.extent, untra::ExtentRule::Full);
        EXPECT_EQ(o.init, untra::Init::Spread);
        EXPECT_EQ(o.restarts, 5);
        EXPECT_EQ(o.delta_sigma, 0.5);
        EXPECT_EQ(o.diff, 0.0);
        EXPECT_FALSE(o.side.has_value());
        EXPECT_TRUE(untra::validate(o).empty());
    }
    struct Case {
        std::vector<const char*> words;
        int restarts;
        untra::TimeFrame time;
        untra::ExtentRule extent;
        untra::TrajectoryDistance distance;
    } cases[] = {
        {{"-restarts", "2", "-preset", "robust"}, 2, untra::TimeFrame::Own, untra::ExtentRule::Full,
         untra::TrajectoryDistance::DTW},
        {{"-preset", "robust", "-time", "common", "-gfunc", "3"}, 5, untra::TimeFrame::Common,
         untra::ExtentRule::Full, untra::TrajectoryDistance::ERP},
        {{"-extent", "robust", "-preset", "robust"}, 5, untra::TimeFrame::Own, untra::ExtentRule::Robust,
         untra::TrajectoryDistance::DTW},
        {{"-time", "own", "-extent", "robust"}, 1, untra::TimeFrame::Own, untra::ExtentRule::Robust,
         untra::TrajectoryDistance::Combined},
        {{"-time", "soon"}, 1, untra::TimeFrame::Unknown, untra::ExtentRule::Full, untra::TrajectoryDistance::Combined},
        {{"-extent", "wide"}, 1, untra::TimeFrame::Common, untra::ExtentRule::Unknown,
         untra::TrajectoryDistance::Combined},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words.front());
        const untra::Options o = parse(c.words).options;
        EXPECT_EQ(o.restarts, c.restarts);
        EXPECT_EQ(o.time, c.time);
        EXPECT_EQ(o.extent, c.extent);
        EXPECT_EQ(o.distance, c.distance);
    }
    // An unknown preset changes nothing and is refused.
    const untra::Options unknown = parse({"-preset", "fast"}).options;
    EXPECT_EQ(unknown.restarts, 1);
    EXPECT_EQ(unknown.algorithm, untra::Algorithm::TrFCM);
    const auto problems = untra::validate(unknown);
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0].message, "-preset must be robust; it is fast\n");
}

// Two routes, each driven by an early and a late trip an hour apart. In the common time frame the
// late trips' first slices are gaps and the slices pair up by the clock; in their own time frames
// every trip is cut into the same parts of its route, so the two trips of a route coincide.
TEST(TimeFrame, OwnFramesPairTheTripsOfARoute) {
    auto trip = [](double t0, double y) {
        untra::Track t;
        for (int k = 0; k <= 10; ++k) t.samples.push_back({t0 + 360.0 * k, 1000.0 * k, y});
        return t;
    };
    const untra::Tracks tracks = {trip(0, 0), trip(3600, 0), trip(0, 5000), trip(3600, 5000)};
    untra::Options o;
    o.algorithm = untra::Algorithm::RivOvEDED;
    o.distance = untra::TrajectoryDistance::ERP;
    o.region_distance = untra::RegionDistance::ExtentGap;
    o.min_support = 0.5;
    o.tau = 8;
    o.clusters = 2;
    o.side = 500.0;
    o.delta_sigma = 0.5;
    o.seed = 3;
    o.threads = 1;
    o.time = untra::TimeFrame::Own;
    const untra::Result own = untra::run(tracks, o);
    ASSERT_EQ(own.assignment.size(), 4u);
    EXPECT_EQ(own.assignment[0], own.assignment[1]);
    EXPECT_EQ(own.assignment[2], own.assignment[3]);
    EXPECT_NE(own.assignment[0], own.assignment[2]);
    // Each trip's times run from 0 to 1.
    EXPECT_EQ(own.preparation.min_t, 0.0);
    EXPECT_EQ(own.preparation.max_t, 1.0);
    // Both trips of a route are at distance 0 from the centroid of their cluster.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(own.membership(i, static_cast<size_t>(own.assignment[i])), 1.0) << i;

    o.time = untra::TimeFrame::Common;
    const untra::Result common = untra::run(tracks, o);
    EXPECT_EQ(common.preparation.max_t, 7200.0);
}

// A few samples far off stretch the extent of all samples, and with it the derived side; the robust
// extent is measured between the 5th and the 95th percentile of the coordinates (divided by 0.9).
TEST(ExtentRule, RobustSideIgnoresAFewSamplesFarOff) {
    untra::Tracks tracks;
    for (int i = 0; i < 20; ++i) {
        untra::Track t;
        for (int k = 0; k <= 9; ++k) t.samples.push_back({10.0 * k, 100.0 * k + i, 100.0 * k});
        tracks.push_back(t);
    }
    tracks[7].samples[4] = {40, 9000.0, 9000.0};  // one sample of 200, 10 times the others' extent off
    untra::Options o;
    o.algorithm = untra::Algorithm::CenTra;
    o.min_support = 0.5;
    o.tau = 4;
    o.threads = 1;
    struct Case {
        std::optional<double> side;
        untra::ExtentRule rule;
        double lo, hi;  // the side used lies in [lo, hi]
    } cases[] = {
        {std::nullopt, untra::ExtentRule::Full, 90, 90},
        {-50.0, untra::ExtentRule::Full, 180, 180},
        // The middle 90 % of the x values span about 900 (read to the 4096th of the extent, 2.2):
        // 900 / 0.9 / 100.
        {std::nullopt, untra::ExtentRule::Robust, 9.5, 10.5},
        {-50.0, untra::ExtentRule::Robust, 19.0, 21.0},
        // A side given as a length is used as it is.
        {250.0, untra::ExtentRule::Robust, 250, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side.value_or(0)) + (c.rule == untra::ExtentRule::Robust ? " robust" : " full"));
        o.side = c.side;
        o.extent = c.rule;
        const untra::Result r = untra::run(tracks, o);
        EXPECT_GE(r.preparation.side, c.lo);
        EXPECT_LE(r.preparation.side, c.hi);
    }
}

TEST(InMemoryRun, StagesOneByOne) {
    const untra::Tracks tracks = untra::read_tracks(example_data());
    untra::Run run(tracks, example_options());
    run.prepare();
    EXPECT_EQ(run.result().preparation.trajectories, 40u);
    EXPECT_GT(run.result().preparation.density_threshold, 0);
    // After prepare() alone the preparation is filled in but no cluster is assigned yet; compute()
    // does that.
    EXPECT_TRUE(run.result().assignment.empty());
    run.compute();
    EXPECT_EQ(run.result().assignment.size(), 40u);
    // The staged run must match the single call, with the same options and seed 11.
    EXPECT_EQ(run.result().assignment, untra::run(tracks, example_options()).assignment);
}

TEST(InMemoryRun, ErrorsAreValues) {
    untra::Options o = example_options();
    // One more than the 40 trajectories, the smallest count that is out of range.
    o.clusters = 41;
    try {
        untra::run(untra::read_tracks(example_data()), o);
        // Reached only if run() returns, so a missing exception fails the test instead of passing
        // silently.
        ADD_FAILURE() << "41 clusters of 40 trajectories ran";
    } catch (const untra::Error& e) {
        EXPECT_EQ(e.status(), untra::Status::InvalidOption);
        EXPECT_STREQ(e.what(), "The number of clusters -cl must be from 1 to the number of trajectories, 40; it is 41\n");
    }
    try {
        // Asking 4 clusters of 0 trajectories breaks the cluster limit as well, yet the status
        // expected is the one for bad input.
        untra::run(untra::Tracks{}, example_options());
        ADD_FAILURE() << "an empty data set ran";
    } catch (const untra::Error& e) {
        EXPECT_EQ(e.status(), untra::Status::BadInput);
    }
    EXPECT_THROW(untra::read_tracks("/nonexistent/tracks.txt"), untra::Error);

    // Set before the run starts, so the outcome does not depend on timing. The options hold only a
    // pointer to it, so it has to outlive the run.
    std::atomic<bool> stop{true};
    // Starts afresh, because o still asks for the 41 clusters rejected above.
    o = example_options();
    o.cancel = &stop;
    try {
        untra::run(untra::read_tracks(example_data()), o);
        ADD_FAILURE() << "a cancelled run went on";
    } catch (const untra::Error& e) {
        EXPECT_EQ(e.status(), untra::Status::Cancelled);
    }
}

// ---- concurrent runs --------------------------------------------------------------------------

struct Case {
    std::string data;  // a file of the shared data sets, or "" for the bundled example
    // Plain pointers, not copies: string literals last for the whole program, but text from a
    // temporary string would dangle.
    std::vector<const char*> args;
};

// An empty result means that the shared file is not there; the concurrent test drops such a case.
std::string case_input(const Case& c) { return c.data.empty() ? example_data() : shared_data(c.data); }

untra::Options options_of(const Case& c) {
    std::vector<const char*> argv{"untra", "in.txt"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // Counted before the closing nullptr is added, so that argc covers the real arguments only.
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    untra::Options o = untra::parse_command_line(argc, argv.data()).options;
    o.threads = 2;
    return o;
}

// Values are compared exactly, with no tolerance: a concurrent run has to repeat the serial one to
// the last bit, not just come close.
void expect_same(const untra::Result& a, const untra::Result& b) {
    EXPECT_EQ(a.assignment, b.assignment);
    EXPECT_TRUE(a.memberships == b.memberships);
    EXPECT_EQ(a.init, b.init);
    EXPECT_EQ(a.iterations, b.iterations);
    EXPECT_TRUE(a.changes == b.changes);
    EXPECT_EQ(a.cell_counts, b.cell_counts);
    EXPECT_EQ(a.sampled, b.sampled);
    EXPECT_EQ(a.preparation.max_cell_distance, b.preparation.max_cell_distance);
    auto same_trajectory = [](const untra::UncertainTrajectory& x, const untra::UncertainTrajectory& y) {
        // Sizes are compared before elements, here and for the cells, so that indexing y by the
        // length of x stays in range.
        if (x.slices.size() != y.slices.size()) return false;
        for (size_t k = 0; k < x.slices.size(); ++k) {
            const auto &p = x.slices[k], &q = y.slices[k];
            if (p.cells.size() != q.cells.size() || p.mem != q.mem || p.non_mem != q.non_mem || p.hes != q.hes)
                return false;
            for (size_t c = 0; c < p.cells.size(); ++c)
                if (p.cells[c].col != q.cells[c].col || p.cells[c].row != q.cells[c].row) return false;
        }
        return true;
    };
    // A fatal failure leaves only this function: the centroid checks are skipped, but the caller
    // goes on to its next case.
    ASSERT_EQ(a.centroids.size(), b.centroids.size());
    for (size_t j = 0; j < a.centroids.size(); ++j) EXPECT_TRUE(same_trajectory(a.centroids[j], b.centroids[j])) << j;
    EXPECT_TRUE(same_trajectory(a.centra, b.centra));
    EXPECT_TRUE(same_trajectory(a.tx_centra, b.tx_centra));
}

TEST(ConcurrentRuns, EightAtOnceGiveTheResultsOfEightInTurn) {
    // The cases cover -alg 1 to 5. Number 4 appears only with the hurricanes data, so it goes
    // untested where that file is absent.
    std::vector<Case> cases{
        {"", {"0.05", "20", "-epsilon", "50000", "-delta_sigma", "0.5", "-side", "-100", "-cl", "4", "-alg", "2",
              "-gfunc", "3", "-seed", "11"}},
        {"", {"0.05", "16", "-epsilon", "20000", "-side", "-60", "-cl", "3", "-alg", "1", "-gfunc", "2", "-seed", "4"}},
        {"", {"0.1", "12", "-side", "-50", "-alg", "3", "-dfunc", "1"}},
        {"", {"0.05", "16", "-diff", "0.5", "-delta_sigma", "0.6", "-side", "-80", "-cl", "6", "-alg", "5"}},
        {"hurricanes/hurricanes_small.txt", {"0.05", "20", "-epsilon", "50000", "-side", "-100", "-alg", "4"}},
        {"geolife/geolife_small_tn.txt", {"0.05", "16", "-epsilon", "50", "-side", "400", "-cl", "4", "-alg", "1",
                                          "-gfunc", "11", "-no_interpolate", "-seed", "9"}},
        {"icebergs/icebergs_small_tn.txt", {"0.05", "20", "-epsilon", "20000", "-side", "-100", "-cl", "3", "-alg",
                                            "2", "-gfunc", "3", "-dfunc", "1", "-seed", "2"}},
        {"", {"0.05", "24", "-side", "-120", "-cl", "5", "-alg", "1", "-gfunc", "1", "-seed", "77"}},
    };
    // Runs parallel to cases: tracks[k] belongs to cases[k], which is why a skipped case is erased
    // rather than left in place.
    std::vector<untra::Tracks> tracks;
    for (auto it = cases.begin(); it != cases.end();) {
        if (case_input(*it).empty()) {
            it = cases.erase(it);  // a shared data set that is not beside the checkout
            continue;
        }
        tracks.push_back(untra::read_tracks(case_input(*it)));
        ++it;
    }
    // Finished before any thread starts, so these reference results come from runs that had no
    // other beside them.
    std::vector<untra::Result> serial;
    for (size_t k = 0; k < cases.size(); ++k) serial.push_back(untra::run(tracks[k], options_of(cases[k])));

    // Sized in advance so that each thread writes only its own element; no lock is needed and
    // nothing is reallocated meanwhile.
    std::vector<untra::Result> together(cases.size());
    std::vector<std::string> failures(cases.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < cases.size(); ++k)
        threads.emplace_back([&, k] {
            // An exception leaving a thread's function would end the whole test program, so its
            // text is kept and checked after the join.
            try {
                together[k] = untra::run(tracks[k], options_of(cases[k]));
            } catch (const std::exception& e) {
                failures[k] = e.what();
            }
        });
    // The threads use the local vectors by reference, so all must finish before the results are
    // read or the vectors go away.
    for (auto& t : threads) t.join();
    for (size_t k = 0; k < cases.size(); ++k) {
        // The number counts the cases that remain: without the hurricanes file, case 4 is the
        // geolife one.
        SCOPED_TRACE("case " + std::to_string(k));
        EXPECT_EQ(failures[k], "");
        expect_same(together[k], serial[k]);
    }
}

}  // namespace
