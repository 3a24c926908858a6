// The WKT files of uncertain trajectories and the data lines of trajectories.
#include <gtest/gtest.h>

#include <deque>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <dirent.h>

#include "db.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "db/wkt.h"
#include "files/sink.h"
#include "grid.h"
#include "regions.h"
#include "test_util.h"

using namespace untra;
using namespace testutil;

namespace {

std::set<std::string> list_dir(const std::string& dir) {
    const auto names = files_below(dir);
    return std::set<std::string>(names.begin(), names.end());
}

// One sample per list of (x index, y index), in region order; an empty list is a gap sample.
std::unique_ptr<UnTra> untra_of(std::deque<Cell>& pool, const std::vector<std::vector<std::pair<int, int>>>& samples) {
    auto u = std::make_unique<UnTra>();
    for (size_t k = 0; k < samples.size(); ++k) {
        auto r = std::make_unique<region>();
        for (const auto& xy : samples[k]) {
            pool.emplace_back(xy.first, xy.second);
            r->cells.push_back(&pool.back());
        }
        r->id = samples[k].empty() ? -1 : static_cast<int>(k) + 1;
        u->add_region(std::move(r));
    }
    return u;
}

TEST(PrintUnTraJumpSplit, FilesOfEverySample) {
    TempDir dir;
    FileSink sink(std::cerr);
    Grid grid(0, 0, 10, 10, 2);
    ASSERT_EQ(grid.side, 2.0);
    std::deque<Cell> pool;
    // Sample 1 the one cell (3, 1); sample 2 a gap; sample 3 three cells listed out of extent order,
    // the last one at negative indices.
    auto u = untra_of(pool, {{{3, 1}}, {}, {{0, 0}, {2, 1}, {-1, -2}}});
    // Earlier content is replaced.
    dir.write("P_Tau_2.wkt", "old\n");
    dir.write("P_Dir_3.wkt", "old\n");

    print_UnTra_jump_Split(dir.file("P"), &grid, u.get(), sink);

    EXPECT_EQ(list_dir(dir.path()), (std::set<std::string>{"P_Tau_1.wkt", "P_Dir_1.wkt", "P_Tau_2.wkt", "P_Dir_2.wkt",
                                                          "P_Tau_3.wkt", "P_Dir_3.wkt"}));
    // Cell (3, 1), side 2: square 6..8 x 2..4, centre (7, 3).
    EXPECT_EQ(dir.read("P_Tau_1.wkt"),
              "POLYGON ((6.000000 2.000000, 6.000000 4.000000, 8.000000 4.000000, 8.000000 2.000000, 6.000000 2.000000))\n\n");
    EXPECT_EQ(dir.read("P_Dir_1.wkt"), "LINESTRING (7.000000 3.000000, 7.000000 3.000000)\n\n");
    EXPECT_EQ(dir.read("P_Tau_2.wkt"), "");
    EXPECT_EQ(dir.read("P_Dir_2.wkt"), "");
    EXPECT_EQ(dir.read("P_Tau_3.wkt"),
              "POLYGON ((0.000000 0.000000, 0.000000 2.000000, 2.000000 2.000000, 2.000000 0.000000, 0.000000 0.000000))\n\n"
              "POLYGON ((4.000000 2.000000, 4.000000 4.000000, 6.000000 4.000000, 6.000000 2.000000, 4.000000 2.000000))\n\n"
              "POLYGON ((-2.000000 -4.000000, -2.000000 -2.000000, 0.000000 -2.000000, 0.000000 -4.000000, -2.000000 -4.000000))\n\n");
    // From the centre of the first cell (1, 1) to that of the last (-1, -3), once per cell.
    const std::string line = "LINESTRING (1.000000 1.000000, -1.000000 -3.000000)\n\n";
    EXPECT_EQ(dir.read("P_Dir_3.wkt"), line + line + line);
}

TEST(PrintUnTraJumpSplit, FractionalSide) {
    TempDir dir;
    FileSink sink(std::cerr);
    Grid grid(0, 0, 10, 10, 0.5);
    ASSERT_EQ(grid.side, 0.5);
    std::deque<Cell> pool;
    // Cells (3, 1) and (4, 1): squares 1.5..2 x 0.5..1 and 2..2.5 x 0.5..1; centres (1.75, 0.75), (2.25, 0.75).
    auto u = untra_of(pool, {{{3, 1}, {4, 1}}});
    print_UnTra_jump_Split(dir.file("c"), &grid, u.get(), sink);
    EXPECT_EQ(dir.read("c_Tau_1.wkt"),
              "POLYGON ((1.500000 0.500000, 1.500000 1.000000, 2.000000 1.000000, 2.000000 0.500000, 1.500000 0.500000))\n\n"
              "POLYGON ((2.000000 0.500000, 2.000000 1.000000, 2.500000 1.000000, 2.500000 0.500000, 2.000000 0.500000))\n\n");
    EXPECT_EQ(dir.read("c_Dir_1.wkt"), "LINESTRING (1.750000 0.750000, 2.250000 0.750000)\n\n"
                                       "LINESTRING (1.750000 0.750000, 2.250000 0.750000)\n\n");
    EXPECT_EQ(list_dir(dir.path()).size(), 2u);
}

// The data line carries every sample's own time truncated toward zero, whatever `times` holds.
TEST(PrintData, SampleTimesTruncatedTowardZero) {
    TempDir dir;
    FileSink sink(std::cerr);
    Trajectory t;
    t.id = 7;
    const double samples[][3] = {{17.9, 1.5, -2.25}, {-2.5, -0.125, 3}, {-0.7, 1e6, 0.0000004}};
    for (const auto& s : samples) {
        auto p = std::make_unique<point>(s[1], s[2]);
        p->t = s[0];
        t.points.push_back(std::move(p));
    }
    t.times = {100.0};
    const std::string expected = "7 3 17 1.500000 -2.250000 -2 -0.125000 3.000000 0 1000000.000000 0.000000 \n";

    const std::string name = dir.file("members.txt");
    dir.write("members.txt", "old line\n");
    t.printData(0, name.c_str(), sink);
    EXPECT_EQ(dir.read("members.txt"), expected);
    t.printData(1, name.c_str(), sink);
    t.printData(5, name.c_str(), sink);
    EXPECT_EQ(dir.read("members.txt"), expected + expected + expected);

    Trajectory empty;
    empty.id = 3;
    empty.printData(0, name.c_str(), sink);
    EXPECT_EQ(dir.read("members.txt"), "3 0 \n");
}

// Loaded from a file and bounded with interpolation, whose `times` then hold grid-line crossings,
// a trajectory's data line is still the record of the file with integral times.
TEST(PrintData, RecordOfTheLoadedFile) {
    TempDir dir;
    FileSink sink(std::cerr);
    dir.write("in.txt",
              "storm_a 3 17.9 1.5 2.25 20.0 7.5 2.25 21.5 7.5 9.0\n"
              "storm_b 2 -2.5 0.0 0.0 -0.7 3.0 4.0\n");
    db d(dir.file("in.txt").c_str());
    ASSERT_EQ(d.trajectories.size(), 2u);
    Grid grid(d.min_x, d.min_y, d.max_x, d.max_y, 1.0);
    const std::ios::fmtflags flags = std::cout.flags();
    d.interpolation(&grid, 0.0, 0, 0);
    std::cout.flags(flags);
    // storm_a crosses grid lines on both of its segments.
    ASSERT_GT(d.trajectories[0]->times.size(), 3u);

    const std::string name = dir.file("out.txt");
    d.trajectories[0]->printData(0, name.c_str(), sink);
    d.trajectories[1]->printData(1, name.c_str(), sink);
    EXPECT_EQ(dir.read("out.txt"),
              "0 3 17 1.500000 2.250000 20 7.500000 2.250000 21 7.500000 9.000000 \n"
              "1 2 -2 0.000000 0.000000 0 3.000000 4.000000 \n");
}

}  // namespace
