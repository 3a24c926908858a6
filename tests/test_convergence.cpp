// How a clustering ends: the limit of membership passes (-max_iter), the passes that keep their
// lowest objective (-keep_best) instead of cycling to the limit, and the warnings that say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_util.h"
#include "untra/run.hpp"

using namespace testutil;

namespace {

// 41 trips whose centroid growth alternates between two partitions from the fifth pass on.
const char* const kCycling[] = {"untra", "in.txt", "0.05", "20", "-epsilon", "0", "-delta_sigma", "0.5",
                                "-side", "-50", "-cl", "3", "-alg", "2", "-gfunc", "3", "-dfunc", "1",
                                "-seed", "1"};

std::string cycling_data() { return std::string(UNTRA_SOURCE_DIR) + "/tests/data/iteration_limit.txt"; }

untra::Options options_with(const std::vector<std::string>& more) {
    std::vector<const char*> argv(std::begin(kCycling), std::end(kCycling));
    for (const std::string& m : more) argv.push_back(m.c_str());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    untra::CommandLine cl = untra::parse_command_line(argc, argv.data());
    EXPECT_EQ(cl.action, untra::CommandLine::Action::Run);
    return cl.options;
}

TEST(MaxIter, ReadAndChecked) {
    EXPECT_EQ(options_with({}).max_iter, 10);
    EXPECT_FALSE(options_with({}).keep_best);
    EXPECT_EQ(options_with({"-max_iter", "25"}).max_iter, 25);
    EXPECT_TRUE(options_with({"-keep_best"}).keep_best);
    const std::vector<untra::Problem> p = untra::validate(options_with({"-max_iter", "0"}));
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].kind, untra::Problem::Kind::MaxIter);
    EXPECT_EQ(p[0].message, "-max_iter must be at least 1; it is 0\n");
}

// The limit is the number of loop passes: the iteration count is one more, and the warning names
// the limit and the option that lifts it.
struct LimitCase {
    const char* name;
    std::vector<std::string> args;
    int iterations;
    std::string warning;  // empty: no iteration-limit warning
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const LimitCase kLimits[] = {
    {"three", {"-max_iter", "3"}, 4,
     "warning: the clustering stopped after its limit of 3 membership passes (-max_iter 3) with the change still "
     "1.27449, above its tolerance of 1: the clusters may not have settled; a higher -max_iter or -keep_best "
     "helps\n"},
    {"default", {}, 11,
     "warning: the clustering stopped after its limit of 10 membership passes (-max_iter 10) with the change "
     "still 1.76699, above its tolerance of 1: the clusters may not have settled; a higher -max_iter or "
     "-keep_best helps\n"},
    {"forty_still_cycles", {"-max_iter", "40"}, 41,
     "warning: the clustering stopped after its limit of 40 membership passes (-max_iter 40) with the change "
     "still 1.76699, above its tolerance of 1: the clusters may not have settled; a higher -max_iter or "
     "-keep_best helps\n"},
    // J falls for four passes, so a limit of 3 is still reached; the warning leaves -keep_best out.
    {"keep_best_three", {"-keep_best", "-max_iter", "3"}, 4,
     "warning: the clustering stopped after its limit of 3 membership passes (-max_iter 3) with the change still "
     "1.27449, above its tolerance of 1: the clusters may not have settled; a higher -max_iter helps\n"},
    // Pass 6 comes back to pass 4's J: the loop ends there.
    {"keep_best", {"-keep_best"}, 7, ""},
    {"keep_best_forty", {"-keep_best", "-max_iter", "40"}, 7, ""},
};

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, CountAndWarning) {
    const LimitCase& c = GetParam();
    const untra::Result r = untra::run(untra::read_tracks(cycling_data()), options_with(c.args));
    EXPECT_EQ(r.iterations, c.iterations);
    EXPECT_EQ(r.changes.size(), static_cast<size_t>(c.iterations - 1));
    std::vector<std::string> limit;
    for (const std::string& w : r.warnings)
        if (w.find("membership passes") != std::string::npos) limit.push_back(w);
    if (c.warning.empty())
        EXPECT_TRUE(limit.empty()) << limit.front();
    else
        EXPECT_EQ(limit, std::vector<std::string>{c.warning});
}

INSTANTIATE_TEST_SUITE_P(Cycling, Limits, ::testing::ValuesIn(kLimits),
                         [](const ::testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

// A run stopped after k passes holds pass k's memberships and J; the keep_best run of the same start
// holds those of the pass of the lowest J among the passes it made, and its assignment.
TEST(KeepBest, KeepsThePassOfTheLowestObjective) {
    const untra::Tracks tracks = untra::read_tracks(cycling_data());
    const untra::Result kept = untra::run(tracks, options_with({"-keep_best"}));
    const int passes = kept.iterations - 1;
    double lowest = 0;
    std::vector<int> lowest_assignment;
    for (int k = 1; k <= passes; ++k) {
        const untra::Result r = untra::run(tracks, options_with({"-max_iter", std::to_string(k)}));
        if (k == 1 || r.objective < lowest) {
            lowest = r.objective;
            lowest_assignment = r.assignment;
        }
    }
    EXPECT_EQ(kept.objective, lowest);
    EXPECT_EQ(kept.assignment, lowest_assignment);
    // Stopped after nine passes, the plain run is on the higher of the two partitions it alternates
    // between.
    const untra::Result plain = untra::run(tracks, options_with({"-max_iter", "9"}));
    EXPECT_LT(kept.objective, plain.objective);
}

// On the README's example the passes settle by themselves, but the last one has not the lowest J:
// keep_best ends at a lower J, with no warning either way.
TEST(KeepBest, LowerObjectiveWhereThePassesSettle) {
    const untra::Tracks tracks = untra::read_tracks(example_data());
    untra::Options o = options_with({});
    o.epsilon = 50000;
    o.region_distance = untra::RegionDistance::ExtentDissimilarity;
    o.side = -100;
    o.clusters = 4;
    o.seed = 11;
    o.tau = 20;
    const untra::Result plain = untra::run(tracks, o);
    ASSERT_LT(plain.iterations, 11);
    o.keep_best = true;
    const untra::Result kept = untra::run(tracks, o);
    EXPECT_LE(kept.objective, plain.objective);
    EXPECT_LE(kept.iterations, plain.iterations);
    EXPECT_TRUE(kept.warnings.empty()) << kept.warnings.front();
    EXPECT_TRUE(plain.warnings.empty()) << plain.warnings.front();
}

}  // namespace
