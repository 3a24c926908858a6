// The C API (untra/untra_c.h): every status a call returns, with its message; the run of the bundled
// example against the program's assignment file and the C++ API's results; the other algorithms'
// readers; runs at once on shared handles; the buffer rule; and a host compiled as C90.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "alloc_hook.h"
#include "test_util.h"
#include "untra/run.hpp"
#include "untra/untra_c.h"

using namespace testutil;

// The C linkage has to match the definition, which is compiled as C: without it the C++ compiler
// would mangle the name and the link would fail. The linker does not compare parameter lists for a
// C function, so a change of the signature must be made on both sides by hand.
extern "C" untra_status capi_host_two_routes(int* assignment, size_t capacity, size_t* count);

namespace {

// Owns one tracks handle for the length of a scope: created in the constructor, destroyed in the
// destructor. Copying is deleted because two owners would destroy the same handle twice.
struct Tracks {
    untra_tracks* p = nullptr;
    // EXPECT and not ASSERT: a fatal GoogleTest assertion returns from the function, which a
    // constructor does not allow. A failed creation is reported here and the test goes on.
    Tracks() { EXPECT_EQ(untra_tracks_create(&p), UNTRA_OK); }
    ~Tracks() { untra_tracks_destroy(p); }
    Tracks(const Tracks&) = delete;
    Tracks& operator=(const Tracks&) = delete;
    // The implicit conversion lets a wrapper be passed straight to the API calls, also to those
    // that take a pointer to const.
    operator untra_tracks*() const { return p; }
    // Returns a std::string, so the text is copied at once and stays as it was when a later call
    // on the handle changes the message or the handle is destroyed.
    std::string error() const { return untra_tracks_error(p); }
};

// Owns one options handle under the same rules as Tracks. A fresh one holds the defaults, among
// them tau 0, which a run refuses, so a test has to set tau before it expects a good run.
struct Options {
    untra_options* p = nullptr;
    Options() { EXPECT_EQ(untra_options_create(&p), UNTRA_OK); }
    ~Options() { untra_options_destroy(p); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    operator untra_options*() const { return p; }
    std::string error() const { return untra_options_error(p); }
};

// Owns the result handle that untra_run makes. Unlike the two wrappers above it starts as null,
// because the handle comes into being in the run and not in a create call.
struct Result {
    untra_result* p = nullptr;
    Result() = default;
    ~Result() { untra_result_destroy(p); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    operator untra_result*() const { return p; }
    // Hands untra_run the place to store its handle. The run overwrites the pointer without
    // releasing what was there, so each Result takes part in one run only; a second run into the
    // same object would lose the first handle.
    untra_result** out() { return &p; }
    std::string error() const { return untra_result_error(p); }
};

// Two straight tracks 6 apart, three samples each: x 0..8, y 0 and 6, t 0..10.
void add_two(untra_tracks* t) {
    // Both tracks share the times and the x values and differ in y alone. At side 2 the distance
    // of 6 is three cells, and the two are expected in clusters of their own, "a" as trajectory 0
    // and "b" as trajectory 1.
    const double time[] = {0, 5, 10}, x[] = {0, 4, 8}, y0[] = {0, 0, 0}, y6[] = {6, 6, 6};
    // A failed ASSERT leaves this helper only. The calling test goes on, with fewer trajectories
    // than it expects.
    ASSERT_EQ(untra_tracks_add(t, "a", time, x, y0, 3), UNTRA_OK);
    ASSERT_EQ(untra_tracks_add(t, "b", time, x, y6, 3), UNTRA_OK);
}

// RivOv-E-DED on the two tracks: side 2, 4 slices, 2 clusters (the export test's run).
void two_track_options(untra_options* o) {
    // The out-of-range cases below depend on these numbers: 4 slices make 3 the last slice index,
    // and 2 clusters make 1 the last cluster index. A change of tau or of the clusters here must
    // be carried over to those cases and to the expected assignment {0, 1}.
    ASSERT_EQ(untra_options_set_algorithm(o, UNTRA_RIVOV_E_DED), UNTRA_OK);
    ASSERT_EQ(untra_options_set_min_support(o, 0.5), UNTRA_OK);
    ASSERT_EQ(untra_options_set_tau(o, 4), UNTRA_OK);
    ASSERT_EQ(untra_options_set_delta_sigma(o, 0.5), UNTRA_OK);
    ASSERT_EQ(untra_options_set_side(o, 2), UNTRA_OK);
    ASSERT_EQ(untra_options_set_clusters(o, 2), UNTRA_OK);
    ASSERT_EQ(untra_options_set_distance(o, UNTRA_DISTANCE_ERP), UNTRA_OK);
    ASSERT_EQ(untra_options_set_seed(o, 1), UNTRA_OK);
}

// The README's example run: 0.05 20 -diff 0 -epsilon 50000 -delta_sigma 0.5 -side -100 -cl 4 -alg 2
// -gfunc 3 -dfunc 2 -seed 11.
void readme_options(untra_options* o) {
    // These values have to agree with readme_cpp_options and with the command line in the bundled
    // example's test. The results are compared bit for bit, so a value changed in one place alone
    // makes two different runs meet.
    ASSERT_EQ(untra_options_set_min_support(o, 0.05), UNTRA_OK);
    ASSERT_EQ(untra_options_set_tau(o, 20), UNTRA_OK);
    ASSERT_EQ(untra_options_set_diff(o, 0), UNTRA_OK);
    ASSERT_EQ(untra_options_set_epsilon(o, 50000), UNTRA_OK);
    ASSERT_EQ(untra_options_set_delta_sigma(o, 0.5), UNTRA_OK);
    // A negative side is a divisor of the longer extent: the example is 10071955 wide, and
    // 10071955 / 100 truncated gives cells of 100719.
    ASSERT_EQ(untra_options_set_side(o, -100), UNTRA_OK);
    ASSERT_EQ(untra_options_set_clusters(o, 4), UNTRA_OK);
    ASSERT_EQ(untra_options_set_algorithm(o, UNTRA_RIVOV_E_DED), UNTRA_OK);
    ASSERT_EQ(untra_options_set_distance(o, UNTRA_DISTANCE_ERP), UNTRA_OK);
    ASSERT_EQ(untra_options_set_region_distance(o, UNTRA_REGION_EXTENT_DISSIMILARITY), UNTRA_OK);
    // The same seed on both sides is needed for the comparisons, since the membership values of
    // the two runs must be equal to the last bit.
    ASSERT_EQ(untra_options_set_seed(o, 11), UNTRA_OK);
}

// The C++ counterpart of readme_options, field for field. Tests take a copy, change a few fields
// and make the matching setter calls on the C handle, so the two sides stay parallel.
untra::Options readme_cpp_options() {
    untra::Options o;
    o.min_support = 0.05;
    o.tau = 20;
    o.diff = 0;
    o.epsilon = 50000;
    o.delta_sigma = 0.5;
    o.side = -100;
    o.clusters = 4;
    o.algorithm = untra::Algorithm::RivOvEDED;
    o.distance = untra::TrajectoryDistance::ERP;
    o.region_distance = untra::RegionDistance::ExtentDissimilarity;
    o.seed = 11;
    return o;
}

// Reads a whole array in two calls: a NULL buffer with capacity 0 asks for the length, then a
// buffer of that length is filled. T is deduced from the reader alone, so int and double arrays
// both work and a Result can be passed for the second parameter through its conversion.
template <class T>
std::vector<T> read_array(untra_status (*reader)(const untra_result*, T*, size_t, size_t*), const untra_result* r) {
    size_t n = 0;
    // EXPECT is used because the function returns a value, which a fatal assertion cannot do. If
    // the length query fails, n keeps its 0 and an empty vector comes back.
    EXPECT_EQ(reader(r, nullptr, 0, &n), UNTRA_OK);
    std::vector<T> v(n);
    // For an array of length 0 the capacity is 0 again and the call is simply a second length
    // query. The check after it makes sure that both calls report the same length.
    EXPECT_EQ(reader(r, v.data(), v.size(), &n), UNTRA_OK);
    EXPECT_EQ(n, v.size());
    return v;
}

// Compares the representation and not the value: two NaNs with the same bits are equal here
// although == says otherwise, and 0.0 differs from -0.0. The sizes come first so that memcmp stays
// inside both arrays, and an empty pair skips memcmp, whose pointers must not be null even for a
// length of 0.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}
// The same rule for one number. It is meant for fields that have to be carried over unchanged,
// where a tolerance or == would let a changed sign of zero pass.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The readers of one uncertain trajectory of a result (a centroid, CenTra or TX_CenTra).
struct UncertainReaders {
    // The three members follow the order in which a reader is used: the number of slices, then the
    // description of one slice, then its cells. The cells call fills two buffers, columns and
    // rows, that share one capacity and one count.
    std::function<untra_status(size_t*)> slices;
    std::function<untra_status(size_t, untra_slice*)> slice;
    std::function<untra_status(size_t, int*, int*, size_t, size_t*)> cells;
};

// Binds the result and the centroid index j, so that the comparison below need not know which kind
// of trajectory it reads. The lambdas copy the pointer and not the result, which therefore has to
// outlive them. Whether j is in range is found out only when one of them is called.
UncertainReaders centroid_readers(const untra_result* r, size_t j) {
    return {[=](size_t* n) { return untra_result_centroid_slices(r, j, n); },
            [=](size_t k, untra_slice* s) { return untra_result_centroid_slice(r, j, k, s); },
            [=](size_t k, int* c, int* w, size_t cap, size_t* n) {
                return untra_result_centroid_cells(r, j, k, c, w, cap, n);
            }};
}

// A result has one CenTra and one TX_CenTra, so these API calls take no index; `folded` picks the
// TX_CenTra set. After a run that computes neither, the slice count is 0 and a comparison through
// these readers has nothing to walk over.
UncertainReaders centra_readers(const untra_result* r, bool folded) {
    if (folded)
        return {[=](size_t* n) { return untra_result_tx_centra_slices(r, n); },
                [=](size_t k, untra_slice* s) { return untra_result_tx_centra_slice(r, k, s); },
                [=](size_t k, int* c, int* w, size_t cap, size_t* n) {
                    return untra_result_tx_centra_cells(r, k, c, w, cap, n);
                }};
    return {[=](size_t* n) { return untra_result_centra_slices(r, n); },
            [=](size_t k, untra_slice* s) { return untra_result_centra_slice(r, k, s); },
            [=](size_t k, int* c, int* w, size_t cap, size_t* n) { return untra_result_centra_cells(r, k, c, w, cap, n); }};
}

// What the C API reads of an uncertain trajectory is, value for value and bit for bit, what the C++
// API holds.
void expect_same_uncertain(const UncertainReaders& c, const untra::UncertainTrajectory& u, const std::string& what) {
    // The number of slices is asserted before the loop because the loop indexes u.slices with it.
    // A mismatch ends this helper but not the calling test, and `what` in the message tells which
    // trajectory it was.
    size_t slices = 0;
    ASSERT_EQ(c.slices(&slices), UNTRA_OK) << what;
    ASSERT_EQ(slices, u.slices.size()) << what;
    for (size_t k = 0; k < slices; ++k) {
        const untra::SliceRegion& s = u.slices[k];
        untra_slice info;
        ASSERT_EQ(c.slice(k, &info), UNTRA_OK);
        // The cell count is offered twice, in the slice's description and by the length query of
        // the cells call further down. Both are held against the C++ slice.
        EXPECT_EQ(info.cells, s.cells.size()) << what << " slice " << k;
        // One check covers the four numbers of the slice, so a failure names the slice but not the
        // field that differs.
        EXPECT_TRUE(same_bits(info.time, s.time) && same_bits(info.mem, s.mem) && same_bits(info.non_mem, s.non_mem) &&
                    same_bits(info.hes, s.hes))
            << what << " slice " << k;
        size_t n = 0;
        // With both buffers NULL and capacity 0 the cells call only reports the length. The
        // vectors are sized from it, and the assertion in between keeps the index m inside
        // s.cells.
        ASSERT_EQ(c.cells(k, nullptr, nullptr, 0, &n), UNTRA_OK);
        ASSERT_EQ(n, s.cells.size());
        std::vector<int> cols(n), rows(n);
        ASSERT_EQ(c.cells(k, cols.data(), rows.data(), n, &n), UNTRA_OK);
        for (size_t m = 0; m < n; ++m) {
            // The order of the cells is part of the comparison: cell m of the C arrays must be
            // cell m of the C++ slice, not merely a member of the same set.
            EXPECT_EQ(cols[m], s.cells[m].col) << what << " slice " << k << " cell " << m;
            EXPECT_EQ(rows[m], s.cells[m].row) << what << " slice " << k << " cell " << m;
        }
    }
}

// Holds the C structure against the C++ one member by member, whole numbers with == and
// coordinates, side and distance by their bits. A member added to both structures has to be added
// here too, or a missed copy goes unnoticed.
void expect_same_preparation(const untra_result* r, const untra::Result& cpp) {
    untra_preparation p;
    ASSERT_EQ(untra_result_preparation(r, &p), UNTRA_OK);
    const untra::Preparation& q = cpp.preparation;
    EXPECT_EQ(p.trajectories, q.trajectories);
    EXPECT_TRUE(same_bits(p.min_x, q.min_x) && same_bits(p.min_y, q.min_y) && same_bits(p.min_t, q.min_t) &&
                same_bits(p.max_x, q.max_x) && same_bits(p.max_y, q.max_y) && same_bits(p.max_t, q.max_t));
    EXPECT_TRUE(same_bits(p.side, q.side));
    EXPECT_EQ(p.first_col, q.first_col);
    EXPECT_EQ(p.first_row, q.first_row);
    EXPECT_EQ(p.last_col, q.last_col);
    EXPECT_EQ(p.last_row, q.last_row);
    EXPECT_EQ(p.num_x, q.num_x);
    EXPECT_EQ(p.num_y, q.num_y);
    EXPECT_EQ(p.density_threshold, q.density_threshold);
    EXPECT_TRUE(same_bits(p.max_cell_distance, q.max_cell_distance));
    const std::vector<int> counts = read_array(untra_result_cell_counts, r);
    // The C++ counts are copied into a vector of int before the comparison, because vectors of
    // different element types cannot be compared with ==.
    EXPECT_EQ(counts, std::vector<int>(cpp.cell_counts.begin(), cpp.cell_counts.end()));
}

// Runs `body` with the allocations of this thread failing as the hook is armed.
template <class F>
untra_status with_failing_allocation(std::size_t min_size, int fail_at, F&& body) {
    // The hook is armed directly before the body and disarmed directly after it, so that building
    // test data, copying messages and GoogleTest's own work do not meet the failing allocation.
    // The body has to return normally for the disarming to be reached, which suits calls that
    // report through a status.
    alloc_hook::arm(min_size, fail_at);
    const untra_status s = body();
    alloc_hook::disarm();
    return s;
}

// ---- every status

struct StatusCase {
    // Both strings of a case are borrowed pointers. Where a message is built at run time, the
    // std::string behind it must outlive the table, which is why the test declares those strings
    // before it.
    const char* name;
    untra_status expected;
    // Makes the call; `message` receives the message it left in a handle.
    std::function<untra_status(std::string& message)> call;
    // The message expected; nullptr when the call has no handle to leave one in.
    const char* message;
};

// The samples of track "a" once more, at namespace scope so that lambdas without a capture can use
// them. A case that needs one bad value replaces one of the three arrays and keeps the other two.
const double kT[] = {0, 5, 10}, kX[] = {0, 4, 8}, kY[] = {0, 0, 0};

// A call on the result of a good run of the two tracks (N 2, C 2, tau 4).
StatusCase on_good_result(const char* name, untra_status expected,
                          std::function<untra_status(const untra_result*)> read) {
    // The function to call is captured by value, since the case outlives this function's
    // parameters. The case expects no message, so only the status is compared.
    return {name, expected,
            [read](std::string&) {
                // Each case builds its own handles and runs afresh, so no case depends on an
                // earlier one. The result is alive while `read` works on it and is destroyed when
                // the lambda returns.
                Tracks t;
                add_two(t);
                Options o;
                two_track_options(o);
                Result r;
                // The failure is recorded and the reader is still called, because a lambda that
                // returns a status cannot hold a fatal assertion. If the run failed, the reader's
                // status is then a consequence of that.
                EXPECT_EQ(untra_run(t, o, r.out()), UNTRA_OK) << r.error();
                return read(r);
            },
            nullptr};
}

// An option setter's call on fresh options.
StatusCase on_options(const char* name, untra_status expected, std::function<untra_status(untra_options*)> set,
                      const char* message) {
    // The setter meets default options, so what it reports depends on its own argument alone.
    return {name, expected,
            [set](std::string& m) {
                Options o;
                const untra_status s = set(o);
                // The message is copied before the handle goes out of scope. After a call that
                // succeeded it is the empty string, which is what the case of a valid option
                // expects.
                m = o.error();
                return s;
            },
            message};
}

// A run of the two tracks with the options changed by `change`; its result's message.
StatusCase on_run(const char* name, untra_status expected, std::function<void(untra_tracks*, untra_options*)> change,
                  const char* message) {
    // The options start out valid for the two tracks, but the tracks start empty: `change` has to
    // add them itself. This is what lets the same helper make the runs without a trajectory or
    // with empty ones.
    return {name, expected,
            [change](std::string& m) {
                Tracks t;
                Options o;
                two_track_options(o);
                change(t, o);
                Result r;
                const untra_status s = untra_run(t, o, r.out());
                // A run that fails still hands out a result handle. Without it the caller would
                // have no place to read the message from.
                EXPECT_NE(r.p, nullptr);
                // Starts as a code that no case expects, so the comparison with the returned
                // status passes only if the call really writes the stored one.
                untra_status kept = UNTRA_INTERNAL;
                EXPECT_EQ(untra_result_status(r, &kept), UNTRA_OK);
                EXPECT_EQ(kept, s);
                m = r.error();
                return s;
            },
            message};
}

// Gives add_two the two-parameter form that on_run asks for, for the case that leaves the options
// as they are.
void add_two_to(untra_tracks* t, untra_options*) { add_two(t); }

// Any value other than 0 asks the run to stop, and this one does so on the first report. Neither
// parameter is used, so the callback can be registered with a NULL user pointer.
int cancel_at_first_stage(const untra_progress*, void*) { return 1; }

// Works in two passes: each case makes its call and is checked on its own, and the codes that came
// back are collected; then every code of the enumeration is looked up among them. A status added
// to the API therefore fails the test until a case here produces it.
TEST(CApi, EveryStatusIsProducedAndDescribed) {
    TempDir dir;
    // A record is an identifier, a count and that many t x y triples. Record "a" is whole; "b"
    // announces 3 samples but has one, 0 0 6, and then only the t and x of the second, so the file
    // ends inside a sample.
    dir.write("cut.txt", "a 3 0 0 0 5 4 0 10 8 0\nb 3 0 0 6 5 4\n");
    const std::string cut = dir.file("cut.txt");
    // The expected text is taken from the C++ loader and not written out here, so the case checks
    // that the C API passes the loader's message on.
    std::string cut_message = untra::load_track_file(cut).error;
    // Needed before the pop_back below, which is undefined on an empty string.
    ASSERT_FALSE(cut_message.empty());
    cut_message.pop_back();  // the C API's messages end without their end of line
    // No file of this name is written to the folder, so opening it has to fail.
    const std::string missing = dir.file("none.txt");
    const std::string missing_message = "cannot open the file " + missing;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    // The cases are grouped by the status they expect. Those made by the helpers start from known
    // good data and spoil one thing; the others build their handles themselves.
    const std::vector<StatusCase> cases = {
        // UNTRA_OK
        on_run("a good run", UNTRA_OK, add_two_to, ""),
        {"a trajectory added", UNTRA_OK,
         [](std::string& m) {
             Tracks t;
             const untra_status s = untra_tracks_add(t, "a", kT, kX, kY, 3);
             m = t.error();
             return s;
         },
         ""},
        {"an empty trajectory added with NULL arrays", UNTRA_OK,
         [](std::string& m) {
             // NULL arrays are accepted because the count is 0 and nothing has to be read from
             // them. With a count of 3, a NULL array is refused in a case further down.
             Tracks t;
             const untra_status s = untra_tracks_add(t, "e", nullptr, nullptr, nullptr, 0);
             m = t.error();
             return s;
         },
         ""},
        on_options("a valid option", UNTRA_OK, [](untra_options* o) { return untra_options_set_tau(o, 4); }, ""),

        // UNTRA_NULL_ARGUMENT
        {"no place for the tracks handle", UNTRA_NULL_ARGUMENT, [](std::string&) { return untra_tracks_create(nullptr); },
         nullptr},
        {"no place for the options handle", UNTRA_NULL_ARGUMENT,
         [](std::string&) { return untra_options_create(nullptr); }, nullptr},
        {"no tracks to add to", UNTRA_NULL_ARGUMENT,
         [](std::string&) { return untra_tracks_add(nullptr, "a", kT, kX, kY, 3); }, nullptr},
        {"no identifier", UNTRA_NULL_ARGUMENT,
         [](std::string& m) {
             Tracks t;
             const untra_status s = untra_tracks_add(t, nullptr, kT, kX, kY, 3);
             m = t.error();
             return s;
         },
         "untra_tracks_add: the identifier is NULL"},
        {"no x array for three samples", UNTRA_NULL_ARGUMENT,
         [](std::string& m) {
             // One missing array out of three is enough for the refusal. The message does not say
             // which of them it was.
             Tracks t;
             const untra_status s = untra_tracks_add(t, "a", kT, nullptr, kY, 3);
             m = t.error();
             return s;
         },
         "untra_tracks_add: a sample array is NULL"},
        {"no path to read", UNTRA_NULL_ARGUMENT,
         [](std::string& m) {
             Tracks t;
             const untra_status s = untra_tracks_read(t, nullptr);
             m = t.error();
             return s;
         },
         "untra_tracks_read: the path is NULL"},
        {"no place for the count", UNTRA_NULL_ARGUMENT,
         [](std::string&) {
             Tracks t;
             return untra_tracks_count(t, nullptr);
         },
         nullptr},
        {"no options to set", UNTRA_NULL_ARGUMENT, [](std::string&) { return untra_options_set_tau(nullptr, 4); },
         nullptr},
        {"a run of NULL tracks", UNTRA_NULL_ARGUMENT,
         [](std::string& m) {
             // The result handle is made although there are no tracks to run on, and the message
             // is read from it.
             Options o;
             Result r;
             const untra_status s = untra_run(nullptr, o, r.out());
             m = r.error();
             return s;
         },
         "untra_run: the tracks are NULL"},
        {"a run with NULL options", UNTRA_NULL_ARGUMENT,
         [](std::string& m) {
             // The tracks are empty as well, which on its own would be UNTRA_BAD_INPUT. The
             // expected status shows that the NULL options are reported ahead of the missing
             // samples.
             Tracks t;
             Result r;
             const untra_status s = untra_run(t, nullptr, r.out());
             m = r.error();
             return s;
         },
         "untra_run: the options are NULL"},
        {"a run without a place for its result", UNTRA_NULL_ARGUMENT,
         [](std::string&) {
             // Without a place for the result there is no handle to keep a message in, so the
             // status is the only report.
             Tracks t;
             Options o;
             return untra_run(t, o, nullptr);
         },
         nullptr},
        {"no result to read", UNTRA_NULL_ARGUMENT,
         [](std::string&) {
             int i = 0;
             return untra_result_iterations(nullptr, &i);
         },
         nullptr},
        on_good_result("no place for an array's count", UNTRA_NULL_ARGUMENT,
                       [](const untra_result* r) {
                           // The buffer fits the two assignments exactly, so the missing count is
                           // the one thing wrong with the call.
                           int a[2];
                           return untra_result_assignment(r, a, 2, nullptr);
                       }),
        on_good_result("a capacity without a buffer", UNTRA_NULL_ARGUMENT,
                       [](const untra_result* r) {
                           // A NULL buffer means a length query only together with capacity 0.
                           // Here 4 is the true length, 2 trajectories times 2 clusters, and the
                           // call is refused all the same.
                           size_t n = 0;
                           return untra_result_memberships(r, nullptr, 4, &n);
                       }),
        on_good_result("columns without rows", UNTRA_NULL_ARGUMENT,
                       [](const untra_result* r) {
                           // The two cell buffers go together: either both are given or, for a
                           // length query, both are NULL.
                           int cols[64];
                           size_t n = 0;
                           return untra_result_centroid_cells(r, 0, 0, cols, nullptr, 64, &n);
                       }),

        // UNTRA_INDEX_OUT_OF_RANGE
        on_good_result("the membership of trajectory N", UNTRA_INDEX_OUT_OF_RANGE,
                       [](const untra_result* r) {
                           // Indexes count from 0, so with two trajectories 2 is the first one out
                           // of range. The cluster index 0 is valid, which leaves the trajectory
                           // as the cause.
                           double u = 0;
                           return untra_result_membership(r, 2, 0, &u);
                       }),
        on_good_result("the membership of cluster C", UNTRA_INDEX_OUT_OF_RANGE,
                       [](const untra_result* r) {
                           // The reverse of the case before: a valid trajectory and the first
                           // cluster index that does not exist.
                           double u = 0;
                           return untra_result_membership(r, 0, 2, &u);
                       }),
        on_good_result("centroid C", UNTRA_INDEX_OUT_OF_RANGE,
                       [](const untra_result* r) {
                           size_t n = 0;
                           return untra_result_centroid_slices(r, 2, &n);
                       }),
        on_good_result("slice tau of a centroid", UNTRA_INDEX_OUT_OF_RANGE,
                       [](const untra_result* r) {
                           // With tau 4 the slices are 0 to 3, so 4 is the first index past the
                           // end.
                           untra_slice s;
                           return untra_result_centroid_slice(r, 0, 4, &s);
                       }),
        on_good_result("the cells of slice tau", UNTRA_INDEX_OUT_OF_RANGE,
                       [](const untra_result* r) {
                           // The index is checked even when the call asks only for a length. A
                           // slice that does not exist is an error and not an array of length 0.
                           size_t n = 0;
                           return untra_result_centroid_cells(r, 1, 4, nullptr, nullptr, 0, &n);
                       }),
        on_good_result("a CenTra slice of a clustering", UNTRA_INDEX_OUT_OF_RANGE,
                       [](const untra_result* r) {
                           // A clustering leaves the CenTra trajectory without slices, so even
                           // index 0 is past its end. There is no separate status for a result
                           // that the chosen algorithm does not compute.
                           untra_slice s;
                           return untra_result_centra_slice(r, 0, &s);
                       }),
        on_good_result("a cell beyond the last column", UNTRA_INDEX_OUT_OF_RANGE,
                       [](const untra_result* r) {
                           // The last column and row are inclusive: the cell in that corner can be
                           // read, and one column further cannot. The first read is checked so
                           // that the failure of the second can only come from the step to the
                           // right.
                           untra_preparation p;
                           EXPECT_EQ(untra_result_preparation(r, &p), UNTRA_OK);
                           int c = 0;
                           EXPECT_EQ(untra_result_cell_count(r, p.last_col, p.last_row, &c), UNTRA_OK);
                           return untra_result_cell_count(r, p.last_col + 1, p.last_row, &c);
                       }),
        {"the identifier of trajectory N", UNTRA_INDEX_OUT_OF_RANGE,
         [](std::string&) {
             // The tracks handle holds "a" and "b" at 0 and 1. Reading from it needs no run.
             Tracks t;
             add_two(t);
             const char* id = nullptr;
             return untra_tracks_id(t, 2, &id);
         },
         nullptr},

        // UNTRA_INVALID_ARGUMENT
        on_good_result("a buffer too small", UNTRA_INVALID_ARGUMENT,
                       [](const untra_result* r) {
                           // -7 can be told from a cluster number, so the check below would notice
                           // a partial write into the buffer that is too small.
                           int a[1] = {-7};
                           size_t n = 0;
                           const untra_status s = untra_result_assignment(r, a, 1, &n);
                           EXPECT_EQ(n, 2u);   // the length asked for
                           EXPECT_EQ(a[0], -7);  // nothing written
                           return s;
                       }),
        {"a reader of a failed run", UNTRA_INVALID_ARGUMENT,
         [](std::string&) {
             // The tracks are left empty on purpose: the run fails but still gives a handle. On
             // such a handle even a length query is refused, rather than answered with 0.
             Tracks t;
             Options o;
             two_track_options(o);
             Result r;
             EXPECT_EQ(untra_run(t, o, r.out()), UNTRA_BAD_INPUT);
             size_t n = 0;
             return untra_result_assignment(r, nullptr, 0, &n);
         },
         nullptr},

        // UNTRA_INVALID_OPTION
        on_options("algorithm 6", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_algorithm(o, 6); },
                   "the algorithm must be from 1 to 5; it is 6"),
        on_options("algorithm 0", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_algorithm(o, 0); },
                   "the algorithm must be from 1 to 5; it is 0"),
        on_options("tau 0", UNTRA_INVALID_OPTION, [](untra_options* o) { return untra_options_set_tau(o, 0); },
                   "tau must be at least 1; it is 0"),
        on_options("no clusters", UNTRA_INVALID_OPTION, [](untra_options* o) { return untra_options_set_clusters(o, 0); },
                   "the number of clusters must be at least 1; it is 0"),
        on_options("a side of 0", UNTRA_INVALID_OPTION, [](untra_options* o) { return untra_options_set_side(o, 0); },
                   "the side must not be 0"),
        on_options("a side of NaN", UNTRA_INVALID_OPTION,
                   [nan](untra_options* o) { return untra_options_set_side(o, nan); },
                   "the side must be a finite number; it is nan"),
        on_options("an infinite epsilon", UNTRA_INVALID_OPTION,
                   [inf](untra_options* o) { return untra_options_set_epsilon(o, inf); },
                   "epsilon must be a finite number; it is inf"),
        on_options("a NaN min_support", UNTRA_INVALID_OPTION,
                   [nan](untra_options* o) { return untra_options_set_min_support(o, nan); },
                   "min_support must be a finite number; it is nan"),
        on_options("distance 5", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_distance(o, 5); },
                   "the trajectory distance must be 1, 2, 3, 4 or 11; it is 5"),
        on_options("time frame 2", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_time_frame(o, 2); },
                   "the time frame must be 0 or 1; it is 2"),
        on_options("extent rule -1", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_extent_rule(o, -1); },
                   "the extent rule must be 0 or 1; it is -1"),
        on_options("a negative epsilon_own", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_epsilon_own(o, -1); },
                   "epsilon_own must be 0 or more; it is -1"),
        on_options("an infinite growth_scatter", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_growth_scatter(o, INFINITY); },
                   "growth_scatter must be a finite number; it is inf"),
        on_options("a negative growth_scatter", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_growth_scatter(o, -0.5); },
                   "growth_scatter must be 0 or more; it is -0.5"),
        on_options("an unknown preset", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_preset(o, "fast"); },
                   "the preset must be robust; it is fast"),
        on_options("a null preset", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_preset(o, nullptr); },
                   "the preset must be named"),
        on_options("region distance 4", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_region_distance(o, 4); },
                   "the region distance must be 1, 2 or 3; it is 4"),
        on_options("-1 threads", UNTRA_INVALID_OPTION, [](untra_options* o) { return untra_options_set_threads(o, -1); },
                   "the number of threads must be at least 0; it is -1"),
        on_options("start 2", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_init(o, 2); },
                   "the start must be 0 or 1; it is 2"),
        on_options("no restarts", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_restarts(o, 0); },
                   "the number of restarts must be at least 1; it is 0"),
        on_options("no membership pass", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_max_iter(o, 0); },
                   "the number of membership passes must be at least 1; it is 0"),
        on_options("a range from 1", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_cluster_range(o, 1, 4); },
                   "the smallest number of clusters of a range must be at least 2; it is 1"),
        on_options("a reversed range", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_cluster_range(o, 5, 3); },
                   "the largest number of clusters of a range must be at least 5; it is 3"),
        on_options("cluster index 2", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_cluster_index(o, 2); },
                   "the cluster index must be 0 or 1; it is 2"),
        on_options("a memory budget of 0", UNTRA_INVALID_OPTION,
                   [](untra_options* o) { return untra_options_set_max_memory(o, 0); },
                   "the memory budget must be above 0; it is 0"),
        {"a run of the default options (tau 0)", UNTRA_INVALID_OPTION,
         [](std::string& m) {
             // Nothing is set on the options, and the default tau of 0 passes through to the run,
             // which refuses it. The setter would refuse the same 0 with a different text, so the
             // expected message shows that this one comes from the run.
             Tracks t;
             add_two(t);
             Options o;
             Result r;
             const untra_status s = untra_run(t, o, r.out());
             m = r.error();
             return s;
         },
         "The number of time slices tau must be at least 1; it is 0"},
        on_run("more clusters than trajectories", UNTRA_INVALID_OPTION,
               [](untra_tracks* t, untra_options* o) {
                   // The setter accepts 3 because it does not know the tracks. Only the run can
                   // compare the number with the two trajectories, so the limit is reported there.
                   add_two(t);
                   EXPECT_EQ(untra_options_set_clusters(o, 3), UNTRA_OK);
               },
               "The number of clusters -cl must be from 1 to the number of trajectories, 2; it is 3"),

        // UNTRA_BAD_INPUT
        {"a NaN x", UNTRA_BAD_INPUT,
         [nan](std::string& m) {
             // The bad value sits in the second sample, so the first one is already good when it
             // is met. The trajectory is still refused as a whole, and the message counts samples
             // from 0 and calls this one sample 1.
             Tracks t;
             const double x[] = {0, nan, 8};
             const untra_status s = untra_tracks_add(t, "a", kT, x, kY, 3);
             m = t.error();
             // Starts at 9 so that the expected 0 has to be written by the call.
             size_t n = 9;
             EXPECT_EQ(untra_tracks_count(t, &n), UNTRA_OK);
             EXPECT_EQ(n, 0u);  // nothing added
             return s;
         },
         "trajectory 0 (\"a\"), sample 1: x is not a finite number (nan)"},
        {"an infinite time", UNTRA_BAD_INPUT,
         [inf](std::string& m) {
             Tracks t;
             // Two trajectories are there already, so the refused one would have been index 2, and
             // that is the number the message has to give.
             add_two(t);
             const double time[] = {-inf, 5, 10};
             const untra_status s = untra_tracks_add(t, "storm", time, kX, kY, 3);
             m = t.error();
             return s;
         },
         "trajectory 2 (\"storm\"), sample 0: t is not a finite number (-inf)"},
        {"a file cut inside a record", UNTRA_BAD_INPUT,
         [cut](std::string& m) {
             // Reading a file is all or nothing: "a" is complete and comes before the cut, yet it
             // must not stay in the handle.
             Tracks t;
             const untra_status s = untra_tracks_read(t, cut.c_str());
             m = t.error();
             size_t n = 9;
             EXPECT_EQ(untra_tracks_count(t, &n), UNTRA_OK);
             EXPECT_EQ(n, 0u);  // not even the whole first record
             return s;
         },
         cut_message.c_str()},
        on_run("no trajectories", UNTRA_BAD_INPUT, [](untra_tracks*, untra_options*) {},
               "The data set holds no sample, so no grid can be laid over it"),
        on_run("empty trajectories only", UNTRA_BAD_INPUT,
               [](untra_tracks* t, untra_options*) {
                   // Adding an empty trajectory is allowed, and the run is what refuses it when no
                   // trajectory has a sample. Without a sample there is no extent to lay a grid
                   // over.
                   EXPECT_EQ(untra_tracks_add(t, "e", nullptr, nullptr, nullptr, 0), UNTRA_OK);
                   EXPECT_EQ(untra_tracks_add(t, "f", nullptr, nullptr, nullptr, 0), UNTRA_OK);
               },
               "The data set holds no sample, so no grid can be laid over it"),

        // UNTRA_FILE_NOT_FOUND
        {"a missing file", UNTRA_FILE_NOT_FOUND,
         [missing](std::string& m) {
             Tracks t;
             const untra_status s = untra_tracks_read(t, missing.c_str());
             m = t.error();
             return s;
         },
         missing_message.c_str()},

        // UNTRA_GRID_TOO_LARGE: 1024 / 0.0625 = 16384 cells and the margins, along both extents
        on_run("a side too small for the extent", UNTRA_GRID_TOO_LARGE,
               [](untra_tracks* t, untra_options* o) {
                   // Each axis has 1024 / 0.0625 = 16384 steps, plus 4 for the margins and 1
                   // because both ends count: 16389 cells. Squared this is 268599321, the number
                   // in the message, above the limit of 100000000. The side is a power of two, so
                   // the division is exact.
                   const double time[] = {0, 1}, x[] = {0, 1024}, y[] = {0, 1024};
                   EXPECT_EQ(untra_tracks_add(t, "a", time, x, y, 2), UNTRA_OK);
                   EXPECT_EQ(untra_tracks_add(t, "b", time, y, x, 2), UNTRA_OK);
                   EXPECT_EQ(untra_options_set_side(o, 0.0625), UNTRA_OK);
               },
               "A grid of side 0.0625 would need 268599321 cells, more than the limit of 100000000: choose a "
               "larger -side"),

        // UNTRA_OUT_OF_MEMORY
        {"memory runs out for the samples", UNTRA_OUT_OF_MEMORY,
         [](std::string& m) {
             Tracks t;
             // Built before the hook is armed, so its own allocation cannot be the one that fails.
             // Each array holds 1000 doubles, 8000 bytes with the usual 8-byte double, which is
             // above the 4096 passed on below.
             std::vector<double> v(1000, 1.0);
             const untra_status s = with_failing_allocation(
                 4096, 1, [&] { return untra_tracks_add(t, "long", v.data(), v.data(), v.data(), v.size()); });
             m = t.error();
             return s;
         },
         "out of memory"},
        {"memory runs out for the result handle", UNTRA_OUT_OF_MEMORY,
         [](std::string&) {
             Tracks t;
             add_two(t);
             Options o;
             two_track_options(o);
             // A raw pointer and not a Result, since the destructor must not see the made-up
             // address if the call leaves it in place. Starting from a value other than null is
             // what gives the check for nullptr below its meaning.
             untra_result* r = reinterpret_cast<untra_result*>(&t);  // overwritten by the call
             const untra_status s = with_failing_allocation(1, 1, [&] { return untra_run(t, o, &r); });
             EXPECT_EQ(r, nullptr);
             return s;
         },
         nullptr},
        {"memory runs out inside the run", UNTRA_OUT_OF_MEMORY,
         [](std::string& m) {
             Tracks t;
             // Reads the bundled example instead of the two small tracks; the failing allocation
             // is asked for at 1 << 16 = 65536 bytes, a size that needs more data to be reached.
             EXPECT_EQ(untra_tracks_read(t, example_data().c_str()), UNTRA_OK);
             Options o;
             readme_options(o);
             EXPECT_EQ(untra_options_set_threads(o, 1), UNTRA_OK);  // every allocation on this thread
             Result r;
             // Only the run is inside the failing section. The file has been read and the options
             // are set by then, so the status comes from the computation. The handle itself
             // survives, which is why a message can be read from it.
             const untra_status s = with_failing_allocation(1 << 16, 1, [&] { return untra_run(t, o, r.out()); });
             m = r.error();
             EXPECT_FALSE(m.empty());
             m.clear();  // the message names the step that ran out
             return s;
         },
         ""},

        // UNTRA_CANCELLED
        on_run("the progress callback stops the run", UNTRA_CANCELLED,
               [](untra_tracks* t, untra_options* o) {
                   // The tracks and options are good, so without the callback this run would end
                   // with UNTRA_OK like the first case of the table.
                   add_two(t);
                   EXPECT_EQ(untra_options_set_progress(o, cancel_at_first_stage, nullptr), UNTRA_OK);
               },
               "The run was cancelled"),
    };

    // Holds the codes that the calls returned, not those the cases expected, so a case with a
    // wrong result does not count as cover for its status.
    std::set<int> produced;
    for (const StatusCase& c : cases) {
        // The placeholder keeps a case that forgets to hand out its message from matching an
        // expected empty string.
        std::string message = "(not set)";
        const untra_status s = c.call(message);
        EXPECT_EQ(s, c.expected) << c.name << ": " << untra_status_text(s) << " (" << message << ")";
        // A null pointer means that no message is compared. It differs from the empty string,
        // which demands that the message is empty.
        if (c.message) {
            EXPECT_EQ(message, c.message) << c.name;
        }
        produced.insert(s);
    }

    // Every status has a text of its own; those of the C++ statuses are untra::describe's.
    std::set<std::string> texts;
    // The loop relies on the codes running without a gap from UNTRA_OK to
    // UNTRA_INDEX_OUT_OF_RANGE. A code added behind the last one needs a new upper bound here.
    for (int s = UNTRA_OK; s <= UNTRA_INDEX_OUT_OF_RANGE; ++s) {
        const std::string text = untra_status_text(static_cast<untra_status>(s));
        EXPECT_FALSE(text.empty()) << s;
        EXPECT_NE(text, "unknown status") << s;
        texts.insert(text);
        // The cast needs the C codes up to UNTRA_WRITE_FAILED to have the same numbers as
        // untra::Status. Comparing the texts would reveal a shift between the two enumerations.
        if (s <= UNTRA_WRITE_FAILED) {
            EXPECT_EQ(text, untra::describe(static_cast<untra::Status>(s))) << s;
        }
        // No call of the API writes a file, and none can fail of its own: those two codes exist so
        // that every untra::Status has its code.
        if (s != UNTRA_INTERNAL && s != UNTRA_WRITE_FAILED) {
            EXPECT_EQ(produced.count(s), 1u) << text;
        }
    }
    // The codes run from 0 to 11. Two codes with the same text would fall together in the set and
    // leave fewer than 12.
    EXPECT_EQ(texts.size(), 12u);
    EXPECT_STREQ(untra_status_text(UNTRA_NULL_ARGUMENT), "a pointer argument is NULL");
    EXPECT_STREQ(untra_status_text(UNTRA_INDEX_OUT_OF_RANGE), "an index is out of range");
    // 12 is the first number past the last code. It has to give a text as well, not a null
    // pointer.
    EXPECT_STREQ(untra_status_text(static_cast<untra_status>(12)), "unknown status");
    EXPECT_STREQ(untra_version(), untra::version());
}

