// Whole runs on one thread and on many give the same results: every file, both streams and the exit
// status, byte for byte (only the elapsed-time figure of the clustering summary may differ).
#include <gtest/gtest.h>

#include "test_util.h"

using namespace testutil;

namespace {


// Splits on runs of whitespace with no quoting, so no single argument in a case's `args` can
// contain a space.
std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string s; in >> s;) w.push_back(s);
    return w;
}

// All three members point at string literals, so copies of a case stay valid for the whole run.
// `name` becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
struct Case {
    const char* name;
    const char* data;  // "" for the bundled example, else a file of the shared data sets
    const char* args;  // after the input file
};

const Case kCases[] = {
    // The bundled example (40 hurricanes, times normalised).
    {"example_trfcm_combined", "", "0.05 20 -diff 0 -epsilon 50000 -delta_sigma 0.5 -side -100 -cl 4 -alg 1 -gfunc 2 -dfunc 2 -seed 11"},
    {"example_trfcm_euclidean", "", "0.05 20 -diff 0 -epsilon 50000 -delta_sigma 0.5 -side -100 -cl 4 -alg 1 -gfunc 1 -seed 5"},
    {"example_trfcm_normalised", "", "0.05 20 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -cl 3 -alg 1 -gfunc 11 -seed 5"},
    {"example_rivov_mbr", "", "0.05 20 -diff 0 -epsilon 50000 -delta_sigma 0.5 -side -100 -cl 4 -alg 2 -gfunc 3 -dfunc 2 -seed 11"},
    {"example_rivov_min", "", "0.05 32 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -cl 6 -alg 2 -gfunc 3 -dfunc 1 -seed 3"},
    {"example_centra", "", "0.05 20 -diff 0 -epsilon 50000 -delta_sigma 0.5 -side -100 -alg 3 -dfunc 2"},
    {"example_txcentra", "", "0.05 20 -diff 0 -epsilon 50000 -delta_sigma 0.5 -side -100 -alg 4 -dfunc 1"},
    {"example_sampling", "", "0.05 16 -diff 0.5 -delta_sigma 0.6 -side -80 -cl 6 -alg 5"},
    // A larger shared set: 500 hurricanes, enough trajectories to spread over every thread.
    {"medium_trfcm", "hurricanes/hurricanes_medium_tn.txt", "0.05 16 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -cl 5 -alg 1 -gfunc 2 -dfunc 2 -seed 7"},
    {"medium_rivov", "hurricanes/hurricanes_medium_tn.txt", "0.05 32 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -cl 8 -alg 2 -gfunc 3 -dfunc 2 -seed 7"},
    {"medium_centra", "hurricanes/hurricanes_medium_tn.txt", "0.05 32 -diff 0 -epsilon 0 -delta_sigma 0.5 -side -100 -alg 3 -dfunc 2"},
    {"medium_txcentra", "hurricanes/hurricanes_medium_tn.txt", "0.05 20 -diff 0 -epsilon 20000 -delta_sigma 0.5 -side -100 -alg 4 -dfunc 2"},
    {"medium_sampling", "hurricanes/hurricanes_medium.txt", "0.05 16 -diff 0.5 -delta_sigma 0.6 -side -80 -cl 6 -alg 5"},
};

// googletest finds this by argument lookup and prints the case readably instead of as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name << ": " << c.args; }

struct Outcome {
    RunResult r;
    std::vector<std::string> files;
};

// The input is copied in under the fixed name in.txt, so the command line and the file listing
// don't depend on where the data came from. The listing is taken after the run and so includes
// in.txt itself.
Outcome run_in(const TempDir& dir, const std::string& input, const std::vector<std::string>& args) {
    write_text(dir.file("in.txt"), read_file(input));
    std::vector<std::string> all{"in.txt"};
    all.insert(all.end(), args.begin(), args.end());
    Outcome o;
    o.r = run_cli(dir.path(), all);
    o.files = files_below(dir.path());
    return o;
}

// Each "D+.DDDD sec" (the elapsed-time figure) becomes "<t> sec".
std::string mask_seconds(const std::string& s) {
    // Past the end this is false, which lets the test below look ahead from j without its own
    // length checks. Once digit(j + 4) holds, j + 5 is at most the size, so compare cannot throw.
    auto digit = [&](size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; };
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = i;
        while (digit(j)) ++j;
        // In "12.3456 sec" j stops at the point, four digits follow, and " sec" starts at j + 5.
        // With five decimals, as in "1.23456 sec", the text at j + 5 is "6 se", so nothing is
        // masked.
        if (j > i && j < s.size() && s[j] == '.' && digit(j + 1) && digit(j + 2) && digit(j + 3) && digit(j + 4) &&
            s.compare(j + 5, 4, " sec") == 0) {
            out += "<t> sec";
            // Skips the point, four decimals and " sec": 1 + 4 + 4 = 9 characters.
            i = j + 9;
        } else if (j > i) {
            // The digit run is copied whole, so a later pass never starts in the middle of a
            // number.
            out.append(s, i, j - i);
            i = j;
        } else {
            out += s[i++];
        }
    }
    return out;
}

class Threads : public ::testing::TestWithParam<Case> {};

TEST_P(Threads, ManyThreadsGiveTheSerialRun) {
    const Case& c = GetParam();
    const std::string input = *c.data ? shared_data(c.data) : example_data();
    // An empty path means the data set is absent; the case is skipped before any run starts.
    if (input.empty()) GTEST_SKIP() << "no shared data set " << c.data << " beside the checkout";
    const std::vector<std::string> args = words(c.args);

    TempDir serial_dir;
    // A copy, so that `args` stays free of a thread option for the runs below.
    std::vector<std::string> serial_args = args;
    serial_args.insert(serial_args.end(), {"-threads", "1"});
    const Outcome serial = run_in(serial_dir, input, serial_args);
    // Fatal, because two runs that fail in the same way would otherwise compare as equal.
    ASSERT_EQ(serial.r.exit_code, 0) << serial.r.err;
    ASSERT_GT(serial.files.size(), 1u);  // the input and at least its echo

    // 8 threads on any machine, and the default: every hardware thread.
    for (const char* threads : {"8", ""}) {
        SCOPED_TRACE(*threads ? std::string("-threads ") + threads : std::string("default threads"));
        // A fresh directory for each run keeps files of an earlier one out of the listing.
        TempDir dir;
        std::vector<std::string> a = args;
        // For "" the option is left out altogether, not passed with an empty value.
        if (*threads) a.insert(a.end(), {"-threads", threads});
        const Outcome many = run_in(dir, input, a);
        EXPECT_EQ(many.r.exit_code, serial.r.exit_code);
        EXPECT_EQ(mask_seconds(many.r.out), mask_seconds(serial.r.out));
        EXPECT_EQ(many.r.err, serial.r.err);
        // Fatal, since the loop below reads each name from both directories. The comparison also
        // depends on both listings having the same order.
        ASSERT_EQ(many.files, serial.files);
        for (const auto& f : serial.files)
            EXPECT_TRUE(same_result_file(f, dir.read(f), serial_dir.read(f))) << f << " differs";
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Threads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace
