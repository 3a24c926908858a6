// The outputs besides the result files, through the program: the memberships CSV, the progress
// lines, the picture's bytes, the checks of these requests before the data is read, and the lines
// of unwritable files. A run that asks for them keeps its report and result files.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "output/on_request.h"
#include "untra/run.hpp"
#include "test_util.h"

using namespace testutil;

namespace {

// Three tracks along y = 0 and three along y = 6, with identifiers that a CSV must quote.
const char kSixTracks[] =
    "p,1 3 0 0 0 5 4 0.2 10 8 0\n"
    "q\"2 3 0 0 0.5 5 4 0.4 10 8 0.3\n"
    "r3 3 0 0.5 0 5 4.5 0 10 8.5 0.5\n"
    "s4 3 0 0 6 5 4 6.2 10 8 6\n"
    "t5 3 0 0.5 6.5 5 4 6 10 8 6.4\n"
    "u6 3 0 0 6.3 5 4.5 6 10 7.5 6\n";

const std::vector<std::string> kClustering{"in.txt", "0.5", "4", "-side", "2", "-alg", "1", "-gfunc", "2",
                                           "-cl", "2", "-seed", "5"};

std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}


std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t k = 0; k <= text.size(); ++k)
        if (k == text.size() || text[k] == at) {
            parts.push_back(text.substr(from, k - from));
            from = k + 1;
        }
    if (!parts.empty() && parts.back().empty()) parts.pop_back();
    return parts;
}

// The fields of a CSV line (quoted fields with doubled quotes).
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> f(1);
    bool quoted = false;
    for (size_t k = 0; k < line.size(); ++k) {
        const char c = line[k];
        if (quoted) {
            if (c == '"' && k + 1 < line.size() && line[k + 1] == '"') f.back() += '"', ++k;
            else if (c == '"') quoted = false;
            else f.back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            f.emplace_back();
        } else {
            f.back() += c;
        }
    }
    return f;
}

std::string masked_cpu_time(const std::string& out) {
    return std::regex_replace(out, std::regex("[0-9]+\\.[0-9]{4} sec"), "<t> sec");
}

