// How a clustering ends: the limit of membership passes (-max_iter), the passes that keep their
// lowest objective (-keep_best) instead of cycling to the limit, and the warnings that say so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_util.h"
#include "TRIFCM/agreement.h"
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

// ---- agreement of partitions and of the best starts ---------------------------------------------

struct AriCase {
    const char* name;
    std::vector<int> a, b;
    double ari;
};

void PrintTo(const AriCase& c, std::ostream* os) { *os << c.name; }

const AriCase kAri[] = {
    {"same", {0, 0, 1, 1, 2}, {0, 0, 1, 1, 2}, 1.0},
    {"renamed", {0, 0, 1, 1, 2}, {2, 2, 0, 0, 1}, 1.0},
    // Pairs together in both: 2 of the 6 in a's and the 3 in b's; expected 6 * 3 / 15 = 1.2.
    {"split", {0, 0, 0, 1, 1, 1}, {0, 0, 1, 1, 2, 2}, (2 - 1.2) / (4.5 - 1.2)},
    {"crossed", {0, 0, 1, 1}, {0, 1, 0, 1}, (0 - 2.0 * 2.0 / 6) / (2 - 2.0 * 2.0 / 6)},
    {"both_one_cluster", {3, 3, 3}, {0, 0, 0}, 1.0},
    {"one_cluster_against_two", {0, 0, 0, 0}, {0, 0, 1, 1}, 0.0},
    {"all_singletons", {0, 1, 2}, {2, 1, 0}, 1.0},
};

class Ari : public ::testing::TestWithParam<AriCase> {};

TEST_P(Ari, IsTheAdjustedRandIndex) {
    const AriCase& c = GetParam();
    EXPECT_NEAR(untra::adjusted_rand_index(c.a, c.b), c.ari, 1e-12);
    EXPECT_NEAR(untra::adjusted_rand_index(c.b, c.a), c.ari, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Partitions, Ari, ::testing::ValuesIn(kAri),
                         [](const ::testing::TestParamInfo<AriCase>& p) { return std::string(p.param.name); });

// The starts compared with the best (lowest J) are the runner-up and every start within 1 % of the
// lowest J; the agreement is the index that at least half of them reach with the best start, or the
// runner-up's when lower.
struct StartsCase {
    const char* name;
    std::vector<double> objectives;
    std::vector<std::vector<int>> partitions;
    double agreement;
    int first, second;  // the pair of that index, -1 when none
    bool warned;
};

void PrintTo(const StartsCase& c, std::ostream* os) { *os << c.name; }

const std::vector<int> kP = {0, 0, 0, 1, 1, 1};
const std::vector<int> kQ = {1, 1, 1, 0, 0, 0};  // kP renamed
const std::vector<int> kR = {0, 0, 1, 1, 2, 2};  // 0.2424 against kP
const double kPR = (2 - 1.2) / (4.5 - 1.2);

const StartsCase kStarts[] = {
    {"one_start", {5.0}, {kP}, 1.0, -1, -1, false},
    {"same_partition", {5.0, 5.0, 9.0}, {kP, kQ, kR}, 1.0, 0, 1, false},
    // The runner-up counts however far its J is; the third start, 20 % above, does not.
    {"runner_up_apart", {5.0, 6.0, 6.0}, {kP, kR, kQ}, kPR, 0, 1, true},
    {"far_third_left_out", {5.0, 5.0, 6.0}, {kP, kQ, kR}, 1.0, 0, 1, false},
    // Within 1 % of the lowest: the third is compared too, but the runner-up found the best partition
    // again, and that is half of them.
    {"near_third_outvoted", {5.0, 5.02, 5.04}, {kP, kQ, kR}, 1.0, 0, 1, false},
    // Many restarts: one other partition within 1 % of the lowest J among starts that found the
    // best one again is no sign of instability.
    {"many_near_mostly_agree", {5.0, 5.0, 5.01, 5.02, 5.03, 5.04}, {kP, kQ, kP, kR, kQ, kP}, 1.0, 0, 1, false},
    // Most of the near starts found another partition: the first of them is named.
    {"near_mostly_apart", {5.0, 5.0, 5.01, 5.02}, {kP, kQ, kR, kR}, kPR, 0, 2, true},
    // The runner-up alone apart still warns: the best partition was found by one start.
    {"runner_up_alone_apart", {5.0, 5.001, 5.002, 5.003}, {kP, kR, kP, kQ}, kPR, 0, 1, true},
    // The best start need not come first.
    {"best_later", {5.03, 5.0, 5.01, 5.02}, {kR, kP, kR, kQ}, kPR, 1, 2, true},
    {"not_a_number_left_out", {std::nan(""), 5.0, 5.0}, {kR, kP, kQ}, 1.0, 1, 2, false},
};

class BestStarts : public ::testing::TestWithParam<StartsCase> {};

TEST_P(BestStarts, AgreementAndWarning) {
    const StartsCase& c = GetParam();
    std::vector<untra::StartPartition> starts;
    for (size_t k = 0; k < c.objectives.size(); ++k) starts.push_back({c.objectives[k], &c.partitions[k]});
    int pair[2];
    EXPECT_NEAR(untra::best_starts_agreement(starts, pair), c.agreement, 1e-12);
    EXPECT_EQ(pair[0], c.first);
    EXPECT_EQ(pair[1], c.second);
    EXPECT_EQ(!untra::stability_warning(starts).empty(), c.warned);
}

INSTANTIATE_TEST_SUITE_P(Restarts, BestStarts, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<StartsCase>& p) { return std::string(p.param.name); });

