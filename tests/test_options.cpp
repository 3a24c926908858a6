// The words of the command line: integers beyond their type's range, the density threshold and
// epsilon read as numbers, the cap of -restarts, words written as options that are none of the
// program's, and options written before the positionals. The program runs on real files; the parser
// and the checks are also called in this process.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>

#include "main.h"
#include "test_util.h"
#include "untra/options.hpp"

using namespace testutil;

namespace {

const std::string kStart = "+ Start...\n";

// Two straight tracks 6 apart, three samples each.
const char kTwoTracks[] = "a 3 0 0 0 5 4 0 10 8 0\nb 3 0 0 6 5 4 6 10 8 6\n";

std::string int_range(const char* name, const char* written) {
    return std::string(name) + " is out of range: " + written + " (the range is -2147483648 to 2147483647)\n";
}

untra::CommandLine parse(const std::vector<std::string>& words) {
    std::vector<const char*> v;
    for (const std::string& w : words) v.push_back(w.c_str());
    v.push_back(nullptr);
    return untra::parse_command_line(static_cast<int>(words.size()), v.data());
}

// The files of a run's folder, the manifest without the arguments it names.
std::map<std::string, std::string> results(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& f : files_below(dir.path()))
        files[f] = f == "runID.manifest" ? without_arguments(dir.read(f)) : dir.read(f);
    return files;
}

// ---- refused words ----------------------------------------------------------------------------

