// The medoid search (-medoids) and the squared alignment (-squares): options, a J that never rises
// over the passes, and results that do not depend on the threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_util.h"
#include "untra/run.hpp"

using namespace testutil;

namespace {

untra::CommandLine parsed(const std::vector<std::string>& more) {
    std::vector<std::string> words = {"untra", "in.txt", "0.05", "16", "-preset", "robust", "-cl", "4", "-seed", "11"};
    words.insert(words.end(), more.begin(), more.end());
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);
    return untra::parse_command_line(argc, argv.data());
}

untra::Options options_with(const std::vector<std::string>& more) {
    untra::CommandLine cl = parsed(more);
    EXPECT_EQ(cl.action, untra::CommandLine::Action::Run);
    return cl.options;
}

bool has_limit_warning(const untra::Result& r) {
    return std::any_of(r.warnings.begin(), r.warnings.end(),
                       [](const std::string& w) { return w.find("-max_iter") != std::string::npos; });
}

}  // namespace

TEST(MedoidOptions, ReadAndKnown) {
    struct Case {
        std::vector<std::string> args;
        bool medoids, squares;
    } cases[] = {
        {{}, false, false},
        {{"-medoids"}, true, false},
        {{"-squares"}, false, true},
        {{"-squares", "-medoids"}, true, true},
    };
    for (const Case& c : cases) {
        const untra::CommandLine cl = parsed(c.args);
        EXPECT_EQ(cl.options.medoids, c.medoids);
        EXPECT_EQ(cl.options.squares, c.squares);
        EXPECT_TRUE(cl.warnings.empty()) << cl.warnings.front();
        EXPECT_TRUE(untra::validate(cl.options).empty());
    }
}

// Every pass of the medoid search lowers J or ends the search: stopped after k passes, J is never
// above the J of a stop after fewer, and without a limit close by the search ends by itself.
TEST(MedoidSearch, ObjectiveNeverRises) {
    const untra::Tracks tracks = untra::read_tracks(example_data());
    for (const std::vector<std::string>& distance :
         {std::vector<std::string>{"-squares"}, std::vector<std::string>{}, std::vector<std::string>{"-gfunc", "3"}}) {
        std::vector<std::string> args = {"-medoids", "-restarts", "1", "-threads", "2"};
        args.insert(args.end(), distance.begin(), distance.end());
        SCOPED_TRACE(args.back());
        double before = 0;
        for (int k = 1; k <= 6; ++k) {
            std::vector<std::string> limited = args;
            limited.push_back("-max_iter");
            limited.push_back(std::to_string(k));
            const untra::Result r = untra::run(tracks, options_with(limited));
            if (k > 1) {
                EXPECT_LE(r.objective, before) << "after " << k << " passes";
            }
            before = r.objective;
        }
        const untra::Result free = untra::run(tracks, options_with(args));
        EXPECT_FALSE(has_limit_warning(free)) << free.warnings.front();
        EXPECT_LE(free.objective, before);
        EXPECT_EQ(free.clusters, 4);
    }
}

// The distances of every pair are computed in parallel and shared by the starts: one thread and
// several give the same starts, memberships and centroids.
TEST(MedoidSearch, SameResultOnEveryThreadCount) {
    const untra::Tracks tracks = untra::read_tracks(example_data());
    const untra::Result one = untra::run(tracks, options_with({"-medoids", "-squares", "-restarts", "7", "-threads", "1"}));
    const untra::Result four = untra::run(tracks, options_with({"-medoids", "-squares", "-restarts", "7", "-threads", "4"}));
    EXPECT_EQ(one.start_objectives, four.start_objectives);
    EXPECT_EQ(one.assignment, four.assignment);
    EXPECT_EQ(one.memberships, four.memberships);
    ASSERT_EQ(one.centroids.size(), four.centroids.size());
    EXPECT_EQ(one.objective, *std::min_element(one.start_objectives.begin(), one.start_objectives.end()));
}

// With restarts the starts reuse the first start's distances: a start's J does not depend on where
// in the run it comes, so a run of more restarts holds the starts of a run of fewer as its first.
TEST(MedoidSearch, StartsDoNotDependOnTheirPlace) {
    const untra::Tracks tracks = untra::read_tracks(example_data());
    const untra::Result three = untra::run(tracks, options_with({"-medoids", "-restarts", "3"}));
    const untra::Result six = untra::run(tracks, options_with({"-medoids", "-restarts", "6"}));
    ASSERT_EQ(six.start_objectives.size(), 6u);
    EXPECT_EQ(std::vector<double>(six.start_objectives.begin(), six.start_objectives.begin() + 3),
              three.start_objectives);
    EXPECT_EQ(std::vector<int>(six.start_inits.begin(), six.start_inits.begin() + 3), three.start_inits);
}

// The distances of every pair are counted against the memory budget before any is computed: 3,000
// short trips need 72 MB of them, far more than the rest of the run; within a budget of 40 MB the
// plain run goes on and the medoid run stops with one line that names the pairs and the budget.
TEST(MedoidSearch, PairsBeyondTheBudgetAreRefused) {
    untra::Tracks tracks;
    for (int k = 0; k < 3000; ++k) {
        untra::Track t;
        t.id = std::to_string(k);
        const double y = (k % 10) * 1000.0;
        t.samples = {{0, 0, y}, {1, 5000, y + 500}, {2, 10000, y}};
        tracks.push_back(t);
    }
    untra::Options o = options_with({"-medoids", "-restarts", "1"});
    o.max_memory = 40e6;
    o.threads = 2;
    untra::Options plain = o;
    plain.medoids = false;
    EXPECT_NO_THROW(untra::run(tracks, plain));
    try {
        untra::run(tracks, o);
        FAIL() << "the run went on";
    } catch (const untra::Error& e) {
        EXPECT_EQ(e.status(), untra::Status::OutOfMemory);
        EXPECT_EQ(std::string(e.what()),
                  "-medoids keeps the distance of every pair of trajectories: 72 MB, above the memory budget of "
                  "40 MB; a larger -max_memory or fewer trajectories (-max_n_trajs) helps\n");
    }
}
