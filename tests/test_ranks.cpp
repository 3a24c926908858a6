// A run spread over processes gives, on every process, the result of the same run in one process.
// The processes are threads here, exchanging through memory, so that the spread code runs in every
// build, with the sanitizers too; the program under mpirun is compared byte for byte in
// tests/mpi/compare.sh.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <thread>

#include "db.h"
#include "run/spread_run.h"
#include "spread/exchange.h"
#include "test_util.h"
#include "utilities/ranks.h"

using namespace testutil;

namespace {

// What the threads of one spread run share: a slot per process, a barrier, and mailboxes.
class Hub {
public:
    // The barrier counts up to k_, so exactly k threads have to take part in every round; with
    // fewer, those that arrive sleep forever.
    explicit Hub(int k) : k_(k), slots_(static_cast<size_t>(k)), lists_(static_cast<size_t>(k)) {}
    // A barrier that can be used again and again. Each caller notes the current generation and
    // sleeps until it changes. With k_ = 3, the first two arrivals wait on generation 0, and the
    // third sets waiting_ back to 0, moves generation_ to 1 and wakes them.
    void barrier() {
        std::unique_lock<std::mutex> lock(m_);
        const long generation = generation_;
        if (++waiting_ == k_) {
            // The count is reset under the lock before anyone wakes, so a thread that runs
            // straight into the next barrier is counted from zero there.
            waiting_ = 0;
            ++generation_;
            cv_.notify_all();
        } else {
            // The wait tests the generation, not waiting_: a fast thread may already have entered
            // the next round and raised the count again. The test also absorbs spurious wake-ups
            // and those caused by post(), which notifies the same condition variable.
            cv_.wait(lock, [&] { return generation_ != generation; });
        }
    }
    // Queues the message and returns without waiting for the receiver. Messages of one (from, to)
    // pair are taken in the order they were posted.
    void post(int from, int to, std::string bytes) {
        std::lock_guard<std::mutex> lock(m_);
        mail_[{from, to}].push_back(std::move(bytes));
        // Barrier waiters and receivers of every mailbox share cv_, so all are woken; waking a
        // single one could pick a thread whose condition is still false and leave the receiver
        // asleep.
        cv_.notify_all();
    }
    // Blocks until a message from that sender is there, so it may be called before the matching
    // post().
    std::string take(int from, int to) {
        std::unique_lock<std::mutex> lock(m_);
        // The reference stays good while wait() releases the lock: other threads may insert
        // mailboxes, but std::map does not move its elements and no mailbox is ever erased.
        auto& box = mail_[{from, to}];
        cv_.wait(lock, [&] { return !box.empty(); });
        std::string b = std::move(box.front());
        box.pop_front();
        return b;
    }
    int k_;
    // The slots and lists are read and written without m_. What orders the accesses is the
    // barrier: a process writes only the entry of its own rank before a barrier, and the others
    // read it after that.
    std::vector<std::string> slots_;
    std::vector<std::vector<std::string>> lists_;

private:
    std::mutex m_;
    std::condition_variable cv_;
    int waiting_ = 0;
    // Number of completed barrier rounds; it only grows.
    long generation_ = 0;
    std::map<std::pair<int, int>, std::deque<std::string>> mail_;
};

// Carries out the exchanges of one process through the shared Hub. The collective calls
// (broadcast, all_gather, all_to_all, sum) each pass two barriers, so all the threads have to make
// the same collective calls in the same order. send and receive use mailboxes and concern only the
// two processes named.
class ThreadRanks : public untra::Ranks {
public:
    ThreadRanks(Hub& hub, int rank) : hub_(hub), rank_(rank) {}
    int rank() const override { return rank_; }
    int size() const override { return hub_.k_; }
    // The root publishes its bytes, the first barrier makes them visible, and the others copy
    // them.
    void broadcast(std::string& bytes, int root) override {
        if (rank_ == root) hub_.slots_[static_cast<size_t>(root)] = bytes;
        hub_.barrier();
        if (rank_ != root) bytes = hub_.slots_[static_cast<size_t>(root)];
        // Keeps the root from going on to its next exchange and overwriting the slot while another
        // process is still copying it.
        hub_.barrier();
    }
    // Every process gets the same list, indexed by rank, its own entry included.
    std::vector<std::string> all_gather(const std::string& mine) override {
        hub_.slots_[static_cast<size_t>(rank_)] = mine;
        hub_.barrier();
        std::vector<std::string> all = hub_.slots_;
        // Nobody may leave before all have copied the slots, since the next exchange writes them
        // again.
        hub_.barrier();
        return all;
    }
    // out[j] is meant for process j, so out needs an entry for every process. The result is
    // ordered by sender: of three processes, process 1 collects lists_[0][1], lists_[1][1] and
    // lists_[2][1].
    std::vector<std::string> all_to_all(const std::vector<std::string>& out) override {
        hub_.lists_[static_cast<size_t>(rank_)] = out;
        hub_.barrier();
        std::vector<std::string> in;
        for (const auto& from : hub_.lists_) in.push_back(from[static_cast<size_t>(rank_)]);
        hub_.barrier();
        return in;
    }
    // Adds the counts element by element by gathering the raw bytes of every vector. All the
    // processes must pass the same length, because index i is read from each buffer: {1, 2} and
    // {3, 4} become {4, 6} on both. A process with an empty vector still takes part in the gather.
    void sum(std::vector<int32_t>& counts) override {
        const std::vector<std::string> all =
            all_gather(std::string(reinterpret_cast<const char*>(counts.data()), counts.size() * sizeof(int32_t)));
        for (size_t i = 0; i < counts.size(); ++i) {
            int32_t s = 0;
            for (const std::string& b : all) s += reinterpret_cast<const int32_t*>(b.data())[i];
            counts[i] = s;
        }
    }
    // Returns at once, so two processes can send to each other first and receive afterwards
    // without a deadlock.
    void send(const std::string& bytes, int to) override { hub_.post(rank_, to, bytes); }
    std::string receive(int from) override { return hub_.take(from, rank_); }

private:
    Hub& hub_;
    int rank_;
};

// How one process's run ended. An empty error means success; after a failure the result stays as
// default-constructed.
struct Outcome {
    untra::Result result;
    std::string error;  // the message of a failed run
    untra::Status status = untra::Status::Ok;
};

// The reference every spread run is held against. Only untra::Error becomes an outcome; any other
// exception goes on to the test framework.
Outcome run_serial(const untra::Tracks& tracks, const untra::Options& o) {
    Outcome out;
    try {
        out.result = untra::run(tracks, o);
    } catch (const untra::Error& e) {
        out.error = e.what();
        out.status = e.status();
    }
    return out;
}

// The run spread over k threads, each with its block of the tracks: the outcome of every one.
std::vector<Outcome> run_spread(const untra::Tracks& tracks, const untra::Options& o, int k) {
    Hub hub(k);
    // Sized before the threads start, so that the references to its elements stay valid and each
    // thread writes only its own element without a lock.
    std::vector<Outcome> out(static_cast<size_t>(k));
    std::vector<std::thread> threads;
    const size_t N = tracks.size();
    // The rank is captured by value, since the loop variable changes while the threads run;
    // everything else is captured by reference and outlives them thanks to the joins below.
    for (int r = 0; r < k; ++r)
        threads.emplace_back([&, r] {
            ThreadRanks ranks(hub, r);
            // The end of a block is computed as the start of the next one, so neighbouring blocks
            // meet without a gap or an overlap. With more processes than tracks some blocks are
            // empty.
            const size_t a = untra::block_start(N, k, r), b = untra::block_start(N, k, r + 1);
            const untra::Tracks block(tracks.begin() + static_cast<long>(a), tracks.begin() + static_cast<long>(b));
            // Tells the run how to reach the other processes, the index of its first track in the
            // whole list, and the total number of tracks.
            const untra::Placement place{&ranks, a, N};
            Outcome& mine = out[static_cast<size_t>(r)];
            // An exception leaving a thread function would end the whole program through
            // std::terminate, so the error is kept as this process's outcome.
            try {
                std::unique_ptr<untra::Run> run = untra::RunAccess::placed(block, o, place);
                run->compute();
                mine.result = run->take_result();
            } catch (const untra::Error& e) {
                mine.error = e.what();
                mine.status = e.status();
            }
        });
    for (auto& t : threads) t.join();
    return out;
}

// Stricter than ==: 0.0 and -0.0 differ here, while a NaN equals a NaN with the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!same_bits(a[i], b[i])) return false;
    return true;
}

