// The run driver's argument vector: help and syntax texts, the option table with its value tests,
// the export's vector built by CreateInParamsStr, and the exit statuses of the command-line program.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

#include "main.h"
#include "test_util.h"

using namespace testutil;

namespace {

const char kHelpText[] =
    "Full list of options available for this software: \n"
    "\t -density NN      \t(default value = min_sup) \n"
    "\t -diff NN      \t(default value = 0)\n"
    "\t -epsilon NN      \t(default value = 0)\n"
    "\t -delta_sigma NN      \t(default value = 1.0)\n"
    "\t -side NN         \t(default value = 1/100 of diameter)\n"
    "\t -gfunc NN \t(default value = 2)\n"
    "\t -dfunc NN \t(default value = 2)\n"
    "\t -cl NN\t(default value = 2\n"
    "\t -alg NN\t(default value = 1)\n"
    "\t -runID STR\t(default value = runID)\n"
    "\t -no_interpolate  \t(default value = OFF)\n"
    "List of debug options: \n"
    "\t -max_n_trajs NN  \t(default value = infinite)\n"
    "\t -max_n_points NN \t(default value = infinite)\n"
    "\t -skip_n_trajs NN \t(default value = 0)\n"
    "\t -print_density\t\t(default value = OFF)\n"
    "More options: \n"
    "\t -seed NN\t(default value = the clock)\n"
    "\t -threads NN\t(default value = 0: all hardware threads)\n"
    "\t -init even|spread\t(default value = even)\n"
    "\t -restarts NN\t(default value = 1)\n"
    "\t -max_iter NN\t(default value = 10)\n"
    "\t -keep_best\t(default value = OFF)\n"
    "\t -medoids\t(default value = OFF: the passes move medoids, the centroids grown from their clusters)\n"
    "\t -squares\t(default value = OFF: -gfunc 4 aligns by the least mean square of the region distances)\n"
    "\t -cl auto|FROM:TO\t(the number of clusters chosen by -cl_index; auto = 2:12)\n"
    "\t -cl_index xb|fs\t(default value = xb: Xie-Beni; fs: fuzzy silhouette)\n"
    "\t -time common|own\t(default value = common)\n"
    "\t -extent full|robust\t(default value = full)\n"
    "\t -epsilon_own NN\t(default value = 0: every trajectory widened by -epsilon)\n"
    "\t -growth_scatter NN\t(default value = 0: every member grows its centroid)\n"
    "\t -preset robust\t(the recommended settings; options given beside it override them)\n"
    "\t -max_memory BYTES\t(default value = half the machine's memory)\n"
    "\t -max_output BYTES\t(default value = 4 GB)\n"
    "\t -gis FILE\t(GIS layers: .gpkg, .geojson, .shp or .csv)\n"
    "\t -crs CRS\t(default value = the .prj beside the input)\n"
    "\t -svg FILE\t(a picture of the run)\n"
    "\t -memberships FILE\t(the memberships as CSV)\n"
    "\t -progress\t(default value = OFF)\n"
    "\t -help, -h, --help\t(this list); --version\n"
    "------------------------------------------------------------\n";

std::string syntax_text(const std::string& program) {
    return "Syntax:\n\t" + program + " input_file min_support tau [OPTIONS]\n"
           "\t *** Type -help for help and full list of options ***\n";
}

// Two straight tracks 6 apart, three samples each: x 0..8, y 0..6, t 0..10. With side 2 the grid
// has 8/2 + 4 = 8 and 6/2 + 4 = 7 as its last-minus-first column and row indices.
const char kTwoTracks[] = "a 3 0 0 0 5 4 0 10 8 0\nb 3 0 0 6 5 4 6 10 8 6\n";

struct Call {
    int result = 0;  // status_of the driver's outcome
    std::string out, err;
};

// The driver's outcome as the number these tests compare: -1 after the help, version or syntax
// text, 0 after a completed run, 1 after a failed one, 2 after an interrupted one.
int status_of(untra::DriveOutcome outcome) {
    switch (outcome) {
        case untra::DriveOutcome::done: return 0;
        case untra::DriveOutcome::failed: return 1;
        case untra::DriveOutcome::interrupted: return 2;
        case untra::DriveOutcome::help:
        case untra::DriveOutcome::version:
        case untra::DriveOutcome::syntax: return -1;
    }
    return 1;
}

// A run leaves the standard output stream in fixed notation at the precision of its last report
// line. The report keeps that format on a stream of its own, so every call starts afresh, as the
// first run of a process does.

// The folder the result stem of the driver calls below is put in.
std::string g_run_folder;

// Runs the driver in this process on `args` (argc = args.size()). The entry at argc is a null pointer,
// as in a program's own argv, unless `at_argc` supplies a text for it (as the export's vector does).
Call drive(const std::vector<std::string>& args, const char* at_argc = nullptr) {
    std::vector<std::string> texts = args;
    std::vector<char*> v;
    for (auto& s : texts) v.push_back(&s[0]);
    std::string extra = at_argc ? at_argc : "";
    v.push_back(at_argc ? &extra[0] : nullptr);

    std::ostringstream out, err;
    const std::string stem = "res";
    untra::DriverIO io;
    io.out = &out;
    io.err = &err;
    io.folder = g_run_folder;
    io.stem = &stem;
    Call c;
    c.result = status_of(untra::drive(static_cast<int>(args.size()), v.data(), io));
    c.out = out.str();
    c.err = err.str();
    return c;
}

// The run report line: from "file:" to the end of the output.
std::string report(const std::string& out) {
    size_t p = out.find("file:");
    return p == std::string::npos ? std::string() : out.substr(p);
}

class DriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_.write("in.txt", kTwoTracks);
        path_ = dir_.file("in.txt");
        g_run_folder = dir_.path() + "/";
    }
    // input path, min_support 0.5, tau 4, then the options
    std::vector<std::string> with(std::vector<std::string> options) const {
        std::vector<std::string> a{"untra", path_, "0.5", "4"};
        a.insert(a.end(), options.begin(), options.end());
        return a;
    }

    TempDir dir_;
    std::string path_;
};

