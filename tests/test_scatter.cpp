// A trajectory's own scatter (db/scatter.h) and -epsilon_own, which widens every trajectory by its
// own scatter: a precise trip keeps the rectangles of epsilon 0, a noisy one gets those of a global
// epsilon equal to its scatter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "db/scatter.h"
#include "untra/run.hpp"

namespace {

untra::Track track_of(const std::vector<untra::Track::Sample>& samples) {
    untra::Track t;
    t.samples = samples;
    return t;
}

// A straight trip along x at y0, `n` samples 1000 apart, every coordinate jittered by N(0, noise).
untra::Track straight(int n, double y0, double noise, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> jitter(0.0, noise);
    untra::Track t;
    for (int k = 0; k < n; ++k) {
        const double dx = noise > 0 ? jitter(rng) : 0.0;
        const double dy = noise > 0 ? jitter(rng) : 0.0;
        t.samples.push_back({10.0 * k, 1000.0 * k + dx, y0 + dy});
    }
    return t;
}

}  // namespace

TEST(OwnScatter, HandMadeTrips) {
    const double ln4 = 2 * std::log(2.0);
    struct Case {
        const char* what;
        std::vector<untra::Track::Sample> samples;  // t, x, y
        double expected;
    } cases[] = {
        {"no sample", {}, 0},
        {"two samples", {{0, 0, 0}, {1, 5, 5}}, 0},
        // the middle sample 1 off the line of its neighbours at half time: |e|^2 = 1, c = 3/2
        {"one bend", {{0, 0, 0}, {1, 1, 1}, {2, 2, 0}}, std::sqrt((1 / 1.5) / ln4)},
        // the same samples in another order in the file: taken by time
        {"out of order", {{2, 2, 0}, {0, 0, 0}, {1, 1, 1}}, std::sqrt((1 / 1.5) / ln4)},
        // a line at an uneven pace: each sample where its neighbours put it by time
        {"uneven pace", {{0, 0, 0}, {1, 1, 0}, {4, 4, 0}, {5, 5, 0}}, 0},
        // the same place at the same time three times: no residual
        {"one place", {{3, 7, 7}, {3, 7, 7}, {3, 7, 7}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(untra::own_scatter(track_of(c.samples)), c.expected);
    }
}

// On a long trip the estimate finds the deviation of the jitter, and a few samples thrown far off
// hardly move it.
TEST(OwnScatter, FindsTheNoiseAndIgnoresAFewSamplesFarOff) {
    for (double noise : {50.0, 500.0, 3000.0}) {
        SCOPED_TRACE(noise);
        untra::Track t = straight(2000, 0, noise, 7);
        EXPECT_NEAR(untra::own_scatter(t), noise, 0.1 * noise);
        for (size_t k = 100; k < t.samples.size(); k += 100) t.samples[k].y += 40000;  // 1 % of them
        EXPECT_NEAR(untra::own_scatter(t), noise, 0.15 * noise);
    }
}

// With -epsilon_own 1, a trip whose samples lie on a line keeps the cells of epsilon 0 and a noisy
// trip covers the cells of a global epsilon equal to its own scatter; the two trips lie far enough
// apart that their cells never meet, on the same grid in every run.
TEST(OwnEpsilon, WidensEveryTripByItsOwnScatter) {
    const untra::Tracks tracks = {straight(40, 0, 0, 1), straight(40, 60000, 400, 2)};
    const double s = untra::own_scatter(tracks[1]);
    ASSERT_GT(s, 200);
    ASSERT_EQ(untra::own_scatter(tracks[0]), 0);
    untra::Options o;
    o.algorithm = untra::Algorithm::RivOvEDED;
    o.distance = untra::TrajectoryDistance::DTW;
    o.region_distance = untra::RegionDistance::ExtentGap;
    o.min_support = 0.5;
    o.tau = 8;
    o.clusters = 2;
    o.side = 250.0;
    o.seed = 1;
    o.threads = 1;
    const untra::Result none = untra::run(tracks, o);
    o.epsilon = s;
    const untra::Result global = untra::run(tracks, o);
    o.epsilon = 0;
    o.epsilon_own = 1;
    const untra::Result own = untra::run(tracks, o);
    const untra::Preparation& p = own.preparation;
    ASSERT_EQ(own.cell_counts.size(), none.cell_counts.size());
    ASSERT_EQ(own.cell_counts.size(), global.cell_counts.size());
    const int rows = p.last_row - p.first_row + 1;
    // The row of y 30000, between the trips.
    const int middle = static_cast<int>(std::floor((30000 - p.min_y) / p.side));
    long widened = 0;
    for (size_t i = 0; i < own.cell_counts.size(); ++i) {
        const int row = p.first_row + static_cast<int>(i % static_cast<size_t>(rows));
        const bool noisy = row > middle;
        EXPECT_EQ(own.cell_counts[i], noisy ? global.cell_counts[i] : none.cell_counts[i]) << "cell " << i;
        if (noisy) widened += global.cell_counts[i] - none.cell_counts[i];
    }
    EXPECT_GT(widened, 0);
}

// The option is read from the command line and refused outside its range.
TEST(OwnEpsilon, CommandLine) {
    struct Case {
        const char* value;
        double expected;
        const char* problem;  // empty: accepted
    } cases[] = {
        {"1.5", 1.5, ""},
        {"0", 0, ""},
        {"-1", -1, "-epsilon_own must be a number of 0 or more; it is -1\n"},
        {"inf", INFINITY, "-epsilon_own must be a finite number; it is inf\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const char* argv[] = {"untra", "in.txt", "0.05", "16", "-epsilon_own", c.value, nullptr};
        const untra::CommandLine cl = untra::parse_command_line(6, argv);
        ASSERT_EQ(cl.action, untra::CommandLine::Action::Run);
        EXPECT_EQ(cl.options.epsilon_own, c.expected);
        EXPECT_TRUE(cl.warnings.empty());
        const auto problems = untra::validate(cl.options);
        if (*c.problem) {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0].message, c.problem);
        } else {
            EXPECT_TRUE(problems.empty());
        }
    }
}

// -growth_scatter: one cluster of six trips along y 0 to 750 and six that zigzag 3 km either side of
// y 20 km, every second sample off to the other side. The zigzag trips share their samples, so they
// are the denser and without the option the centroid grows from them. The median scatter is half
// theirs: with it as the limit the centroid grows from the straight trips alone, whose own scatter
// is 0; with a limit of 20 cells, from all of them again.
TEST(GrowthScatter, CentroidGrowsFromTheCertainMembers) {
    untra::Tracks tracks;
    for (int i = 0; i < 6; ++i) tracks.push_back(straight(30, 150.0 * i, 0, 1));
    for (int i = 0; i < 6; ++i) {
        untra::Track t = straight(30, 20000, 0, 1);
        for (size_t k = 0; k < t.samples.size(); ++k) t.samples[k].y += k % 2 ? 3000.0 : -3000.0;
        tracks.push_back(t);
    }
    ASSERT_GT(untra::own_scatter(tracks[6]), 2000);
    untra::Options o;
    o.algorithm = untra::Algorithm::RivOvEDED;
    o.distance = untra::TrajectoryDistance::DTW;
    o.region_distance = untra::RegionDistance::ExtentGap;
    o.min_support = 0.3;
    o.tau = 8;
    o.clusters = 1;
    o.side = 500.0;
    o.delta_sigma = 0.5;
    o.seed = 1;
    o.threads = 1;
    // The highest row of the centroid's cells, in metres above the lowest sample.
    auto highest = [](const untra::Result& r) {
        int top = -1;
        for (const auto& s : r.centroids.at(0).slices)
            for (const auto& c : s.cells) top = std::max(top, c.row - r.preparation.first_row);
        return top * r.preparation.side;
    };
    for (double factor : {0.0, 0.5, 20.0}) {
        SCOPED_TRACE(factor);
        o.growth_scatter = factor;
        const untra::Result r = untra::run(tracks, o);
        ASSERT_FALSE(r.centroids.at(0).slices.empty());
        if (factor == 0.5)
            EXPECT_LE(highest(r), 1500);
        else
            EXPECT_GT(highest(r), 10000);
    }
}