// ---- the bundled example

// The assignment file of the program, one cluster a line.
std::vector<int> read_assignment_file(const std::string& path) {
    // Reading stops at the first word that is not a whole number, so a damaged file gives a short
    // vector. The caller checks the length before it uses the values.
    std::istringstream in(read_file(path));
    std::vector<int> v;
    for (int c; in >> c;) v.push_back(c);
    return v;
}

// Three routes to one computation are compared: the command-line program through its assignment
// file, the C API, and the C++ API. The file holds only cluster numbers, so the program is
// compared on these and on its iteration count, and the C++ results on the full numbers.
TEST(CApi, BundledExampleGivesTheProgramsAssignmentAndTheCppApisResults) {
    TempDir dir;
    dir.write("hurricanes_small_tn.txt", read_file(example_data()));
    // The arguments spell out readme_options, the seed included. -runID names the file in the
    // run's folder that is read back below.
    const RunResult cli = run_cli(dir.path(), {"hurricanes_small_tn.txt", "0.05", "20", "-diff", "0", "-epsilon",
                                               "50000", "-delta_sigma", "0.5", "-side", "-100", "-cl", "4", "-alg",
                                               "2", "-gfunc", "3", "-dfunc", "2", "-seed", "11", "-runID", "rivov"});
    ASSERT_EQ(cli.exit_code, 0) << cli.err;
    const std::vector<int> program = read_assignment_file(dir.file("rivov"));
    ASSERT_EQ(program.size(), 40u);

    Tracks t;
    ASSERT_EQ(untra_tracks_read(t, example_data().c_str()), UNTRA_OK) << t.error();
    Options o;
    readme_options(o);
    Result r;
    ASSERT_EQ(untra_run(t, o, r.out()), UNTRA_OK) << r.error();
    EXPECT_EQ(r.error(), "");

    EXPECT_EQ(read_array(untra_result_assignment, r), program);
    int iterations = 0;
    ASSERT_EQ(untra_result_iterations(r, &iterations), UNTRA_OK);
    // The tab is part of the search text: without it an iteration count of 1 would also be found
    // in "itter:12".
    EXPECT_NE(cli.out.find("itter:" + std::to_string(iterations) + "\t"), std::string::npos) << cli.out;

    // The C++ run reads the file again with its own loader, so a difference in loading between the
    // two APIs would show here too.
    const untra::Result cpp = untra::run(untra::read_tracks(example_data()), readme_cpp_options());
    size_t n = 0, c = 0;
    ASSERT_EQ(untra_result_trajectories(r, &n), UNTRA_OK);
    ASSERT_EQ(untra_result_clusters(r, &c), UNTRA_OK);
    EXPECT_EQ(n, 40u);
    EXPECT_EQ(c, 4u);
    const std::vector<double> memberships = read_array(untra_result_memberships, r);
    ASSERT_EQ(memberships.size(), n * c);
    EXPECT_TRUE(same_bits(memberships, cpp.memberships));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < c; ++j) {
            // Starts at -1, which is no membership, so a call that returns UNTRA_OK without
            // writing is noticed. The flat array is stored trajectory by trajectory: with 4
            // clusters, trajectory 2 and cluster 1 are at 2 * 4 + 1 = 9.
            double u = -1;
            ASSERT_EQ(untra_result_membership(r, i, j, &u), UNTRA_OK);
            EXPECT_TRUE(same_bits(u, memberships[i * c + j])) << i << " " << j;
        }
    EXPECT_EQ(iterations, cpp.iterations);
    EXPECT_TRUE(same_bits(read_array(untra_result_changes, r), cpp.changes));
    for (size_t j = 0; j < c; ++j)
        expect_same_uncertain(centroid_readers(r, j), cpp.centroids[j], "centroid " + std::to_string(j));
    expect_same_preparation(r, cpp);
    // Starts as a different algorithm from the expected one, so the check passes only if the call
    // writes the value.
    untra_algorithm alg = UNTRA_TR_FCM;
    ASSERT_EQ(untra_result_algorithm(r, &alg), UNTRA_OK);
    EXPECT_EQ(alg, UNTRA_RIVOV_E_DED);
    double objective = -1;
    // The objective comes with a flag that tells whether the run has one. Both start at -1, so
    // each has to be written by the call.
    int present = -1;
    ASSERT_EQ(untra_result_objective(r, &objective, &present), UNTRA_OK);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(objective, cpp.objective);

    // The identifiers and sample counts of the file, as the loader read them.
    const untra::Tracks file = untra::read_tracks(example_data());
    size_t count = 0;
    ASSERT_EQ(untra_tracks_count(t, &count), UNTRA_OK);
    // Asserted because the loop below indexes `file` with the same count.
    ASSERT_EQ(count, file.size());
    for (size_t i = 0; i < count; ++i) {
        const char* id = nullptr;
        size_t samples = 0;
        ASSERT_EQ(untra_tracks_id(t, i, &id), UNTRA_OK);
        ASSERT_EQ(untra_tracks_samples(t, i, &samples), UNTRA_OK);
        // One side is a C string and the other a std::string, so this compares the characters and
        // not the pointers. The identifier is only borrowed from the handle and is not released
        // here.
        EXPECT_EQ(id, file[i].id);
        EXPECT_EQ(samples, file[i].samples.size());
    }
}