// ---- help and syntax ----------------------------------------------------------------------

TEST_F(DriverTest, HelpTextToTheByte) {
    for (const char* word : {"-help", "--help", "-h"}) {
        Call c = drive({"untra", word});
        EXPECT_EQ(c.result, -1) << word;
        EXPECT_EQ(c.err, kHelpText) << word;
        EXPECT_EQ(c.out, "") << word;
    }
}

TEST_F(DriverTest, VersionLine) {
    Call c = drive({"untra", "--version"});
    EXPECT_EQ(c.result, -1);
    EXPECT_EQ(c.out, "untra 1.0.0\n");
    EXPECT_EQ(c.err, "");
}

TEST_F(DriverTest, SyntaxTextShowsEntryZero) {
    struct Case {
        std::vector<std::string> args;
    } cases[] = {
        {{"some/prog name"}},                 // argc 1
        {{"some/prog name", "-hel"}},         // argc 2, not the help word
        {{"some/prog name", "-help", "x"}},   // the help word counts only alone
        {{"some/prog name", "--version", "x"}},
        {{"some/prog name", path_, "0.5"}},   // argc 3
    };
    for (const auto& k : cases) {
        Call c = drive(k.args);
        EXPECT_EQ(c.result, -1) << k.args.size();
        EXPECT_EQ(c.err, syntax_text("some/prog name")) << k.args.size();
        EXPECT_EQ(c.out, "");
    }
}

// ---- stops before loading -----------------------------------------------------------------

TEST_F(DriverTest, MissingInputFileStopsWithOne) {
    // the line on the standard output stays; the error stream names the file and the reason
    Call c = drive({"untra", dir_.file("nothing.txt"), "0.5", "4"});
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.out, "cannot find the file\n");
    EXPECT_EQ(c.err, "+ Start...\ncannot open the file " + dir_.file("nothing.txt") + ": No such file or directory\n");
    // a folder given as the input
    c = drive({"untra", dir_.path(), "0.5", "4"});
    EXPECT_EQ(c.result, 1);
    EXPECT_EQ(c.out, "cannot find the file\n");
    EXPECT_EQ(c.err, "+ Start...\ncannot open the file " + dir_.path() + ": Is a directory\n");
}

TEST_F(DriverTest, SideOfZeroIsRejected) {
    const char* msg = "##########The grid side must be greater than 0!\n";
    // the value 0, a text that converts to 0, and the word without a value
    for (auto opts : {std::vector<std::string>{"-side", "0", "-alg", "3"},
                      std::vector<std::string>{"-side", "abc", "-alg", "3"},
                      std::vector<std::string>{"-alg", "3", "-side"}}) {
        Call c = drive(with(opts));
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.out, msg) << opts[1];
        // and its reason on the error stream, as every other refusal has
        EXPECT_EQ(c.err, "+ Start...\n-side must not be 0: a positive side is the cell side, -n cuts the longer extent n times\n");
    }
}