// Cells are compared by column and row in list order, so the same cells in another order count as
// a difference.
bool same_trajectory(const untra::UncertainTrajectory& x, const untra::UncertainTrajectory& y) {
    if (x.id != y.id || x.slices.size() != y.slices.size()) return false;
    for (size_t k = 0; k < x.slices.size(); ++k) {
        const auto &p = x.slices[k], &q = y.slices[k];
        if (p.cells.size() != q.cells.size() || !same_bits(p.time, q.time) || !same_bits(p.mem, q.mem) ||
            !same_bits(p.non_mem, q.non_mem) || !same_bits(p.hes, q.hes))
            return false;
        for (size_t c = 0; c < p.cells.size(); ++c)
            if (p.cells[c].col != q.cells[c].col || p.cells[c].row != q.cells[c].row) return false;
    }
    return true;
}

// Compares every listed field without a tolerance, the doubles by their bits, and goes on after a
// mismatch so that one failure shows all the fields that differ.
void expect_same(const untra::Result& a, const untra::Result& b) {
    const untra::Preparation &p = a.preparation, &q = b.preparation;
    EXPECT_EQ(p.trajectories, q.trajectories);
    EXPECT_TRUE(same_values({p.min_x, p.min_y, p.min_t, p.max_x, p.max_y, p.max_t, p.side, p.max_cell_distance},
                            {q.min_x, q.min_y, q.min_t, q.max_x, q.max_y, q.max_t, q.side, q.max_cell_distance}));
    EXPECT_EQ(p.density_threshold, q.density_threshold);
    EXPECT_EQ(p.fixed_notation, q.fixed_notation);
    EXPECT_EQ(a.cell_counts, b.cell_counts);
    EXPECT_EQ(a.assignment, b.assignment);
    EXPECT_TRUE(same_values(a.memberships, b.memberships));
    EXPECT_EQ(a.init, b.init);
    EXPECT_EQ(a.initial_centroids, b.initial_centroids);
    EXPECT_EQ(a.iterations, b.iterations);
    EXPECT_TRUE(same_values(a.changes, b.changes));
    EXPECT_TRUE(same_bits(a.objective, b.objective));
    EXPECT_EQ(a.start_inits, b.start_inits);
    EXPECT_TRUE(same_values(a.start_objectives, b.start_objectives));
    EXPECT_EQ(a.kept_start, b.kept_start);
    EXPECT_EQ(a.warnings, b.warnings);
    // Has to be an ASSERT, as the loop below indexes both lists by the size of the first. It
    // leaves only this function; the calling test goes on.
    ASSERT_EQ(a.centroids.size(), b.centroids.size());
    for (size_t j = 0; j < a.centroids.size(); ++j) EXPECT_TRUE(same_trajectory(a.centroids[j], b.centroids[j])) << j;
    EXPECT_TRUE(same_trajectory(a.centra, b.centra));
    EXPECT_TRUE(same_trajectory(a.tx_centra, b.tx_centra));
}