// The medoid search and the squared alignment reach the run as the C++ API holds them.
TEST(CApi, MedoidsAndSquaresReadAsTheCppApiHoldsThem) {
    Tracks t;
    ASSERT_EQ(untra_tracks_read(t, example_data().c_str()), UNTRA_OK) << t.error();
    Options o;
    readme_options(o);
    ASSERT_EQ(untra_options_set_medoids(o, 1), UNTRA_OK);
    ASSERT_EQ(untra_options_set_squares(o, 1), UNTRA_OK);
    // The plain number 4 is given instead of a named constant; it has to select the distance that
    // the C++ side calls DTW, which the comparison of the objectives confirms.
    ASSERT_EQ(untra_options_set_distance(o, 4), UNTRA_OK);
    ASSERT_EQ(untra_options_set_restarts(o, 4), UNTRA_OK);
    Result r;
    ASSERT_EQ(untra_run(t, o, r.out()), UNTRA_OK) << r.error();

    untra::Options co = readme_cpp_options();
    co.medoids = true;
    co.squares = true;
    co.distance = untra::TrajectoryDistance::DTW;
    co.restarts = 4;
    const untra::Result cpp = untra::run(untra::read_tracks(example_data()), co);
    // A third run differs from the second in the medoid search alone. Its objective must differ
    // from that of the C run; otherwise the equality above it would also hold for a setter that
    // does nothing.
    co.medoids = false;
    const untra::Result grown = untra::run(untra::read_tracks(example_data()), co);
    double j = 0;
    int present = 0;
    ASSERT_EQ(untra_result_objective(r, &j, &present), UNTRA_OK);
    // The flag is asserted first because the objective means something only when it is present.
    ASSERT_TRUE(present);
    EXPECT_TRUE(same_bits(j, cpp.objective));
    EXPECT_FALSE(same_bits(j, grown.objective));
}