TEST_F(DriverTest, AlgorithmOutsideOneToFiveIsRejected) {
    const struct {
        const char* alg;
        const char* read;  // the value as read, like atoi
    } cases[] = {{"0", "0"}, {"6", "6"}, {"-1", "-1"}, {"abc", "0"}, {"7x", "7"}};
    for (const auto& k : cases) {
        Call c = drive(with({"-alg", k.alg}));
        EXPECT_EQ(c.result, 1) << k.alg;
        EXPECT_EQ(c.out, "") << k.alg;
        EXPECT_EQ(c.err, std::string("+ Start...\n-alg must be 1 (Tr-FCM), 2 (RivOv-E-DED), 3 (CenTra), 4 (TX_CenTra) "
                                     "or 5 (T_Sampling); it is ") + k.read + "\n")
            << k.alg;
    }
    EXPECT_EQ(files_below(dir_.path()), std::vector<std::string>{"in.txt"});
}

// Settings rejected before loading name the value the driver read, which makes the value tests of
// the option table visible without a run.
TEST_F(DriverTest, OptionValuesAsRead) {
    struct Case {
        std::vector<std::string> options;
        const char* err;  // after "+ Start...\n"
    } cases[] = {
        {{"-alg", "1", "-gfunc", "7"}, "-gfunc must be 1, 2, 3, 4 or 11; it is 7\n"},
        {{"-alg", "1", "-gfunc", "12abc"}, "-gfunc must be 1, 2, 3, 4 or 11; it is 12\n"},  // atoi prefix
        {{"-alg", "1", "-gfunc", "x7"}, "-gfunc must be 1, 2, 3, 4 or 11; it is 0\n"},      // no prefix: 0
        // a word given twice: the later occurrence holds
        {{"-alg", "1", "-gfunc", "5", "-gfunc", "7"}, "-gfunc must be 1, 2, 3, 4 or 11; it is 7\n"},
        {{"-alg", "3", "-dfunc", "9", "-dfunc", "4"}, "-dfunc must be 1, 2 or 3; it is 4\n"},
        // -gfunc as the last counted entry is not read (i + 1 < argc), so it stays 2 and -dfunc fails
        {{"-alg", "1", "-dfunc", "9", "-gfunc"}, "-dfunc must be 1, 2 or 3; it is 9\n"},
        // -gfunc is checked for the clustering runs only
        {{"-alg", "3", "-gfunc", "7", "-dfunc", "0"}, "-dfunc must be 1, 2 or 3; it is 0\n"},
        {{"-alg", "3", "-threads", "-2", "x"}, "-threads must be 0 (all hardware threads) or more; it is -2\n"},
        {{"-alg", "2", "-time", "later"}, "-time must be common or own\n"},
        {{"-alg", "2", "-extent", "tight"}, "-extent must be full or robust\n"},
        {{"-preset", "fast"}, "-preset must be robust; it is fast\n"},
        // the preset's -dfunc 1 gives way to a -dfunc given beside it, here one the run rejects
        {{"-dfunc", "5", "-preset", "robust"}, "-dfunc must be 1, 2 or 3; it is 5\n"},
    };
    for (const auto& k : cases) {
        Call c = drive(with(k.options));
        EXPECT_EQ(c.result, 1) << k.err;
        EXPECT_EQ(c.err, std::string("+ Start...\n") + k.err);
        EXPECT_EQ(c.out, "") << k.err;
    }
}

TEST_F(DriverTest, TauBelowOneIsRejected) {
    for (const char* tau : {"0", "-3", "x"}) {
        Call c = drive({"untra", path_, "0.5", tau, "-alg", "3"});
        EXPECT_EQ(c.result, 1);
        EXPECT_EQ(c.err, std::string("+ Start...\nThe number of time slices tau must be at least 1; it is ") +
                             std::to_string(std::atoi(tau)) + "\n");
    }
}

// ---- the entry at argc ----------------------------------------------------------------------

TEST_F(DriverTest, ClusterCountAtArgcReadsNullAsZero) {
    // "-cl" is the last counted entry: its value is entry argc, a null pointer here, read as "" -> 0
    for (const char* alg : {"1", "2"}) {
        Call c = drive(with({"-side", "2", "-alg", alg, "-cl"}));
        EXPECT_EQ(c.result, 1) << alg;
        EXPECT_EQ(c.err,
                  "+ Start...\nThe number of clusters -cl must be from 1 to the number of trajectories, 2; it is 0\n");
        EXPECT_FALSE(exists(dir_.file("res")));
    }
    // the same count given as a value (3 > N) is rejected the same way
    Call c = drive(with({"-side", "2", "-alg", "2", "-cl", "3"}));
    EXPECT_EQ(c.err,
              "+ Start...\nThe number of clusters -cl must be from 1 to the number of trajectories, 2; it is 3\n");
}

