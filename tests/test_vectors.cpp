// Whole runs of the command-line program on the shared real data sets, compared byte for byte with
// their recorded outputs (every file, both streams and the exit status).
#include <gtest/gtest.h>

#include <regex>

#include "test_util.h"

using namespace testutil;

namespace {

std::string vectors_dir() { return std::string(UNTRA_SHARED_DATA) + "/vectors"; }


class Vector : public ::testing::TestWithParam<const char*> {};

TEST_P(Vector, MatchesRecordedRun) {
    const std::string dir = vectors_dir() + "/" + GetParam();
    if (!exists(dir + "/args")) GTEST_SKIP() << "no shared vectors beside the checkout";
    std::istringstream args_file(read_file(dir + "/args"));
    std::string rel, line;
    std::getline(args_file, rel);
    std::getline(args_file, line);
    std::vector<std::string> args{"in.txt"};
    std::istringstream words(line);
    for (std::string w; words >> w;) args.push_back(w);

    TempDir work;
    write_text(work.file("in.txt"), read_file(std::string(UNTRA_SHARED_DATA) + "/data/" + rel));
    RunResult r = run_cli(work.path(), args);
    std::remove(work.file("in.txt").c_str());

    EXPECT_EQ(std::to_string(r.exit_code) + "\n", read_file(dir + "/exit"));
    const std::string masked = std::regex_replace(r.out, std::regex("[0-9]+\\.[0-9]{4} sec"), "<t> sec");
    EXPECT_EQ(masked, read_file(dir + "/stdout"));
    EXPECT_EQ(r.err, read_file(dir + "/stderr"));
    const auto want = files_below(dir + "/files");
    EXPECT_EQ(files_below(work.path()), want);
    for (const auto& f : want) EXPECT_TRUE(read_file(work.file(f)) == read_file(dir + "/files/" + f)) << f << " differs";
}

INSTANTIATE_TEST_SUITE_P(Shared, Vector,
                         ::testing::Values("rivov-hurricanes", "trfcm-geolife-nointerp", "txcentra-icebergs",
                                           "sampling-hurricanes-raw"),
                         [](const ::testing::TestParamInfo<const char*>& p) {
                             std::string n = p.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

}  // namespace