// A range of cluster numbers, -keep_best and restarts read as the C++ API holds them; setting one
// number of clusters again ends the range.
TEST(CApi, ClusterRangeAndStartsReadAsTheCppApiHoldsThem) {
    Tracks t;
    ASSERT_EQ(untra_tracks_read(t, example_data().c_str()), UNTRA_OK) << t.error();
    Options o;
    readme_options(o);
    // Replaces the single number 4 that readme_options has set. The range includes both ends, so 2
    // to 5 tries four numbers of clusters and must give four validity rows.
    ASSERT_EQ(untra_options_set_cluster_range(o, 2, 5), UNTRA_OK);
    ASSERT_EQ(untra_options_set_cluster_index(o, UNTRA_INDEX_SILHOUETTE), UNTRA_OK);
    ASSERT_EQ(untra_options_set_keep_best(o, 1), UNTRA_OK);
    ASSERT_EQ(untra_options_set_max_iter(o, 6), UNTRA_OK);
    ASSERT_EQ(untra_options_set_init(o, UNTRA_INIT_SPREAD), UNTRA_OK);
    ASSERT_EQ(untra_options_set_restarts(o, 3), UNTRA_OK);
    Result r;
    ASSERT_EQ(untra_run(t, o, r.out()), UNTRA_OK) << r.error();

    untra::Options co = readme_cpp_options();
    // In the C++ options the range has no field of its own for its start: `clusters` is the lower
    // end and `clusters_to` the upper one.
    co.clusters = 2;
    co.clusters_to = 5;
    co.cluster_index = untra::ClusterIndex::Silhouette;
    co.keep_best = true;
    co.max_iter = 6;
    co.init = untra::Init::Spread;
    co.restarts = 3;
    const untra::Result cpp = untra::run(untra::read_tracks(example_data()), co);
    size_t rows = 0, c = 0;
    ASSERT_EQ(untra_result_validity_rows(r, &rows), UNTRA_OK);
    // The rows are asserted against the C++ vector before the loop indexes it, and against 4 so
    // that two empty tables cannot pass as equal.
    ASSERT_EQ(rows, cpp.validity.size());
    ASSERT_EQ(rows, 4u);
    for (size_t k = 0; k < rows; ++k) {
        untra_validity v;
        ASSERT_EQ(untra_result_validity_row(r, k, &v), UNTRA_OK);
        EXPECT_EQ(v.clusters, cpp.validity[k].clusters);
        EXPECT_TRUE(same_bits(v.objective, cpp.validity[k].objective));
        EXPECT_TRUE(same_bits(v.xie_beni, cpp.validity[k].xie_beni));
        EXPECT_TRUE(same_bits(v.silhouette, cpp.validity[k].silhouette));
    }
    untra_validity v;
    EXPECT_EQ(untra_result_validity_row(r, rows, &v), UNTRA_INDEX_OUT_OF_RANGE);
    ASSERT_EQ(untra_result_clusters(r, &c), UNTRA_OK);
    // The number of clusters in the result is the one chosen from the range, not an end of it, so
    // it is compared with the C++ choice and not with a fixed number.
    EXPECT_EQ(static_cast<int>(c), cpp.clusters);
    EXPECT_EQ(read_array(untra_result_assignment, r), cpp.assignment);
    // Starts at -2 so that a value the call fails to write cannot be taken for a real one.
    double agreement = -2;
    ASSERT_EQ(untra_result_start_agreement(r, &agreement), UNTRA_OK);
    EXPECT_TRUE(same_bits(agreement, cpp.start_agreement));

    // Uses the same options handle on purpose. Only the number of clusters is set again, and the
    // index, the starts and the limit of 6 passes stay; the missing validity rows then show that
    // the range is gone.
    ASSERT_EQ(untra_options_set_clusters(o, 3), UNTRA_OK);
    Result one;
    ASSERT_EQ(untra_run(t, o, one.out()), UNTRA_OK) << one.error();
    ASSERT_EQ(untra_result_validity_rows(one, &rows), UNTRA_OK);
    EXPECT_EQ(rows, 0u);
    ASSERT_EQ(untra_result_clusters(one, &c), UNTRA_OK);
    EXPECT_EQ(c, 3u);
}

TEST(CApi, OtherAlgorithmsReadAsTheCppApiHoldsThem) {
    Tracks t;
    ASSERT_EQ(untra_tracks_read(t, example_data().c_str()), UNTRA_OK) << t.error();
    const untra::Tracks tracks = untra::read_tracks(example_data());
    // Pairs the C code of each algorithm with its C++ value. RivOv-E-DED is left out because the
    // bundled example's test covers it.
    const struct {
        untra_algorithm c;
        untra::Algorithm cpp;
    } algorithms[] = {{UNTRA_TR_FCM, untra::Algorithm::TrFCM},
                      {UNTRA_CENTRA, untra::Algorithm::CenTra},
                      {UNTRA_TX_CENTRA, untra::Algorithm::TXCenTra},
                      {UNTRA_T_SAMPLING, untra::Algorithm::TSampling}};
    for (const auto& a : algorithms) {
        // Adds the algorithm's number to each failure message in the loop body, which would
        // otherwise not tell the four rounds apart.
        SCOPED_TRACE(static_cast<int>(a.c));
        Options o;
        readme_options(o);
        ASSERT_EQ(untra_options_set_algorithm(o, a.c), UNTRA_OK);
        ASSERT_EQ(untra_options_set_distance(o, UNTRA_DISTANCE_COMBINED), UNTRA_OK);
        Result r;
        ASSERT_EQ(untra_run(t, o, r.out()), UNTRA_OK) << r.error();
        untra::Options co = readme_cpp_options();
        co.algorithm = a.cpp;
        co.distance = untra::TrajectoryDistance::Combined;
        const untra::Result cpp = untra::run(tracks, co);

        // Starts at the one algorithm that is not in the table, so a value left unwritten is wrong
        // in each round.
        untra_algorithm alg = UNTRA_RIVOV_E_DED;
        ASSERT_EQ(untra_result_algorithm(r, &alg), UNTRA_OK);
        EXPECT_EQ(alg, a.c);
        size_t clusters = 9;
        ASSERT_EQ(untra_result_clusters(r, &clusters), UNTRA_OK);
        EXPECT_EQ(clusters, static_cast<size_t>(cpp.clusters));
        // The readers are called for each algorithm, also for what it does not compute. They must
        // then succeed with length 0, and the C++ side must be empty as well.
        EXPECT_EQ(read_array(untra_result_assignment, r), cpp.assignment);
        EXPECT_TRUE(same_bits(read_array(untra_result_memberships, r), cpp.memberships));
        for (size_t j = 0; j < clusters; ++j)
            expect_same_uncertain(centroid_readers(r, j), cpp.centroids[j], "centroid " + std::to_string(j));
        expect_same_uncertain(centra_readers(r, false), cpp.centra, "CenTra");
        expect_same_uncertain(centra_readers(r, true), cpp.tx_centra, "TX_CenTra");
        EXPECT_EQ(read_array(untra_result_sampled, r), cpp.sampled);
        expect_same_preparation(r, cpp);

        // what each algorithm computes is there
        size_t centra = 0, tx = 0, sampled = 0;
        ASSERT_EQ(untra_result_centra_slices(r, &centra), UNTRA_OK);
        ASSERT_EQ(untra_result_tx_centra_slices(r, &tx), UNTRA_OK);
        ASSERT_EQ(untra_result_sampled(r, nullptr, 0, &sampled), UNTRA_OK);
        // The comparisons above would also pass if both APIs returned nothing, so the lengths are
        // pinned here: 4 clusters for Tr-FCM, 20 slices, one per tau, for both CenTra algorithms,
        // and 4 sampled trajectories, the number set as clusters.
        EXPECT_EQ(clusters, a.c == UNTRA_TR_FCM ? 4u : 0u);
        EXPECT_EQ(centra, a.c == UNTRA_CENTRA || a.c == UNTRA_TX_CENTRA ? 20u : 0u);
        // Only its presence is checked, since the number of TX_CenTra slices depends on how many
        // samples are merged.
        EXPECT_EQ(tx > 0, a.c == UNTRA_TX_CENTRA);
        EXPECT_EQ(sampled, a.c == UNTRA_T_SAMPLING ? 4u : 0u);
    }
}

