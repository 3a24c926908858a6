// Whole runs of the command-line program compared byte for byte with recorded outputs (every file,
// both streams and the exit status): the shared real data sets beside the checkout, and the golden
// runs of every algorithm on the bundled example under tests/golden (tests/golden/make.sh records them).
#include <gtest/gtest.h>

#include <regex>

#include "test_util.h"

using namespace testutil;

namespace {

// A run's manifest and lock are records of the run, not results; advisory "warning: " lines are not
// part of the recorded streams.
bool is_result(const std::string& name) {
    auto ends = [&](const char* s) {
        const std::string e(s);
        return name.size() >= e.size() && name.compare(name.size() - e.size(), e.size(), e) == 0;
    };
    return !ends(".manifest") && !ends(".lock");
}

std::string without_warnings(const std::string& err) {
    return std::regex_replace(err, std::regex("(^|\n)warning: [^\n]*\n"), "$1");
}

// Runs `input` as in.txt of a fresh folder with `args` and compares with the recorded folder `dir`.
void expect_recorded_run(const std::string& dir, const std::string& input, const std::string& arg_line) {
    std::vector<std::string> args{"in.txt"};
    std::istringstream words(arg_line);
    for (std::string w; words >> w;) args.push_back(w);

    TempDir work;
    write_text(work.file("in.txt"), read_file(input));
    RunResult r = run_cli(work.path(), args);
    std::remove(work.file("in.txt").c_str());

    EXPECT_EQ(std::to_string(r.exit_code) + "\n", read_file(dir + "/exit"));
    const std::string masked = std::regex_replace(r.out, std::regex("[0-9]+\\.[0-9]{4} sec"), "<t> sec");
    EXPECT_EQ(masked, read_file(dir + "/stdout"));
    EXPECT_EQ(without_warnings(r.err), read_file(dir + "/stderr"));
    const auto want = files_below(dir + "/files");
    std::vector<std::string> got;
    for (const auto& f : files_below(work.path()))
        if (is_result(f)) got.push_back(f);
    EXPECT_EQ(got, want);
    for (const auto& f : want) EXPECT_TRUE(read_file(work.file(f)) == read_file(dir + "/files/" + f)) << f << " differs";
}

std::string test_name(const ::testing::TestParamInfo<const char*>& p) {
    std::string n = p.param;
    for (char& c : n)
        if (c == '-') c = '_';
    return n;
}

class Vector : public ::testing::TestWithParam<const char*> {};

TEST_P(Vector, MatchesRecordedRun) {
    const std::string dir = std::string(UNTRA_SHARED_DATA) + "/vectors/" + GetParam();
    if (!exists(dir + "/args")) GTEST_SKIP() << "no shared vectors beside the checkout";
    std::istringstream args_file(read_file(dir + "/args"));
    std::string rel, line;
    std::getline(args_file, rel);
    std::getline(args_file, line);
    expect_recorded_run(dir, std::string(UNTRA_SHARED_DATA) + "/data/" + rel, line);
}

INSTANTIATE_TEST_SUITE_P(Shared, Vector,
                         ::testing::Values("rivov-hurricanes", "rivov-hurricanes-eps0-dfunc1", "trfcm-geolife-nointerp",
                                           "txcentra-icebergs", "sampling-hurricanes-raw"),
                         test_name);

class Golden : public ::testing::TestWithParam<const char*> {};

TEST_P(Golden, MatchesRecordedRun) {
    const std::string dir = std::string(UNTRA_SOURCE_DIR) + "/tests/golden/" + GetParam();
    std::string line = read_file(dir + "/args");
    ASSERT_FALSE(line.empty()) << dir;
    expect_recorded_run(dir, example_data(), line);
}

INSTANTIATE_TEST_SUITE_P(Example, Golden, ::testing::Values("trfcm", "rivov", "centra", "txcentra", "sampling"),
                         test_name);

}  // namespace