// Builds an argv as main would get it, so the tests go through the real command line parser. The
// program and input names are put in front of the given arguments.
untra::Options options(std::vector<const char*> args) {
    args.insert(args.begin(), {"untra", "in.txt"});
    // Taken before the closing null pointer is added, which argc does not count: {"0.05", "10"}
    // gives 4.
    const int argc = static_cast<int>(args.size());
    args.push_back(nullptr);
    untra::Options o = untra::parse_command_line(argc, const_cast<char**>(args.data())).options;
    // Set after parsing, so each process computes with two threads whatever the parser chose.
    o.threads = 2;
    return o;
}

std::string medium_data() { return std::string(UNTRA_SOURCE_DIR) + "/tests/data/hurricanes_medium_tn.txt"; }

struct Case {
    const char* name;
    bool medium;  // the 500 storms, else the bundled 40
    std::vector<const char*> args;
};

// The cases run -alg 1 to 4 and -gfunc 1 to 3, on both data sets, with and without -init spread.
// The -alg 3 and 4 cases give neither a cluster count nor a seed.
const std::vector<Case>& cases() {
    static const std::vector<Case> c{
        {"trfcm", false, {"0.05", "10", "-epsilon", "50000", "-side", "-20", "-cl", "3", "-alg", "1", "-gfunc", "2", "-seed", "3"}},
        {"rivov", false, {"0.05", "10", "-epsilon", "50000", "-side", "-20", "-cl", "3", "-alg", "2", "-gfunc", "3", "-seed", "11"}},
        {"centra", false, {"0.05", "10", "-epsilon", "50000", "-side", "-20", "-alg", "3", "-dfunc", "1"}},
        {"txcentra", true, {"0.05", "20", "-diff", "0.2", "-epsilon", "20000", "-side", "-100", "-alg", "4"}},
        {"trfcm-euclid", true, {"0.05", "20", "-side", "-100", "-cl", "5", "-alg", "1", "-gfunc", "1", "-seed", "2",
                                "-no_interpolate"}},
        {"rivov-spread", true, {"0.05", "16", "-delta_sigma", "0.5", "-side", "-100", "-cl", "6", "-alg", "2", "-gfunc",
                                "3", "-dfunc", "1", "-seed", "5", "-init", "spread", "-restarts", "3"}},
        {"rivov-reseed", true, {"0.05", "12", "-diff", "0.3", "-epsilon", "50000", "-side", "-100", "-cl", "40", "-alg",
                                "2", "-gfunc", "3", "-dfunc", "1", "-seed", "9", "-init", "spread"}},
    };
    return c;
}