// ---- handles

TEST(CApi, RunsAtOnceOnSharedHandlesGiveTheResultsOfRunsOneAfterAnother) {
    Tracks t;
    ASSERT_EQ(untra_tracks_read(t, example_data().c_str()), UNTRA_OK);
    // The two configurations differ in algorithm and number of clusters, so a run that picked up
    // state from a neighbour would give memberships that do not match its own serial result.
    Options four, three;
    readme_options(four);
    readme_options(three);
    ASSERT_EQ(untra_options_set_clusters(three, 3), UNTRA_OK);
    ASSERT_EQ(untra_options_set_algorithm(three, UNTRA_TR_FCM), UNTRA_OK);
    // Each run may use two threads of its own on top of the threads started below. The list holds
    // the raw pointers because the wrappers cannot be copied into it.
    for (untra_options* o : {four.p, three.p}) ASSERT_EQ(untra_options_set_threads(o, 2), UNTRA_OK);
    const untra_options* options[] = {four, three};

    // The reference results come from the same handles before a second thread exists. The one
    // tracks handle serves both configurations, as it does later.
    std::vector<double> serial[2];
    for (int k = 0; k < 2; ++k) {
        Result r;
        ASSERT_EQ(untra_run(t, options[k], r.out()), UNTRA_OK);
        serial[k] = read_array(untra_result_memberships, r);
        ASSERT_FALSE(serial[k].empty());
    }
    const int kRuns = 6;
    // Each thread writes to its own element of both arrays, so they need no lock. The assertions
    // wait until the threads have ended.
    Result results[kRuns];
    untra_status status[kRuns];
    std::vector<std::thread> threads;
    // The index is captured by value because the loop changes it while the threads run; everything
    // else is shared by reference. Even numbers take the first options and odd ones the second, so
    // each handle serves three runs at once.
    for (int k = 0; k < kRuns; ++k)
        threads.emplace_back([&, k] { status[k] = untra_run(t, options[k % 2], results[k].out()); });
    // The joins come before the first assertion that could leave the test. A std::thread destroyed
    // while still joinable ends the program, and the threads hold references to arrays of this
    // scope.
    for (std::thread& th : threads) th.join();
    for (int k = 0; k < kRuns; ++k) {
        ASSERT_EQ(status[k], UNTRA_OK) << results[k].error();
        EXPECT_TRUE(same_bits(read_array(untra_result_memberships, results[k]), serial[k % 2])) << k;
    }
}

