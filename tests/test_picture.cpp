// The picture of -svg, rendered to PNG by rsvg-convert and read back through GDAL: the legend's
// colours, the trajectories in their cluster's colour, the shaded cells and the background, each at
// the pixel where the picture's layout puts it.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "output/on_request.h"
#include "test_util.h"
#include "untra/run.hpp"
#include "output/svg.h"

#if UNTRA_WITH_GDAL
#include <gdal_priv.h>
#endif

using namespace testutil;

namespace {

// Two groups of three tracks, 20 apart, running along x from 0 to 20, and one track along y = 10
// whose cells (row 5, y from 10 to 12) no other track covers.
const char kTwoGroups[] =
    "a 3 0 0 0 5 10 0.4 10 20 0\n"
    "b 3 0 0 0.6 5 10 1 10 20 0.6\n"
    "c 3 0 0 1.2 5 10 0.8 10 20 1.2\n"
    "d 3 0 0 20 5 10 20.4 10 20 20\n"
    "e 3 0 0 20.6 5 10 21 10 20 20.6\n"
    "f 3 0 0 21.2 5 10 20.8 10 20 21.2\n"
    "g 2 0 0 10 10 20 10\n";

const std::vector<std::string> kArgs{"in.txt", "0.5", "4", "-side", "2", "-alg", "1", "-gfunc", "1", "-cl", "2",
                                     "-seed", "1", "-svg", "map.svg"};

#if UNTRA_WITH_GDAL
struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb colour_of(const char* hex) {
    unsigned v = 0;
    std::sscanf(hex + 1, "%x", &v);
    return {static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 255), static_cast<int>(v & 255)};
}

double distance(const Rgb& a, const Rgb& b) { return std::hypot(a.r - b.r, std::hypot(a.g - b.g, a.b - b.b)); }

int shell(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A PNG's pixels, read through GDAL's PNG driver.
class Png {
public:
    explicit Png(const std::string& path) {
        GDALAllRegister();
        ds_ = static_cast<GDALDataset*>(GDALOpen(path.c_str(), GA_ReadOnly));
    }
    ~Png() {
        if (ds_) GDALClose(ds_);
    }
    bool ok() const { return ds_ && ds_->GetRasterCount() >= 3; }
    int width() const { return ds_->GetRasterXSize(); }
    int height() const { return ds_->GetRasterYSize(); }
    Rgb at(double x, double y) const {
        int v[3] = {0, 0, 0};
        for (int b = 0; b < 3; ++b) {
            unsigned char c = 0;
            if (ds_->GetRasterBand(b + 1)->RasterIO(GF_Read, static_cast<int>(x), static_cast<int>(y), 1, 1, &c, 1, 1,
                                                    GDT_Byte, 0, 0) == CE_None)
                v[b] = c;
        }
        return {v[0], v[1], v[2]};
    }

private:
    GDALDataset* ds_ = nullptr;
};
#endif

TEST(Picture, RenderedColoursWhereTheLayoutPutsThem) {
#if !UNTRA_WITH_GDAL
    GTEST_SKIP() << "reading the PNG needs GDAL";
#else
    if (shell("command -v rsvg-convert") != 0) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    TempDir dir;
    dir.write("in.txt", kTwoGroups);
    RunResult run = run_cli(dir.path(), kArgs);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_EQ(shell("rsvg-convert " + quote(dir.file("map.svg")) + " -o " + quote(dir.file("map.png"))), 0);

    // the same run in memory gives the layout and the clusters
    std::vector<const char*> v{"untra"};
    for (const auto& a : kArgs) v.push_back(a.c_str());
    v.push_back(nullptr);
    untra::Options o = untra::parse_command_line(static_cast<int>(v.size()) - 1, v.data()).options;
    const untra::Tracks tracks = untra::read_tracks(dir.file("in.txt"));
    const untra::Result r = untra::run(tracks, o);
    ASSERT_EQ(r.assignment[0], r.assignment[1]);
    ASSERT_EQ(r.assignment[0], r.assignment[2]);
    ASSERT_EQ(r.assignment[3], r.assignment[5]);
    ASSERT_NE(r.assignment[0], r.assignment[3]);
    const untra::SvgLayout L = untra::svg_layout(r);

    Png png(dir.file("map.png"));
    ASSERT_TRUE(png.ok());
    EXPECT_EQ(png.width(), static_cast<int>(std::lround(L.width)));
    EXPECT_EQ(png.height(), static_cast<int>(std::lround(L.height)));

    const Rgb white{255, 255, 255};
    EXPECT_LT(distance(png.at(2, 2), white), 1.0) << "the background";

    // the legend: one swatch per cluster, in the cluster's colour
    for (int j = 0; j < 2; ++j) EXPECT_LT(distance(png.at(L.swatch_x(), L.swatch_y(j)), colour_of(untra::cluster_colour(j))), 1.0) << j;

    // a point of every trajectory, halfway along its first segment: nearer its cluster's colour than
    // the other's
    for (size_t i = 0; i < tracks.size(); ++i) {
        const auto& s = tracks[i].samples;
        const double x = L.px((s[0].x + s[1].x) / 2), y = L.py((s[0].y + s[1].y) / 2);
        const Rgb got = png.at(x, y);
        const int mine = r.assignment[i], other = 1 - mine;
        EXPECT_LT(distance(got, colour_of(untra::cluster_colour(mine))), 60.0) << i;
        EXPECT_LT(distance(got, colour_of(untra::cluster_colour(mine))), distance(got, colour_of(untra::cluster_colour(other))))
            << i;
    }

    // a cell of the lone track, away from its line and outside the centroids' cells: grey and darker
    // than the map; a spot that no track covers: the map's own colour
    std::set<std::pair<int, int>> centroid_cells;
    for (const auto& c : r.centroids)
        for (const auto& sl : c.slices)
            for (const auto& cell : sl.cells) centroid_cells.insert({cell.col, cell.row});
    const double s = r.preparation.side;
    const Rgb empty = png.at(L.px(10), L.py(15));
    EXPECT_LT(distance(empty, colour_of("#f8f9fa")), 2.0);
    int checked = 0;
    for (int col = 1; col < 9; ++col) {
        if (centroid_cells.count({col, 5}) || r.cell_count(col, 5) != 1) continue;
        const Rgb got = png.at(L.px((col + 0.5) * s), L.py(5.75 * s));
        EXPECT_LE(std::abs(got.r - got.b), 25) << col;
        EXPECT_LT(got.r + got.g + got.b, empty.r + empty.g + empty.b - 20) << col;
        ++checked;
    }
    EXPECT_GT(checked, 0) << "the fixture should have a covered cell outside the centroids";
#endif
}

}  // namespace