TEST(BestStarts, WarningNamesTheStartsTheirFigureAndWhatHelps) {
    const std::vector<untra::StartPartition> starts = {{6.0, &kR}, {5.0, &kP}, {7.0, &kQ}};
    EXPECT_EQ(untra::stability_warning(starts),
              "warning: the best starts found different clusters: starts 1 and 2 of 3 (J 6.000000 and 5.000000, "
              "20.00% apart) agree only at an adjusted Rand index of 0.24, below 0.8: the clusters depend on the "
              "start and may not be the data's; another -cl, more -restarts or -keep_best may help\n");
}

// ---- choosing the number of clusters -------------------------------------------------------------

struct ClCase {
    const char* name;
    std::vector<std::string> args;
    int from, to;
    std::string problem;  // the first problem's message, empty for none
};

void PrintTo(const ClCase& c, std::ostream* os) { *os << c.name; }

const ClCase kCl[] = {
    {"number", {"-cl", "5"}, 5, 0, ""},
    {"auto", {"-cl", "auto"}, 2, 12, ""},
    {"range", {"-cl", "3:7"}, 3, 7, ""},
    {"one_number_range", {"-cl", "4:4"}, 4, 4, ""},
    {"reversed", {"-cl", "5:3"}, 5, 3, "-cl FROM:TO needs whole numbers with 2 <= FROM <= TO; it is 5:3\n"},
    {"no_end", {"-cl", "3:"}, 3, -1, "-cl FROM:TO needs whole numbers with 2 <= FROM <= TO; it is 3:\n"},
    {"from_one", {"-cl", "1:4"}, 1, 4, "-cl FROM:TO needs whole numbers with 2 <= FROM <= TO; it is 1:4\n"},
    {"centra", {"-cl", "auto", "-alg", "3"}, 2, 12,
     "-cl auto and -cl FROM:TO choose the number of clusters of -alg 1 and 2 only\n"},
    {"bad_index", {"-cl", "auto", "-cl_index", "dunn"}, 2, 12, "-cl_index must be xb (Xie-Beni) or fs (fuzzy silhouette)\n"},
};

class ClusterRange : public ::testing::TestWithParam<ClCase> {};

TEST_P(ClusterRange, ReadAndChecked) {
    const ClCase& c = GetParam();
    const untra::Options o = options_with(c.args);
    EXPECT_EQ(o.clusters, c.from);
    EXPECT_EQ(o.clusters_to, c.to);
    const std::vector<untra::Problem> p = untra::validate(o);
    if (c.problem.empty()) {
        EXPECT_TRUE(p.empty()) << p.front().message;
    } else {
        ASSERT_FALSE(p.empty()) << c.problem;
        EXPECT_EQ(p.front().message, c.problem);
    }
}

INSTANTIATE_TEST_SUITE_P(Cl, ClusterRange, ::testing::ValuesIn(kCl),
                         [](const ::testing::TestParamInfo<ClCase>& p) { return std::string(p.param.name); });