TEST_F(DriverTest, AlgorithmAtArgcIsRead) {
    // As in the export's vector: "-alg" is the last counted entry and its value stands at argc.
    Call c = drive(with({"-side", "2", "-alg"}), "3");
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(report(c.out).rfind("file:" + path_ + "\tdensity:0.5\t", 0), 0u) << c.out;
    EXPECT_NE(c.out.find("CenTra size"), std::string::npos);
}

TEST_F(DriverTest, EpsilonAsLastCountedEntryIsIgnored) {
    Call c = drive(with({"-side", "2", "-alg", "3", "-epsilon"}), "5");
    EXPECT_EQ(c.result, 0);
    EXPECT_NE(report(c.out).find("\tepsilon:0.0\t"), std::string::npos) << c.out;
}

TEST_F(DriverTest, StaticFlagNeedsAValue) {
    Call c = drive(with({"-side", "2", "-alg", "3", "-semi_static", "-static"}), "x");
    EXPECT_NE(c.out.find("Semi_static: 1 static: 0\n\n"), std::string::npos) << c.out;
    c = drive(with({"-static", "anything", "-side", "2", "-alg", "3"}));
    EXPECT_NE(c.out.find("Semi_static: 0 static: 1\n\n"), std::string::npos) << c.out;
}

// ---- values reaching the run ----------------------------------------------------------------

TEST_F(DriverTest, ReportShowsTheReadValues) {
    struct Case {
        std::vector<std::string> options;
        const char* fields;  // the report line from "density:" to "cl:N\t"
    } cases[] = {
        // defaults: diff 0, epsilon 0, delta_sigma -1.0 (not the 1.0 of the help text), gfunc 2,
        // dfunc 2, cl 2; side 2 gives -100 / 2 = -50 %
        {{"-side", "2", "-alg", "3"},
         "density:0.5\ttau:4\tdiff_tol:0.00\tepsilon:0.0\tdelta_sigma:-1.000\tside:-50.00% (2.00m)\t"
         "gfunc:2\tdfunc:2\tcl:2\t"},
        {{"-alg", "3", "-side", "2", "-epsilon", "0.3", "-diff", "0.3", "-delta_sigma", "0.75", "-gfunc", "11",
          "-dfunc", "1", "-cl", "3"},
         "density:0.5\ttau:4\tdiff_tol:0.30\tepsilon:0.3\tdelta_sigma:0.750\tside:-50.00% (2.00m)\t"
         "gfunc:11\tdfunc:1\tcl:3\t"},
        // accepted and without effect
        {{"-alg", "3", "-side", "2", "-runID", "r", "-max_n_trajs", "1", "-skip_n_trajs", "1", "-max_n_points",
          "1", "-output_table", "-smallest_regions", "-print_density"},
         "density:0.5\ttau:4\tdiff_tol:0.00\tepsilon:0.0\tdelta_sigma:-1.000\tside:-50.00% (2.00m)\t"
         "gfunc:2\tdfunc:2\tcl:2\t"},
    };
    for (const auto& k : cases) {
        Call c = drive(with(k.options));
        EXPECT_EQ(c.result, 0);
        EXPECT_EQ(report(c.out).rfind("file:" + path_ + "\t" + k.fields, 0), 0u) << c.out;
        EXPECT_EQ(c.err, "+ Start...\n");
    }
}

TEST_F(DriverTest, NoInterpolateFlag) {
    Call c = drive(with({"-side", "2", "-alg", "3", "-no_interpolate"}));
    EXPECT_NE(c.out.find("Num cells y: 7\nCalculating bound without interpolation\nLoading UnTra\n"), std::string::npos)
        << c.out;
    c = drive(with({"-side", "2", "-alg", "3"}));
    EXPECT_NE(c.out.find("Num cells y: 7\nCalculating bound with interpolation\nLoading UnTra\n"), std::string::npos)
        << c.out;
}