TEST(SpreadRun, EveryProcessEndsWithTheResultOfOneProcess) {
    const untra::Tracks small = untra::read_tracks(example_data());
    const untra::Tracks medium = untra::read_tracks(medium_data());
    for (const Case& c : cases()) {
        const untra::Tracks& tracks = c.medium ? medium : small;
        const untra::Options o = options(c.args);
        const Outcome one = run_serial(tracks, o);
        // Checked before any comparison: two failed runs would both hold default results and pass
        // as equal.
        ASSERT_EQ(one.error, "") << c.name;
        // Neither 3 nor 7 divides 40 or 500, so these counts also give blocks of unequal size.
        for (int k : {2, 3, 7}) {
            SCOPED_TRACE(std::string(c.name) + " on " + std::to_string(k) + " processes");
            const std::vector<Outcome> many = run_spread(tracks, o, k);
            for (const Outcome& m : many) {
                ASSERT_EQ(m.error, "");
                expect_same(m.result, one.result);
            }
        }
    }
}

TEST(SpreadRun, MoreProcessesThanTrajectories) {
    untra::Tracks tracks = untra::read_tracks(example_data());
    // Three tracks over five processes leave at least two blocks empty, and those processes still
    // have to join every exchange.
    tracks.resize(3);
    const untra::Options o = options({"0.05", "8", "-epsilon", "50000", "-side", "-20", "-cl", "2", "-alg", "2",
                                      "-gfunc", "3", "-dfunc", "1", "-seed", "4"});
    const Outcome one = run_serial(tracks, o);
    ASSERT_EQ(one.error, "");
    for (const Outcome& m : run_spread(tracks, o, 5)) {
        ASSERT_EQ(m.error, "");
        expect_same(m.result, one.result);
    }
}