TEST(CApi, HandlesKeepTheirStateWhenACallFails) {
    Options o;
    two_track_options(o);
    // Changes the 4 from two_track_options to 3, so that the run at the end can tell the last
    // accepted value from both the earlier one and the rejected -2.
    ASSERT_EQ(untra_options_set_tau(o, 3), UNTRA_OK);
    EXPECT_EQ(untra_options_set_tau(o, -2), UNTRA_INVALID_OPTION);
    EXPECT_EQ(o.error(), "tau must be at least 1; it is -2");
    EXPECT_EQ(untra_options_set_side(o, 0), UNTRA_INVALID_OPTION);
    EXPECT_EQ(o.error(), "the side must not be 0");  // the last failure's message
    ASSERT_EQ(untra_options_set_clusters(o, 2), UNTRA_OK);
    EXPECT_EQ(o.error(), "");  // a call that succeeds clears it

    Tracks t;
    add_two(t);
    // The failed read must leave the two trajectories already in the handle, as the count below
    // shows. A read that cleared the handle first would give 0.
    EXPECT_EQ(untra_tracks_read(t, "/nonexistent/tracks.txt"), UNTRA_FILE_NOT_FOUND);
    EXPECT_EQ(t.error(), "cannot open the file /nonexistent/tracks.txt");
    size_t count = 0;
    ASSERT_EQ(untra_tracks_count(t, &count), UNTRA_OK);
    EXPECT_EQ(count, 2u);

    // The run has the tau and the side set before the rejected values: 3 slices of side-2 cells.
    Result r;
    ASSERT_EQ(untra_run(t, o, r.out()), UNTRA_OK) << r.error();
    size_t slices = 0;
    ASSERT_EQ(untra_result_centroid_slices(r, 0, &slices), UNTRA_OK);
    EXPECT_EQ(slices, 3u);
    untra_preparation p;
    ASSERT_EQ(untra_result_preparation(r, &p), UNTRA_OK);
    EXPECT_EQ(p.side, 2.0);
    EXPECT_EQ(p.density_threshold, 1);  // ceil(2 * 0.5)

    // A cleared option is the default again: the side 1/100 of the longer extent, 8 / 100 truncated
    // to 0, which the grid rejects.
    ASSERT_EQ(untra_options_clear_side(o), UNTRA_OK);
    Result cleared;
    EXPECT_EQ(untra_run(t, o, cleared.out()), UNTRA_GRID_TOO_LARGE);
    EXPECT_EQ(cleared.error(),
              "The cell side derived from the extent is 0 (the longer extent divided by 100 is below 1): give a "
              "positive -side");

    // Every array answers the length query with a NULL buffer and fills a buffer of that length.
    const std::vector<int> assignment = read_array(untra_result_assignment, r);
    EXPECT_EQ(assignment, (std::vector<int>{0, 1}));
    // The buffer is longer than the array. The count must be the array's length 2 and not the
    // capacity 5, and the -1 entries behind it must stay as they were.
    std::vector<int> larger(5, -1);
    size_t n = 0;
    ASSERT_EQ(untra_result_assignment(r, larger.data(), larger.size(), &n), UNTRA_OK);
    EXPECT_EQ(n, 2u);
    EXPECT_EQ(larger, (std::vector<int>{0, 1, -1, -1, -1}));
}