const std::vector<std::string> kExample{"in.txt", "0.05", "20", "-diff", "0", "-epsilon", "50000", "-delta_sigma", "0.5",
                                        "-side", "-100", "-alg", "2", "-gfunc", "3", "-dfunc", "2", "-seed", "11"};

std::vector<std::string> example_with(const std::vector<std::string>& more) {
    std::vector<std::string> a = kExample;
    a.insert(a.end(), more.begin(), more.end());
    return a;
}

std::string without_seconds(const std::string& s) {
    const size_t at = s.rfind(" itter:");
    return at == std::string::npos ? s : s.substr(0, at + 12);
}

// Every number is run from the run's seed, so the one chosen gives the files and report of -cl with
// that number; the error stream has one line per number tried and the choice.
TEST(ClusterRange, ChosenRunIsTheRunOfThatNumber) {
    TempDir dir;
    dir.write("in.txt", read_file(example_data()));
    const RunResult ranged = run_cli(dir.path(), example_with({"-cl", "2:6", "-runID", "ranged"}));
    ASSERT_EQ(ranged.exit_code, 0) << ranged.err;
    const untra::Tracks tracks = untra::read_tracks(example_data());
    std::vector<const char*> argv{"untra"};
    const std::vector<std::string> words = example_with({"-cl", "2:6"});
    for (const std::string& w : words) argv.push_back(w.c_str());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    const untra::Result r = untra::run(tracks, untra::parse_command_line(argc, argv.data()).options);
    ASSERT_EQ(r.validity.size(), 5u);
    std::string table = "+ Start...\n";
    double best = 0;
    int chosen = 0;
    for (const untra::ValidityRow& v : r.validity) {
        char line[200];
        std::snprintf(line, sizeof line, "cl %d: J %.6f, Xie-Beni %.6f, silhouette %.6f\n", v.clusters, v.objective,
                      v.xie_beni, v.silhouette);
        table += line;
        if (std::isfinite(v.xie_beni) && (chosen == 0 || v.xie_beni < best)) {
            best = v.xie_beni;
            chosen = v.clusters;
        }
    }
    ASSERT_GT(chosen, 0);
    EXPECT_EQ(r.clusters, chosen);
    EXPECT_EQ(r.validity[static_cast<size_t>(r.chosen_row)].clusters, chosen);
    table += "cl " + std::to_string(chosen) + " chosen by the lowest Xie-Beni index\n";
    EXPECT_EQ(ranged.err, table);

    const RunResult single = run_cli(dir.path(), example_with({"-cl", std::to_string(chosen), "-runID", "single"}));
    ASSERT_EQ(single.exit_code, 0) << single.err;
    EXPECT_EQ(without_seconds(ranged.out), without_seconds(single.out));
    EXPECT_NE(ranged.out.find("\tcl:" + std::to_string(chosen) + "\t"), std::string::npos) << ranged.out;
    EXPECT_EQ(dir.read("ranged"), dir.read("single"));
    for (int j = 0; j < chosen; ++j) {
        const std::string name = "CL_" + std::to_string(j) + ".txt";
        EXPECT_EQ(dir.read("ranged" + name), dir.read("single" + name)) << name;
    }
}

// The silhouette picks the highest; a number of clusters above N - 1 is not tried.
TEST(ClusterRange, SilhouetteAndTheLimitOfTheData) {
    const untra::Tracks tracks = untra::read_tracks(example_data());
    untra::Options o = options_with({"-cl", "30:50", "-cl_index", "fs"});
    o.epsilon = 50000;
    o.side = -100;
    o.region_distance = untra::RegionDistance::ExtentDissimilarity;
    o.tau = 20;
    const untra::Result r = untra::run(tracks, o);
    ASSERT_EQ(r.validity.size(), 10u);
    EXPECT_EQ(r.validity.front().clusters, 30);
    EXPECT_EQ(r.validity.back().clusters, 39);
    int best = 0;
    for (size_t k = 1; k < r.validity.size(); ++k)
        if (r.validity[k].silhouette > r.validity[static_cast<size_t>(best)].silhouette) best = static_cast<int>(k);
    EXPECT_EQ(r.chosen_row, best);
    EXPECT_EQ(r.clusters, r.validity[static_cast<size_t>(best)].clusters);
}

}  // namespace