// A failure that one process finds stops every process with the message of one process.
TEST(SpreadRun, AFailureStopsEveryProcessAlike) {
    untra::Tracks tracks = untra::read_tracks(example_data());
    untra::Tracks bad = tracks;
    // Only one of the four blocks contains track 37, so the other three processes can learn of the
    // bad value only through the exchange.
    bad[37].samples[2].x = std::numeric_limits<double>::quiet_NaN();
    const untra::Options o = options({"0.05", "10", "-side", "-20", "-cl", "3", "-alg", "2", "-gfunc", "3", "-seed", "1"});
    untra::Options many_clusters = o;
    // One more cluster than the 40 bundled tracks.
    many_clusters.clusters = 41;
    untra::Options tiny_budget = o;
    tiny_budget.max_memory = 1000.0;
    // The tracks are held by reference, to avoid copying them, while the options are a copy of
    // each case's own.
    struct Failing {
        const char* name;
        const untra::Tracks& tracks;
        untra::Options o;
        bool same_text;  // the memory figures are each process's own
    };
    for (const Failing& f : {Failing{"nan", bad, o, true}, Failing{"clusters", tracks, many_clusters, true},
                             Failing{"budget", tracks, tiny_budget, false}}) {
        SCOPED_TRACE(f.name);
        const Outcome one = run_serial(f.tracks, f.o);
        // Without this, a case that no longer fails would pass below, with empty messages equal
        // everywhere.
        ASSERT_NE(one.error, "");
        const std::vector<Outcome> many = run_spread(f.tracks, f.o, 4);
        for (const Outcome& m : many) {
            EXPECT_EQ(m.status, one.status);
            // The processes must agree with each other even in the budget case, where the text may
            // differ from that of the serial run.
            EXPECT_EQ(m.error, many.front().error);
            if (f.same_text) {
                EXPECT_EQ(m.error, one.error);
            }
        }
    }
}

// The expected starts are n * r / k rounded down: 10 * 1 / 4 gives 2, 10 * 2 / 4 gives 5, and 3 *
// 1 / 5 gives 0, an empty first block.
TEST(SpreadRun, BlocksSplitInOrder) {
    EXPECT_EQ(untra::block_start(10, 4, 0), 0u);
    EXPECT_EQ(untra::block_start(10, 4, 1), 2u);
    EXPECT_EQ(untra::block_start(10, 4, 2), 5u);
    EXPECT_EQ(untra::block_start(10, 4, 4), 10u);
    EXPECT_EQ(untra::block_start(3, 5, 1), 0u);
    EXPECT_EQ(untra::block_start(3, 5, 5), 3u);
    // no overflow for lists of every size
    const size_t big = std::numeric_limits<size_t>::max() - 1;
    // Here n * r would wrap around in size_t, yet the end of the last block must still be exactly
    // n.
    EXPECT_EQ(untra::block_start(big, 3, 3), big);
}

// The extent of the blocks taken in order is the loader's: the first of equal extreme values is
// kept (0 before -0).
TEST(SpreadRun, ExtentKeepsTheFirstOfEqualValues) {
    Hub hub(2);
    std::vector<untra::db> d(2);
    // The two min_x values, 0.0 here and -0.0 below, compare equal, so only the order of the
    // blocks decides which one is kept.
    d[0].min_x = 0.0, d[0].max_x = 1.0, d[0].min_y = 5, d[0].max_y = 6, d[0].min_t = 0, d[0].max_t = 1;
    d[1].min_x = -0.0, d[1].max_x = 3.0, d[1].min_y = 4, d[1].max_y = 6, d[1].min_t = 0, d[1].max_t = 2;
    std::vector<std::thread> threads;
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&, r] {
            ThreadRanks ranks(hub, r);
            // Each process passes its own extent and finds the combined one in it afterwards,
            // which is why both elements are checked after the joins.
            untra::combine_extent(untra::Placement{&ranks, 0, 2}, d[static_cast<size_t>(r)]);
        });
    for (auto& t : threads) t.join();
    for (const untra::db& x : d) {
        // The sign bit is tested because EXPECT_EQ would take -0.0 for 0.0.
        EXPECT_FALSE(std::signbit(x.min_x));
        EXPECT_EQ(x.max_x, 3.0);
        EXPECT_EQ(x.min_y, 4.0);
        EXPECT_EQ(x.max_t, 2.0);
    }
}

// A stop asked of some of the processes stops all of them together, each with Status::Cancelled
// (none waits for one that has stopped), and the processes that were not asked take the reason of
// the lowest asked one; an asked one keeps its own.
TEST(SpreadRun, AStopAskedOfOneProcessStopsThemAll) {
    const untra::Tracks tracks = untra::read_tracks(example_data());
    const untra::Options o = options({"0.05", "10", "-epsilon", "50000", "-side", "-20", "-cl", "3", "-alg", "2",
                                      "-gfunc", "3", "-seed", "11", "-restarts", "50"});
    struct StopCase {
        const char* name;
        std::vector<int> asked;  // the processes asked from the start, with their reasons below
        std::vector<int> reasons;
        bool during;             // besides, process 2 asked during the clustering, with reason 15
        int want;                // the reason the processes that were not asked end with
    };
    const int K = 3;
    for (const StopCase& c : {StopCase{"one", {1}, {15}, false, 15}, StopCase{"two", {2, 1}, {15, 2}, false, 2},
                              StopCase{"during", {}, {}, true, 15}}) {
        SCOPED_TRACE(c.name);
        Hub hub(K);
        // Atomic because a flag and its reason can be written by another process's thread while
        // the run reads them.
        std::vector<std::atomic<bool>> flags(K);
        std::vector<std::atomic<int>> reasons(K);
        // Given values explicitly, as a default-constructed std::atomic is uninitialized before
        // C++20.
        for (int r = 0; r < K; ++r) flags[static_cast<size_t>(r)] = false, reasons[static_cast<size_t>(r)] = 0;
        for (size_t i = 0; i < c.asked.size(); ++i) {
            // The reason is stored before the flag, so whoever sees the flag raised also finds the
            // reason.
            reasons[static_cast<size_t>(c.asked[i])] = c.reasons[i];
            flags[static_cast<size_t>(c.asked[i])] = true;
        }
        // A run that ends without throwing leaves Ok here and fails the check for Cancelled.
        std::vector<untra::Status> status(K, untra::Status::Ok);
        std::vector<std::thread> threads;
        const size_t N = tracks.size();
        for (int r = 0; r < K; ++r)
            threads.emplace_back([&, r] {
                ThreadRanks ranks(hub, r);
                const size_t a = untra::block_start(N, K, r), b = untra::block_start(N, K, r + 1);
                const untra::Tracks block(tracks.begin() + static_cast<long>(a), tracks.begin() + static_cast<long>(b));
                untra::Placement place{&ranks, a, N};
                // The run reads the reason of an asked process here and writes the agreed one for
                // a process that was not asked, whose entry starts at 0.
                place.stop_reason = &reasons[static_cast<size_t>(r)];
                // A copy for each thread, since the cancel flag and the progress callback differ
                // between processes.
                untra::Options mine = o;
                mine.cancel = &flags[static_cast<size_t>(r)];
                // Process 0 raises the flag of process 2 from its own progress callback, so the
                // stop arrives in the middle of the work. If a later restart reaches iteration 2
                // again, the same values are stored once more.
                if (r == 0 && c.during)
                    mine.progress = [&](const untra::Progress& p) {
                        if (p.kind == untra::Progress::Kind::Iteration && p.iteration == 2) {
                            reasons[2] = 15;
                            flags[2] = true;
                        }
                    };
                try {
                    untra::RunAccess::placed(block, mine, place)->compute();
                } catch (const untra::Error& e) {
                    status[static_cast<size_t>(r)] = e.status();
                }
            });
        for (auto& t : threads) t.join();
        for (int r = 0; r < K; ++r) {
            EXPECT_EQ(status[static_cast<size_t>(r)], untra::Status::Cancelled) << "process " << r;
            // In case "two", process 2 is asked with 15 and process 1 with 2. Process 0 therefore
            // ends with 2, the reason of the lowest asked rank, while 1 and 2 keep 2 and 15.
            int want = c.during && r == 2 ? 15 : c.want;
            for (size_t i = 0; i < c.asked.size(); ++i)
                if (c.asked[i] == r) want = c.reasons[i];
            EXPECT_EQ(reasons[static_cast<size_t>(r)].load(), want) << "process " << r;
        }
    }
}

}  // namespace