TEST(Memberships, EveryValueReadsBackAsTheRunsDouble) {
    TempDir dir;
    dir.write("in.txt", kSixTracks);
    RunResult run = run_cli(dir.path(), plus(kClustering, {"-memberships", "m.csv"}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "+ Start...\n");

    untra::Tracks tracks;
    const untra::Result r = in_memory(dir, kClustering, tracks);
    const std::vector<std::string> lines = split(dir.read("m.csv"), '\n');
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "position,identifier,u_0,u_1,cluster");
    // identifiers with a comma or a quote are quoted, the quote doubled
    EXPECT_EQ(lines[1].rfind("0,\"p,1\",", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("1,\"q\"\"2\",", 0), 0u) << lines[2];
    const std::vector<std::string> assignment = split(dir.read("runID"), '\n');
    size_t long_values = 0;
    for (size_t i = 0; i < 6; ++i) {
        const std::vector<std::string> f = csv_fields(lines[i + 1]);
        ASSERT_EQ(f.size(), 5u) << lines[i + 1];
        EXPECT_EQ(f[0], std::to_string(i));
        EXPECT_EQ(f[1], tracks[i].id);
        for (size_t j = 0; j < 2; ++j) {
            const double v = std::strtod(f[2 + j].c_str(), nullptr);
            const double want = r.membership(i, j);
            EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << f[2 + j] << " vs " << want;
            long_values += f[2 + j].size() > 12;
        }
        EXPECT_EQ(f[4], assignment[i]);  // the assigned cluster, as in the assignment file
    }
    EXPECT_GT(long_values, 0u) << "the fixture should give memberships with many digits";
}

TEST(Memberships, ExactFile) {
    // RivOv-E-DED on the six tracks: memberships of 10/13, 3/13, 1/9, 8/9, 2/13 and
    // 11/13, each as "%.17g" writes its double.
    TempDir dir;
    dir.write("in.txt", kSixTracks);
    RunResult run = run_cli(dir.path(), {"in.txt", "0.5", "4", "-side", "2", "-alg", "2", "-gfunc", "3", "-cl", "2",
                                         "-seed", "5", "-memberships", "m.csv"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(dir.read("m.csv"),
              "position,identifier,u_0,u_1,cluster\n"
              "0,\"p,1\",1,0,0\n"
              "1,\"q\"\"2\",1,0,0\n"
              "2,r3,0.76923076923076916,0.23076923076923078,0\n"
              "3,s4,0.1111111111111111,0.88888888888888884,1\n"
              "4,t5,0,1,1\n"
              "5,u6,0.15384615384615385,0.84615384615384615,1\n");
}

TEST(Progress, LinesOnTheErrorStreamAndNothingElseChanges) {
    TempDir plain, watched;
    plain.write("in.txt", kSixTracks);
    watched.write("in.txt", kSixTracks);
    const std::vector<std::string> args{"in.txt", "0.5", "4", "-side", "2", "-alg", "2", "-gfunc", "3",
                                        "-cl", "2", "-seed", "5"};
    RunResult a = run_cli(plain.path(), args);
    RunResult b = run_cli(watched.path(), plus(args, {"-progress", "-memberships", "m.csv"}));
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(masked_cpu_time(b.out), masked_cpu_time(a.out));
    // the result files are the same, byte for byte
    std::vector<std::string> files = files_below(watched.path());
    files.erase(std::remove(files.begin(), files.end(), "m.csv"), files.end());
    ASSERT_EQ(files, files_below(plain.path()));
    // (the manifests differ in their arguments line and in the memberships file they list)
    for (const std::string& f : files) {
        if (f == "runID.manifest") continue;
        EXPECT_EQ(watched.read(f), plain.read(f)) << f;
    }

    const std::vector<std::string> lines = split(b.err, '\n');
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "+ Start...");
    const std::regex stage("\\[ *[0-9]+\\.[0-9]{3} s\\] ([a-z ]+) done in [0-9]+\\.[0-9]{3} s");
    const std::regex iteration("\\[ *[0-9]+\\.[0-9]{3} s\\] iteration ([0-9]+): change (\\S+), [0-9]+\\.[0-9]{3} s");
    std::vector<std::string> stages;
    int iterations = 0;
    for (size_t k = 1; k < lines.size(); ++k) {
        std::smatch m;
        if (std::regex_match(lines[k], m, stage)) {
            stages.push_back(m[1]);
        } else if (std::regex_match(lines[k], m, iteration)) {
            EXPECT_EQ(std::stoi(m[1]), ++iterations);
            const std::string change = m[2];
            char* end = nullptr;
            std::strtod(change.c_str(), &end);
            EXPECT_EQ(*end, '\0') << lines[k];
            EXPECT_EQ(stages.back(), "uncertainty") << "iterations come between the preparation and the clustering";
        } else {
            ADD_FAILURE() << "not a progress line: " << lines[k];
        }
    }
    const std::vector<std::string> want{"loading", "bounds", "densities", "uncertain trajectories", "uncertainty",
                                        "clustering", "writing", "memberships"};
    EXPECT_EQ(stages, want);
    // one line per pass of the loop: the report's count less the last centroid update
    std::smatch m;
    ASSERT_TRUE(std::regex_search(b.out, m, std::regex("itter:([0-9]+)")));
    EXPECT_EQ(iterations, std::stoi(m[1]) - 1);
}

TEST(Picture, SameBytesForEveryRunAndThreadCount) {
    std::string first;
    for (const char* threads : {"1", "4", "1"}) {
        TempDir dir;
        dir.write("in.txt", kSixTracks);
        RunResult run = run_cli(dir.path(), plus(kClustering, {"-threads", threads, "-svg", "map.svg"}));
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::string svg = dir.read("map.svg");
        ASSERT_EQ(svg.rfind("<?xml", 0), 0u);
        EXPECT_NE(svg.find("</svg>\n"), std::string::npos);
        if (first.empty()) first = svg;
        EXPECT_EQ(svg, first) << threads;
    }
}

TEST(OutputRequests, CheckedBeforeTheDataIsRead) {
    struct Case {
        std::vector<std::string> options;
        std::string line;
    };
    std::vector<Case> cases{
        {{"-alg", "3", "-memberships", "m.csv"}, "-memberships needs a clustering, -alg 1 (Tr-FCM) or 2 (RivOv-E-DED); it is 3\n"},
        {{"-alg", "5", "-memberships", "m.csv"}, "-memberships needs a clustering, -alg 1 (Tr-FCM) or 2 (RivOv-E-DED); it is 5\n"},
    };
    if (untra::gis_available()) {
        cases.push_back({{"-alg", "2", "-gis", "layers.kml"}, "-gis layers.kml: the extension names the format: .gpkg, .geojson, .shp or .csv\n"});
        cases.push_back({{"-alg", "2", "-gis", "layers"}, "-gis layers: the extension names the format: .gpkg, .geojson, .shp or .csv\n"});
        cases.push_back({{"-alg", "2", "-gis", "l.gpkg", "-crs", "no such crs"}, ""});  // GDAL's reason follows
    } else {
        cases.push_back({{"-alg", "2", "-gis", "l.gpkg"},
                         "-gis needs GDAL, and this untra was built without it: install libgdal-dev and build again "
                         "(CMake option UNTRA_WITH_GDAL)\n"});
    }
    for (const Case& k : cases) {
        TempDir dir;
        dir.write("in.txt", kSixTracks);
        RunResult run = run_cli(dir.path(), plus({"in.txt", "0.5", "4", "-side", "2"}, k.options));
        EXPECT_EQ(run.exit_code, 1) << k.line;
        EXPECT_EQ(run.out, "") << k.line;
        if (k.line.empty())
            EXPECT_EQ(run.err.rfind("+ Start...\n-crs no such crs is not a CRS GDAL can read", 0), 0u) << run.err;
        else
            EXPECT_EQ(run.err, "+ Start...\n" + k.line);
        EXPECT_EQ(files_below(dir.path()), std::vector<std::string>{"in.txt"}) << k.line;
    }
}

TEST(UnwritableFiles, NamedWithTheReasonAndCountedPastTen) {
    TempDir dir;
    dir.write("in.txt", kSixTracks);
    // Every file under the stem goes to a folder that does not exist: 2 centroids x 4 slices x 2
    // files, the assignment, 2 cluster files, the memberships and the picture.
    RunResult run = run_cli(dir.path(), {"in.txt", "0.5", "4", "-side", "2", "-alg", "2", "-gfunc", "3", "-cl", "2",
                                         "-seed", "5", "-runID", "none/res", "-memberships", "none/m.csv", "-svg",
                                         "none/p.svg"});
    EXPECT_EQ(run.exit_code, 1);
    // The stem's lock and manifest come first: the run takes them before its first file.
    std::string want = "+ Start...\n"
                       "cannot write the file ./none/res.lock: No such file or directory\n"
                       "cannot write the file ./none/res.manifest: No such file or directory\n";
    for (const char* name : {"V0_Tau_1", "V0_Dir_1", "V0_Tau_2", "V0_Dir_2", "V0_Tau_3", "V0_Dir_3", "V0_Tau_4",
                             "V0_Dir_4"})
        want += std::string("cannot write the file ./none/res") + name + ".wkt: No such file or directory\n";
    want += "cannot write 13 more files\n";
    EXPECT_EQ(run.err, want);
    // the run went on: its report and the files beside the input
    EXPECT_NE(run.out.find(" itter:"), std::string::npos) << run.out;
    EXPECT_TRUE(exists(dir.file("in.txt_full_cell.wkt")));
}

}  // namespace