TEST_F(DriverTest, NegativeSideIsAccepted) {
    // x 0..1000, y 0..500: -side -50 asks for the longer extent cut 50 times, a side of 20;
    // -100 / -50 = 2 %.
    dir_.write("wide.txt", "a 2 0 0 0 10 1000 500\nb 2 0 0 500 10 1000 0\n");
    Call c = drive({"untra", dir_.file("wide.txt"), "0.5", "4", "-alg", "3", "-side", "-50"});
    EXPECT_EQ(c.result, 0) << c.err;
    EXPECT_NE(c.out.find("Side cell: 20\n"), std::string::npos) << c.out;
    EXPECT_NE(report(c.out).find("\tside:2.00% (20.00m)\t"), std::string::npos) << c.out;
}

TEST_F(DriverTest, DensityThreshold) {
    struct Case {
        std::vector<std::string> options;
        const char* line;
    } cases[] = {
        {{"-side", "2", "-alg", "3"}, "Density threshold: 1\n"},                 // ceil(2 * 0.5)
        {{"-side", "2", "-alg", "3", "-density", "7"}, "Density threshold: 7\n"},
        {{"-side", "2", "-alg", "3", "-density"}, "Density threshold: 0\n"},      // reads entry argc: null
    };
    for (const auto& k : cases) {
        Call c = drive(with(k.options));
        EXPECT_NE(c.out.find(k.line), std::string::npos) << c.out;
    }
    Call c = drive({"untra", path_, "0.6", "4", "-side", "2", "-alg", "3"});
    EXPECT_NE(c.out.find("Density threshold: 2\n"), std::string::npos);  // ceil(2 * 0.6) = ceil(1.2)
}

TEST_F(DriverTest, NothingCarriesOverFromAnEarlierCall) {
    Call first = drive(with({"-side", "2", "-alg", "3", "-threads", "-1", "x"}));
    EXPECT_EQ(first.result, 1);
    // Same layout, but no "-threads": an index kept from the first call would read -1 again.
    Call second = drive(with({"-side", "2", "-alg", "3", "-other", "-1", "x"}));
    EXPECT_EQ(second.result, 0) << second.err;
    EXPECT_EQ(second.err, "+ Start...\nwarning: unknown option -other\n");
}

// ---- the export's argument vector -----------------------------------------------------------

std::vector<std::string> entries(char** v) {
    std::vector<std::string> e;
    for (int i = 0; i < 20; ++i) e.emplace_back(v[i]);
    return e;
}

TEST(CreateInParamsStr, EntriesAndRounding) {
    // 0.1 -> 0.100; 0.0004 -> 0.000; 0.12345 -> 0.123; -50 stays -50
    char** v = untra::CreateInParamsStr("a.txt", 0.1, 20, 0.0004, 50000, 0.12345, -50, 3, 2, 4, 2);
    const std::vector<std::string> want{"RivOv_E_DED", "a.txt", "0.100", "20",     "-diff",        "0.000",
                                        "-epsilon",    "50000.000", "-delta_sigma", "0.123", "-side", "-50",
                                        "-gfunc",      "3",     "-dfunc", "2",      "-cl",          "4",
                                        "-alg",        "2"};
    EXPECT_EQ(entries(v), want);
    untra::ReleaseInParamsStr(v);
}

TEST(CreateInParamsStr, NameByAlgorithm) {
    const struct {
        int alg;
        const char* name;
    } cases[] = {{1, "Tr_FCM"}, {2, "RivOv_E_DED"}, {3, "CenTra"}, {4, "TX_CenTra"},
                 {5, "T_Sampling"}, {0, "Tr_FCM"}, {-1, "Tr_FCM"}, {6, "Tr_FCM"}};
    for (const auto& k : cases) {
        char** v = untra::CreateInParamsStr("p", 0, 1, 0, 0, 0, 1, 3, 2, 2, k.alg);
        EXPECT_STREQ(v[0], k.name) << k.alg;
        EXPECT_STREQ(v[19], std::to_string(k.alg).c_str());
        untra::ReleaseInParamsStr(v);
    }
}

TEST(CreateInParamsStr, EntriesHoldTheirWholeText) {
    const std::string path = "/" + std::string(300, 'p') + "/in.txt";
    char** v = untra::CreateInParamsStr(path.c_str(), 1e30, 1, -1e20, 0.5, 0.5, 1, 3, 2, 2, 2);
    EXPECT_EQ(std::string(v[1]), path);
    EXPECT_EQ(std::string(v[2]), "1000000000000000019884624838656.000");  // 1e30 as a double
    EXPECT_EQ(std::string(v[5]), "-100000000000000000000.000");
    untra::ReleaseInParamsStr(v);
}

TEST_F(DriverTest, ExportVectorDrivesTheRun) {
    // argc 19: "-alg" in entry 18 takes entry 19. Algorithm 3 keeps the run short and prints the
    // values of entries 2, 3, 5, 7, 9, 11, 13, 15 and 17.
    char** v = untra::CreateInParamsStr(path_.c_str(), 0.5, 4, 0.3, 0.3, 0.75, 2, 11, 1, 3, 3);
    std::ostringstream out, err;
    untra::DriverIO io;
    io.out = &out;
    io.err = &err;
    io.folder = g_run_folder;
    const int result = status_of(untra::drive(19, v, io));
    untra::ReleaseInParamsStr(v);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(report(out.str()).rfind("file:" + path_ +
                                          "\tdensity:0.500\ttau:4\tdiff_tol:0.30\tepsilon:0.3\tdelta_sigma:0.750\t"
                                          "side:-50.00% (2.00m)\tgfunc:11\tdfunc:1\tcl:3\tCenTra size",
                                      0),
              0u)
        << out.str();
}

// ---- the command-line program -----------------------------------------------------------------

TEST(Cli, ExitStatuses) {
    TempDir dir;
    dir.write("in.txt", kTwoTracks);
    for (const char* word : {"-help", "--help", "-h"}) {
        RunResult help = run_cli(dir.path(), {word});
        EXPECT_EQ(help.exit_code, 0) << word;
        EXPECT_EQ(help.err, kHelpText) << word;
        EXPECT_EQ(help.out, "") << word;
    }
    RunResult version = run_cli(dir.path(), {"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out, "untra 1.0.0\n");
    EXPECT_EQ(version.err, "");

    for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"in.txt"},
                      std::vector<std::string>{"in.txt", "0.5"}, std::vector<std::string>{"-help", "x"}}) {
        RunResult r = run_cli(dir.path(), args);
        EXPECT_EQ(r.exit_code, 2) << args.size();
        EXPECT_EQ(r.err, syntax_text(UNTRA_CLI));
        EXPECT_EQ(r.out, "");
    }

    RunResult missing = run_cli(dir.path(), {"none.txt", "0.5", "4"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "cannot find the file\n");
    EXPECT_EQ(missing.err, "+ Start...\ncannot open the file none.txt: No such file or directory\n");

    RunResult side = run_cli(dir.path(), {"in.txt", "0.5", "4", "-side", "0"});
    EXPECT_EQ(side.exit_code, 1);
    EXPECT_EQ(side.out, "##########The grid side must be greater than 0!\n");
    EXPECT_EQ(side.err, "+ Start...\n-side must not be 0: a positive side is the cell side, -n cuts the longer extent n times\n");

    RunResult no_count = run_cli(dir.path(), {"in.txt", "0.5", "4", "-side", "2", "-alg", "2", "-cl"});
    EXPECT_EQ(no_count.exit_code, 1);
    EXPECT_FALSE(exists(dir.file("runID")));

    RunResult none = run_cli(dir.path(), {"in.txt", "0.5", "4", "-alg", "0"});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.out, "");
}

TEST(Cli, RunIdNamesTheResultFiles) {
    // Two tracks, two clusters: N / C = 1, so the first centroid is trajectory 0 whatever the seed,
    // and each trajectory lies in the cluster of its own copy.
    const std::string stem(200, 's');  // longer than any fixed name buffer of 100 or 255 bytes
    const struct {
        std::vector<std::string> tail;
        std::string stem;
    } cases[] = {
        {{"-runID", stem}, stem},
        {{}, "runID"},
        {{"-runID"}, "runID"},  // no value: the default stem
    };
    for (const auto& k : cases) {
        TempDir dir;
        dir.write("in.txt", kTwoTracks);
        std::vector<std::string> args{"in.txt", "0.5", "4", "-side", "2", "-alg", "2", "-gfunc", "3", "-cl", "2"};
        args.insert(args.end(), k.tail.begin(), k.tail.end());
        RunResult r = run_cli(dir.path(), args);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(dir.read(k.stem), "0\n1\n");
        EXPECT_EQ(dir.read(k.stem + "CL_0.txt").substr(0, 4), "0 3 ");
        EXPECT_EQ(dir.read(k.stem + "CL_1.txt").substr(0, 4), "1 3 ");
        EXPECT_TRUE(exists(dir.file(k.stem + "V1_Tau_4.wkt")));
        EXPECT_NE(r.out.find("\tcl:2\t0,1, itter:"), std::string::npos) << r.out;
    }
}

}  // namespace