struct Refusal {
    const char* name;
    std::vector<std::string> args;  // after in.txt
    std::string line;               // on the error stream, after "+ Start...\n"
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class RefusedWord : public ::testing::TestWithParam<Refusal> {};

// atoi keeps the low 32 bits of what it reads: each of these ran with another number than written
// (tau 4294967297 with one slice, -cl 4294967298 with two clusters). Now the run stops with the
// line naming the word, before it reads the data: nothing on the output stream, no file written.
TEST_P(RefusedWord, OneLineNamingItAndExitOne) {
    const Refusal& c = GetParam();
    TempDir dir;
    dir.write("in.txt", kTwoTracks);
    std::vector<std::string> args{"in.txt"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult r = run_cli(dir.path(), args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err, kStart + c.line);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files_below(dir.path()), std::vector<std::string>{"in.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Options, RefusedWord,
    ::testing::Values(
        Refusal{"TauWrapsToOne", {"0.5", "4294967297", "-alg", "3"}, int_range("tau", "4294967297")},
        Refusal{"TauNegativeWrapsToOne", {"0.5", "-4294967295", "-alg", "3"}, int_range("tau", "-4294967295")},
        Refusal{"ClustersWrapToTwo", {"0.5", "4", "-alg", "2", "-cl", "4294967298"}, int_range("-cl", "4294967298")},
        // atoi reads 3 of 3e9: the number written is beyond the range all the same
        Refusal{"ClustersWithExponent", {"0.5", "4", "-alg", "2", "-cl", "3e9"}, int_range("-cl", "3e9")},
        Refusal{"AlgorithmWrapsToTwo", {"0.5", "4", "-alg", "4294967298"}, int_range("-alg", "4294967298")},
        Refusal{"GfuncWrapsToThree", {"0.5", "4", "-alg", "2", "-gfunc", "4294967299"}, int_range("-gfunc", "4294967299")},
        Refusal{"DfuncWrapsToTwo", {"0.5", "4", "-alg", "3", "-dfunc", "-4294967294"}, int_range("-dfunc", "-4294967294")},
        Refusal{"ThreadsWrapToOne", {"0.5", "4", "-alg", "3", "-threads", "4294967297"}, int_range("-threads", "4294967297")},
        Refusal{"RestartsWrapToOne", {"0.5", "4", "-alg", "2", "-restarts", "4294967297"},
                int_range("-restarts", "4294967297")},
        Refusal{"MaxNTrajsOfTwentyDigits", {"0.5", "4", "-alg", "3", "-max_n_trajs", "99999999999999999999"},
                int_range("-max_n_trajs", "99999999999999999999")},
        Refusal{"SkipNTrajsBelowTheRange", {"0.5", "4", "-alg", "3", "-skip_n_trajs", "-2147483649"},
                int_range("-skip_n_trajs", "-2147483649")},
        // the number the text reads as: hexadecimal, which atoi reads as 0
        Refusal{"MaxNPointsInHexadecimal", {"0.5", "4", "-alg", "3", "-max_n_points", " 0x100000000 and more"},
                int_range("-max_n_points", "0x100000000")},
        // a seed is 32 bits written signed or unsigned
        Refusal{"SeedBeyond32Bits", {"0.5", "4", "-alg", "2", "-seed", "4294967296"},
                "-seed is out of range: 4294967296 (the range is -2147483648 to 4294967295)\n"},
        Refusal{"SeedBelow32Bits", {"0.5", "4", "-alg", "2", "-seed", "-2147483649"},
                "-seed is out of range: -2147483649 (the range is -2147483648 to 4294967295)\n"},
        Refusal{"RestartsBeyondTheCap", {"0.5", "4", "-alg", "2", "-restarts", "10001"},
                "-restarts must be at most 10000; it is 10001\n"},
        // read as 0 by atoi and accepted before: every cell dense
        Refusal{"DensityNegative", {"0.5", "4", "-alg", "3", "-density", "-5"},
                "-density must be a number of 0 or more; it is -5\n"},
        Refusal{"DensityNegativeFraction", {"0.5", "4", "-alg", "1", "-density", "-0.5"},
                "-density must be a number of 0 or more; it is -0.5\n"},
        Refusal{"DensityNaN", {"0.5", "4", "-alg", "3", "-density", "nan"},
                "-density must be a number of 0 or more; it is nan\n"},
        Refusal{"EpsilonInfinite", {"0.5", "4", "-alg", "3", "-epsilon", "inf"},
                "-epsilon must be a finite number; it is inf\n"},
        Refusal{"EpsilonBeyondTheLargestDouble", {"0.5", "4", "-alg", "2", "-epsilon", "1e400"},
                "-epsilon must be a finite number; it is inf\n"},
        // a refused word comes before the checks of the values read
        Refusal{"WordBeforeTheSideOfZero", {"0.5", "4", "-alg", "3", "-side", "0", "-cl", "4294967298"},
                int_range("-cl", "4294967298")}),
    [](const ::testing::TestParamInfo<Refusal>& p) { return std::string(p.param.name); });

// ---- values read as written -------------------------------------------------------------------

struct Reading {
    const char* name;
    std::vector<std::string> options;  // after in.txt 0.5 4
    std::function<long long(const untra::Options&)> field;
    long long value;
};

void PrintTo(const Reading& c, std::ostream* os) { *os << c.name; }

class ReadAsWritten : public ::testing::TestWithParam<Reading> {};

// The ends of each range and the texts atoi reads in part are taken as before, without a problem.
TEST_P(ReadAsWritten, WithoutAProblem) {
    const Reading& c = GetParam();
    std::vector<std::string> words{"untra", "in.txt", "0.5", "4"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    const untra::CommandLine cl = parse(words);
    EXPECT_TRUE(cl.problems.empty()) << cl.problems.front().message;
    EXPECT_EQ(c.field(cl.options), c.value);
}

long long clusters(const untra::Options& o) { return o.clusters; }
long long seed(const untra::Options& o) { return o.seed ? static_cast<long long>(*o.seed) : -1; }
long long density(const untra::Options& o) { return o.density ? *o.density : -1; }

INSTANTIATE_TEST_SUITE_P(
    Options, ReadAsWritten,
    ::testing::Values(
        Reading{"ClustersLargestInt", {"-cl", "2147483647"}, clusters, INT_MAX},
        Reading{"ClustersSmallestInt", {"-cl", "-2147483648"}, clusters, INT_MIN},
        Reading{"ClustersDigitPrefix", {"-cl", " 7x"}, clusters, 7},
        Reading{"ClustersExponentWithinTheRange", {"-cl", "1e9"}, clusters, 1},
        Reading{"ClustersJustBelowTheEnd", {"-cl", "2147483647.5"}, clusters, INT_MAX},
        Reading{"ClustersNotANumber", {"-cl", "many"}, clusters, 0},
        Reading{"SeedLargestUnsigned", {"-seed", "4294967295"}, seed, 4294967295LL},
        Reading{"SeedMinusOneIsTheSame", {"-seed", "-1"}, seed, 4294967295LL},
        Reading{"SeedSmallestInt", {"-seed", "-2147483648"}, seed, 2147483648LL},
        // the density threshold is a number like the minimum support: held at the int range above it
        Reading{"DensityHeldAt1e300", {"-density", "1e300"}, density, INT_MAX},
        Reading{"DensityHeldJustAboveTheRange", {"-density", "2147483648"}, density, INT_MAX},
        Reading{"DensityHeldWhereAtoiWraps", {"-density", "4294967297"}, density, INT_MAX},
        Reading{"DensityWholePart", {"-density", "7.9"}, density, 7},
        Reading{"DensityNotANumber", {"-density", "abc"}, density, 0},
        Reading{"RestartsAtTheCap", {"-restarts", "10000"},
                [](const untra::Options& o) { return static_cast<long long>(o.restarts); }, 10000}),
    [](const ::testing::TestParamInfo<Reading>& p) { return std::string(p.param.name); });

TEST(Options, TauAtTheEndsOfItsRange) {
    for (const long long tau : {2147483647LL, -2147483648LL}) {
        const untra::CommandLine cl = parse({"untra", "in.txt", "0.5", std::to_string(tau)});
        EXPECT_TRUE(cl.problems.empty());
        EXPECT_EQ(cl.options.tau, tau);
    }
}

// A -density beyond the int range makes no cell dense: the results of the largest int, where
// atoi's 1 of 1e300 and of 4294967297 made every cell dense.
TEST(Options, DensityBeyondTheIntRangeIsHeldAtIt) {
    auto run = [](const std::string& density) {
        TempDir dir;
        dir.write("in.txt", kTwoTracks);
        const RunResult r = run_cli(dir.path(), {"in.txt", "0.5", "4", "-alg", "3", "-side", "2", "-density", density});
        EXPECT_EQ(r.exit_code, 0) << density << ": " << r.err;
        EXPECT_NE(r.out.find("Density threshold: 2147483647\n"), std::string::npos) << density << ": " << r.out;
        return results(dir);
    };
    const auto reference = run("2147483647");
    EXPECT_EQ(run("1e300"), reference);
    EXPECT_EQ(run("4294967297"), reference);
}

// The checks of Options, which the C API and Python reach without the command line.
TEST(Options, ChecksOfTheLibrary) {
    struct Case {
        const char* name;
        std::function<void(untra::Options&)> set;
        const char* problem;  // "" for none
    } cases[] = {
        {"EpsilonInfinite", [](untra::Options& o) { o.epsilon = INFINITY; }, "-epsilon must be a finite number; it is inf\n"},
        {"EpsilonMinusInfinity", [](untra::Options& o) { o.epsilon = -INFINITY; },
         "-epsilon must be a number of 0 or more; it is -inf\n"},
        {"DensityNegative", [](untra::Options& o) { o.density = -1; }, "-density must be a number of 0 or more; it is -1\n"},
        {"DensityZero", [](untra::Options& o) { o.density = 0; }, ""},
        {"RestartsAboveTheCap", [](untra::Options& o) { o.restarts = INT_MAX; },
         "-restarts must be at most 10000; it is 2147483647\n"},
        {"RestartsAtTheCap", [](untra::Options& o) { o.restarts = untra::kMaxRestarts; }, ""},
        // the algorithms without starts do not read -restarts
        {"RestartsOfCenTra", [](untra::Options& o) { o.algorithm = untra::Algorithm::CenTra, o.restarts = 10001; }, ""},
        // nor T_Sampling the density threshold and epsilon
        {"EpsilonOfSampling", [](untra::Options& o) { o.algorithm = untra::Algorithm::TSampling, o.epsilon = INFINITY; }, ""},
    };
    for (const Case& c : cases) {
        untra::Options o;
        o.algorithm = untra::Algorithm::RivOvEDED;
        o.distance = untra::TrajectoryDistance::ERP;
        o.min_support = 0.5;
        o.tau = 4;
        c.set(o);
        const std::vector<untra::Problem> problems = untra::validate(o);
        EXPECT_EQ(problems.empty() ? std::string() : problems.front().message, c.problem) << c.name;
    }
}

// ---- unknown options ----------------------------------------------------------------------------

struct Typo {
    const char* name;
    std::vector<std::string> words;  // put into the reference run's command line
    std::string warnings;
};

void PrintTo(const Typo& c, std::ostream* os) { *os << c.name; }

class UnknownOption : public ::testing::TestWithParam<Typo> {};

const std::vector<std::string> kReference = {"in.txt", "0.05", "8", "-alg", "3", "-side", "-50", "-epsilon", "50000"};

// A mistyped option ran with the defaults and said nothing. The run still goes on as asked, and a
// warning line after "+ Start..." is the only change to its streams and files.
TEST_P(UnknownOption, WarnedAndTheRunUnchanged) {
    const Typo& c = GetParam();
    TempDir a, b;
    for (const TempDir* d : {&a, &b}) write_text(d->file("in.txt"), read_file(example_data()));
    const RunResult plain = run_cli(a.path(), kReference);
    std::vector<std::string> args = kReference;
    args.insert(args.begin() + 5, c.words.begin(), c.words.end());
    const RunResult typo = run_cli(b.path(), args);
    ASSERT_EQ(plain.exit_code, 0) << plain.err;
    EXPECT_EQ(typo.exit_code, 0);
    EXPECT_EQ(typo.out, plain.out);
    ASSERT_EQ(plain.err.rfind(kStart, 0), 0u);
    EXPECT_EQ(typo.err, kStart + c.warnings + plain.err.substr(kStart.size()));
    EXPECT_EQ(results(b), results(a));
}

INSTANTIATE_TEST_SUITE_P(
    Options, UnknownOption,
    ::testing::Values(
        Typo{"TwoHyphens", {"--cl", "3"}, "warning: unknown option --cl (did you mean -cl?)\n"},
        Typo{"LongerName", {"-clusters", "3"}, "warning: unknown option -clusters (did you mean -cl?)\n"},
        Typo{"OneLetterMore", {"-seeed", "5"}, "warning: unknown option -seeed (did you mean -seed?)\n"},
        Typo{"Capitals", {"-Threads", "2"}, "warning: unknown option -Threads (did you mean -threads?)\n"},
        Typo{"HyphenForUnderscore", {"-no-interpolate"},
             "warning: unknown option -no-interpolate (did you mean -no_interpolate?)\n"},
        Typo{"NothingClose", {"-xyzzy"}, "warning: unknown option -xyzzy\n"},
        Typo{"Two", {"-foo", "1", "-sid", "2"},
             "warning: unknown option -foo\nwarning: unknown option -sid (did you mean -side?)\n"}),
    [](const ::testing::TestParamInfo<Typo>& p) { return std::string(p.param.name); });

// Negative numbers, the value words of options and the program's own words are not unknown options.
TEST(Options, WordsThatAreNoUnknownOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"-side", "-100"},       {"-runID", "-r"},     {"-static", "-x"},        {"-epsilon", "-inf"},
        {"-svg", "-picture.svg"}, {"-cl", "-alg"},     {"-5"},                   {"-.5"},
        {"-nan"},                {"-"},                {"-help"},                {"--version"},
        {"-output_table", "-smallest_regions", "-print_density", "-semi_static", "-no_interpolate", "-progress"},
    };
    for (const auto& words : cases) {
        std::vector<std::string> all{"untra", "in.txt", "0.5", "4"};
        all.insert(all.end(), words.begin(), words.end());
        const untra::CommandLine cl = parse(all);
        EXPECT_TRUE(cl.warnings.empty()) << words[0] << ": " << (cl.warnings.empty() ? "" : cl.warnings[0]);
        EXPECT_EQ(cl.positionals_line, "") << words[0];
    }
    // nor any word of the export's vector
    char** v = untra::CreateInParamsStr("./in.txt", 0.5, 4, 0.25, 3, 0.5, -50, 3, 2, 4, 2);
    const untra::CommandLine cl = untra::parse_command_line(19, v);
    untra::ReleaseInParamsStr(v);
    EXPECT_TRUE(cl.warnings.empty());
    EXPECT_TRUE(cl.problems.empty());
}

// A warning is one line whatever the word holds.
TEST(Options, WarningOfAWordWithALineBreak) {
    const untra::CommandLine cl = parse({"untra", "in.txt", "0.5", "4", "-a\nb"});
    ASSERT_EQ(cl.warnings.size(), 1u);
    EXPECT_EQ(cl.warnings[0], "warning: unknown option -a?b\n");
}

// ---- options before the positionals --------------------------------------------------------------

struct Order {
    const char* name;
    std::vector<std::string> args;
    std::string line;  // before the usage
};

void PrintTo(const Order& c, std::ostream* os) { *os << c.name; }

class OptionsFirst : public ::testing::TestWithParam<Order> {};

// An option among the three positionals read as the input file (not found), the minimum support or
// tau: one line saying that they come first, the syntax's status 2, nothing read or written.
TEST_P(OptionsFirst, OneLineAndExitTwo) {
    const Order& c = GetParam();
    TempDir dir;
    dir.write("in.txt", kTwoTracks);
    const RunResult r = run_cli(dir.path(), c.args);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.err, c.line + ": the input file, min_support and tau come first: " + UNTRA_CLI +
                         " input_file min_support tau [OPTIONS]\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(files_below(dir.path()), std::vector<std::string>{"in.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionsFirst,
    ::testing::Values(Order{"ClustersFirst", {"-cl", "3", "in.txt", "0.05", "16"}, "-cl is an option and no file has that name"},
                      Order{"UnknownFirst", {"--alg", "3", "in.txt", "0.5", "4"}, "--alg is an option and no file has that name"},
                      Order{"AsTheMinimumSupport", {"in.txt", "-cl", "3", "0.05", "16"}, "-cl is an option"},
                      Order{"AsTau", {"in.txt", "0.5", "-alg", "3", "4"}, "-alg is an option"}),
    [](const ::testing::TestParamInfo<Order>& p) { return std::string(p.param.name); });

// A file whose name starts with a hyphen is still the input file.
TEST(Options, InputFileNamedLikeAnOption) {
    TempDir dir;
    dir.write("-tracks", kTwoTracks);
    const RunResult r = run_cli(dir.path(), {"-tracks", "0.5", "4", "-alg", "3", "-side", "2"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(without_warnings(r.err), kStart);
    EXPECT_TRUE(exists(dir.file("-tracks_traj.wkt")));
}

}  // namespace