// Keeps the progress reports in the order they arrive. It is handed to the C API as the user
// pointer, so it has to live as long as a run may call back.
struct Seen {
    std::vector<std::string> stages;  // "#<n> <change>" for an iteration
};

int record(const untra_progress* p, void* user) {
    // The cast turns the untyped pointer back, so the callback must be registered with the address
    // of a Seen and nothing else.
    Seen& s = *static_cast<Seen*>(user);
    // A report with a stage name announces a stage; a null name marks an iteration, where number
    // and change count instead. std::to_string writes the change with six decimals, so the
    // comparison is one of text and not of bits.
    s.stages.push_back(p->stage ? std::string(p->stage) : "#" + std::to_string(p->iteration) + " " + std::to_string(p->change));
    // 0 lets the run go on, in contrast to cancel_at_first_stage.
    return 0;
}

TEST(CApi, ProgressReportsWhatTheCppApiReports) {
    Tracks t;
    ASSERT_EQ(untra_tracks_read(t, example_data().c_str()), UNTRA_OK);
    Options o;
    readme_options(o);
    Seen seen;
    ASSERT_EQ(untra_options_set_progress(o, record, &seen), UNTRA_OK);
    Result r;
    ASSERT_EQ(untra_run(t, o, r.out()), UNTRA_OK) << r.error();

    std::vector<std::string> expected;
    untra::Options co = readme_cpp_options();
    // Formats each report exactly as `record` does, since the two lists are compared as text. The
    // C++ report tells its kind by a field, where the C one uses a null stage name.
    co.progress = [&](const untra::Progress& p) {
        expected.push_back(p.kind == untra::Progress::Kind::Stage
                               ? p.stage
                               : "#" + std::to_string(p.iteration) + " " + std::to_string(p.change));
    };
    untra::run(untra::read_tracks(example_data()), co);
    EXPECT_EQ(seen.stages, expected);
    // Asserted before front and back are read, which are undefined on an empty vector.
    ASSERT_GE(seen.stages.size(), 5u);
    EXPECT_EQ(seen.stages.front(), "bounds");
    EXPECT_EQ(seen.stages.back(), "clustering");

    // Removed, it is called no more.
    ASSERT_EQ(untra_options_set_progress(o, nullptr, &seen), UNTRA_OK);
    // Empties the list before the next run, so that an entry found afterwards can only come from
    // that run.
    seen.stages.clear();
    Result again;
    ASSERT_EQ(untra_run(t, o, again.out()), UNTRA_OK);
    EXPECT_TRUE(seen.stages.empty());
}

TEST(CApi, AHostCompiledAsC90SeparatesTwoRoutes) {
    // Room for eight entries, the number the host is expected to report. The count is asserted
    // before the array is copied, because the entries are not initialised here.
    int assignment[8];
    size_t n = 0;
    ASSERT_EQ(capi_host_two_routes(assignment, 8, &n), UNTRA_OK);
    ASSERT_EQ(n, 8u);
    // The labels themselves are compared and not only the grouping: the first four trajectories
    // must be cluster 0 and the last four cluster 1. The same split with the labels swapped would
    // fail.
    EXPECT_EQ(std::vector<int>(assignment, assignment + 8), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));
}

}  // namespace
