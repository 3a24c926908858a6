// Whole runs of the command-line program compared byte for byte with recorded outputs (every file,
// both streams and the exit status): the shared real data sets beside the checkout, and the golden
// runs of every algorithm on the bundled example under tests/golden (tests/golden/make.sh records them).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "files/sha256.h"

#include "test_util.h"

using namespace testutil;

namespace {

std::vector<std::string> with_records(std::vector<std::string> files, const std::string& stem) {
    for (const auto& f : run_records(stem)) files.push_back(f);
    std::sort(files.begin(), files.end());
    return files;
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
    // Besides the recorded files, the run leaves the lock and the manifest of its stem, which lists
    // exactly these files (the input was removed above) with their checksums.
    EXPECT_EQ(files_below(work.path()), with_records(want, "runID"));
    for (const auto& f : want) EXPECT_TRUE(read_file(work.file(f)) == read_file(dir + "/files/" + f)) << f << " differs";
    const std::string manifest = read_file(work.file("runID.manifest"));
    EXPECT_NE(manifest.find("\n# status " + std::to_string(r.exit_code) + "\n"), std::string::npos) << manifest;
    std::vector<std::string> listed;
    std::istringstream lines(manifest);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        ASSERT_GT(line.size(), 66u) << line;
        const std::string name = line.substr(66);
        listed.push_back(name);
        uint64_t size = 0;
        EXPECT_EQ(line.substr(0, 64), untra::sha256_of_file(work.file(name), size)) << name;
        EXPECT_NE(manifest.find("# size " + std::to_string(size) + " " + name + "\n"), std::string::npos) << name;
    }
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, want);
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
