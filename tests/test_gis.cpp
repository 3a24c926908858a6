// The GIS layers of -gis, opened with GDAL: every layer of every format with its feature count,
// fields and CRS; the values of a GeoPackage against the run in memory; the CRS from -crs and from
// the .prj beside the input; ogrinfo and ogr2ogr round trips without a NULL geometry; and an
// unwritable layer file.
#include <gtest/gtest.h>

#include "output/on_request.h"
#include "test_util.h"

#if UNTRA_WITH_GDAL

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <map>
#include <memory>
#include <sstream>

#include "untra/run.hpp"

using namespace testutil;

namespace {

// Two pairs of tracks, one track of a single sample and one of three.
const char kTracks[] =
    "a 3 0 0 0 5 4 0 10 8 0\n"
    "b 3 0 0 0.5 5 4 0.5 10 8 0.5\n"
    "c 3 0 0 6 5 4 6 10 8 6\n"
    "d 3 0 0 6.5 5 4 6.5 10 8 6.5\n"
    "lone 1 5 4 3\n"
    "e 3 0 8 0 5 8 3 10 8 6\n";

const char kUtm33[] = "EPSG:32633";

// Opens a vector file read-only and closes it at the end of the scope. `ds` stays null when the
// open fails, so callers check it first; layers taken from it must not be used after the object is
// gone.
struct Dataset {
    GDALDataset* ds = nullptr;
    explicit Dataset(const std::string& path) {
        GDALAllRegister();
        // Keeps GDAL's own messages off the test output while opening; the push and the pop must
        // stay paired around the call.
        CPLPushErrorHandler(CPLQuietErrorHandler);
        ds = GDALDataset::Open(path.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY);
        CPLPopErrorHandler();
    }
    ~Dataset() {
        if (ds) GDALClose(GDALDataset::ToHandle(ds));
    }
};

// Turns any CRS text that GDAL accepts into WKT. exportToWkt allocates the buffer, so it is copied
// into the string before CPLFree releases it.
std::string wkt_of(const char* user_input) {
    OGRSpatialReference s;
    EXPECT_EQ(s.SetFromUserInput(user_input), OGRERR_NONE);
    char* w = nullptr;
    s.exportToWkt(&w);
    std::string out = w ? w : "";
    CPLFree(w);
    return out;
}


// What a layer should hold.
struct Layer {
    std::string name;
    // Features that have a geometry; check_layer requires that there are no others.
    size_t features;
    // Names in layer order, without the geometry column that the CSV driver lists as a field.
    std::vector<std::string> fields;
    // Compared only for the GeoPackage in EveryFormatHoldsEveryLayer.
    OGRwkbGeometryType type;
};

// A slice without cells has no area to draw, so the layers are expected to hold no feature for it.
size_t slices_with_cells(const untra::UncertainTrajectory& u) {
    size_t n = 0;
    for (const auto& s : u.slices) n += !s.cells.empty();
    return n;
}

// The layers of a run, from its result: the counts are the run's own.
std::vector<Layer> layers_of(const untra::Tracks& tracks, const untra::Result& r) {
    std::vector<Layer> out;
    const bool clustering = r.algorithm == untra::Algorithm::TrFCM || r.algorithm == untra::Algorithm::RivOvEDED;
    std::vector<std::string> fields{"position", "identifier"};
    if (clustering) {
        fields.insert(fields.end(), {"cluster", "membership"});
        // One membership column per cluster: two clusters give u_0 and u_1.
        for (int j = 0; j < r.clusters; ++j) fields.push_back("u_" + std::to_string(j));
    }
    size_t lines = 0, points = 0;
    // The conditional picks the counter and the added value is 0 or 1, so a track without samples
    // counts nowhere. The tracks above give five lines and one point.
    for (const auto& t : tracks) (t.samples.size() == 1 ? points : lines) += !t.samples.empty();
    out.push_back({"trajectories", lines, fields, wkbLineString});
    // Single-sample tracks cannot form a line, so they get a layer of their own, expected only
    // when there is such a track.
    if (points) out.push_back({"trajectories_points", points, fields, wkbPoint});
    if (clustering) {
        size_t slices = 0;
        // One feature for each centroid and non-empty slice; the direction layer is expected to
        // have the same number.
        for (const auto& c : r.centroids) slices += slices_with_cells(c);
        out.push_back({"centroids", slices, {"cluster", "slice", "time", "Mem", "NonMem", "Hes"}, wkbMultiPolygon});
        out.push_back({"centroid_directions", slices, {"cluster", "slice"}, wkbLineString});
    }
    size_t counted = 0;
    // Only cells with a positive count are expected, so a run that counts nothing still has a grid
    // layer, with zero features.
    for (int32_t c : r.cell_counts) counted += c > 0;
    out.push_back({"grid", counted, {"column", "row", "count"}, wkbPolygon});
    const std::vector<std::string> slice_fields{"slice", "time", "Mem", "NonMem", "Hes"};
    if (r.algorithm == untra::Algorithm::CenTra || r.algorithm == untra::Algorithm::TXCenTra)
        out.push_back({"centra", slices_with_cells(r.centra), slice_fields, wkbMultiPolygon});
    if (r.algorithm == untra::Algorithm::TXCenTra)
        out.push_back({"tx_centra", slices_with_cells(r.tx_centra), slice_fields, wkbMultiPolygon});
    if (r.algorithm == untra::Algorithm::TSampling) {
        size_t l = 0, p = 0;
        // `sampled` holds positions in `tracks`, and each sampled track is sorted into lines or
        // points by its number of samples, as above.
        for (int i : r.sampled) (tracks[static_cast<size_t>(i)].samples.size() == 1 ? p : l)++;
        out.push_back({"sampled", l, {"rank", "position", "identifier"}, wkbLineString});
        if (p) out.push_back({"sampled_points", p, {"rank", "position", "identifier"}, wkbPoint});
    }
    return out;
}

std::vector<std::string> field_names(OGRLayer* l) {
    std::vector<std::string> names;
    OGRFeatureDefn* d = l->GetLayerDefn();
    for (int k = 0; k < d->GetFieldCount(); ++k) {
        std::string n = d->GetFieldDefn(k)->GetNameRef();
        if (n != "WKT") names.push_back(n);  // the CSV driver also lists its geometry column
    }
    return names;
}

// Every feature of the layer has a geometry that is neither NULL nor empty.
size_t features_with_geometry(OGRLayer* l, size_t& without) {
    size_t n = 0;
    without = 0;
    // The read cursor belongs to the layer and may have been moved by an earlier pass, so counting
    // starts from the first feature again.
    l->ResetReading();
    while (OGRFeature* f = l->GetNextFeature()) {
        const OGRGeometry* g = f->GetGeometryRef();
        if (g && !g->IsEmpty()) ++n;
        else ++without;
        // GetNextFeature hands the feature over to the caller. The geometry belongs to the
        // feature, so it is examined before this call.
        OGRFeature::DestroyFeature(f);
    }
    return n;
}

// No CRS: none at all, or a GeoPackage's undefined Cartesian one.
bool no_crs(const OGRSpatialReference* srs) {
    // GetName can return null, which must not reach the std::string constructor.
    return !srs || (srs->IsLocal() && std::string(srs->GetName() ? srs->GetName() : "") == "Undefined Cartesian SRS");
}

// The same CRS: equal by GDAL's comparison, or (a CRS stored in another dialect of WKT) taking a
// few points to the same longitudes and latitudes.
bool same_crs(const OGRSpatialReference& a, const OGRSpatialReference& b) {
    if (a.IsSame(&b)) return true;
    OGRSpatialReference wgs84;
    wgs84.SetWellKnownGeogCS("WGS84");
    // Fixes the order to x or longitude first. Otherwise two definitions of one CRS that differ
    // only in their declared axis order would give swapped coordinates.
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // Copies, because setting the axis strategy changes the object and the arguments are const.
    OGRSpatialReference a2(a), b2(b);
    a2.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    b2.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    std::unique_ptr<OGRCoordinateTransformation> ta(OGRCreateCoordinateTransformation(&a2, &wgs84));
    std::unique_ptr<OGRCoordinateTransformation> tb(OGRCreateCoordinateTransformation(&b2, &wgs84));
    if (!ta || !tb) return false;
    // Three points with northing 2.0e6 are taken to WGS84. A difference of 1e-9 degrees is roughly
    // a tenth of a millimetre on the ground, and a transformation that fails counts as a different
    // CRS.
    for (double x : {0.0, 3.0e5, 1.0e6}) {
        double xa = x, ya = 2.0e6, xb = x, yb = 2.0e6;
        if (!ta->Transform(1, &xa, &ya) || !tb->Transform(1, &xb, &yb)) return false;
        if (std::fabs(xa - xb) > 1e-9 || std::fabs(ya - yb) > 1e-9) return false;
    }
    return true;
}

// Compares one layer with its expectation; an empty `crs_wkt` means that the layer must have no
// CRS. A failed ASSERT leaves only this helper, so a caller that goes on using the layer has to
// check the pointer itself.
void check_layer(OGRLayer* l, const Layer& want, const std::string& crs_wkt, const std::string& where) {
    ASSERT_NE(l, nullptr) << where;
    size_t without = 0;
    EXPECT_EQ(features_with_geometry(l, without), want.features) << where;
    EXPECT_EQ(without, 0u) << where;
    EXPECT_EQ(field_names(l), want.fields) << where;
    const OGRSpatialReference* srs = l->GetSpatialRef();
    if (crs_wkt.empty()) {
        EXPECT_TRUE(no_crs(srs)) << where;
    } else {
        ASSERT_NE(srs, nullptr) << where;
        OGRSpatialReference want_srs;
        want_srs.importFromWkt(crs_wkt.c_str());
        EXPECT_TRUE(same_crs(*srs, want_srs)) << where;
    }
}

// The arguments shared by the program run and the run in memory. The fixed seed matters because
// the tests compare the results of the two.
const std::vector<std::string> kRun{"in.txt", "0.5", "4", "-side", "2", "-alg", "2", "-gfunc", "3",
                                    "-cl", "2", "-seed", "3"};

// Takes the first list by value, so the shared kRun is not changed by the extra options.
std::vector<std::string> plus(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Gis : public ::testing::Test {
protected:
    // googletest builds a new fixture object for each test, so every test starts with its own
    // directory holding just this input.
    void SetUp() override { dir.write("in.txt", kTracks); }
    TempDir dir;
};

TEST_F(Gis, EveryFormatHoldsEveryLayer) {
    // Has to be there before the runs below, which take the CRS from it since kRun has no -crs.
    dir.write("in.txt.prj", wkt_of(kUtm33));
    untra::Tracks tracks;
    const untra::Result r = in_memory(dir, kRun, tracks);
    const std::vector<Layer> want = layers_of(tracks, r);
    // Trajectories, trajectory points, centroids, centroid directions and grid. Fixing the number
    // guards against an expectation list that silently lost a layer.
    ASSERT_EQ(want.size(), 5u);  // with the one-sample track's own layer
    for (const char* ext : {"gpkg", "geojson", "shp", "csv"}) {
        RunResult run = run_cli(dir.path(), plus(kRun, {"-gis", std::string("out.") + ext}));
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(without_warnings(run.err), "+ Start...\n");
        // A GeoPackage holds all layers in one file. The other formats are checked as one file per
        // layer, named after the stem and the layer, such as out_grid.csv.
        if (std::string(ext) == "gpkg") {
            Dataset d(dir.file("out.gpkg"));
            ASSERT_NE(d.ds, nullptr);
            EXPECT_EQ(d.ds->GetLayerCount(), static_cast<int>(want.size()));
            for (const Layer& l : want) {
                OGRLayer* layer = d.ds->GetLayerByName(l.name.c_str());
                check_layer(layer, l, wkt_of(kUtm33), "gpkg " + l.name);
                // check_layer reports a missing layer but returns here all the same, so the
                // pointer is tested again before its type is read.
                if (layer) {
                    EXPECT_EQ(layer->GetGeomType(), l.type) << l.name;
                }
            }
        } else {
            for (const Layer& l : want) {
                const std::string file = dir.file("out_" + l.name + "." + ext);
                Dataset d(file);
                ASSERT_NE(d.ds, nullptr) << file;
                EXPECT_EQ(d.ds->GetLayerCount(), 1) << file;
                check_layer(d.ds->GetLayer(0), l, wkt_of(kUtm33), file);
            }
        }
    }
}

TEST_F(Gis, GeoPackageValuesAreTheRunsOwn) {
    untra::Tracks tracks;
    const untra::Result r = in_memory(dir, kRun, tracks);
    RunResult run = run_cli(dir.path(), plus(kRun, {"-gis", "out.gpkg"}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    Dataset d(dir.file("out.gpkg"));
    ASSERT_NE(d.ds, nullptr);

    // the trajectories: identifier, cluster and memberships; the line through the samples
    std::map<int, int> seen;
    // The tracks are spread over two layers. `seen` is keyed by the position in the input and
    // collects from both, so its final size shows that no track was left out.
    for (const char* name : {"trajectories", "trajectories_points"}) {
        OGRLayer* l = d.ds->GetLayerByName(name);
        ASSERT_NE(l, nullptr);
        l->ResetReading();
        while (OGRFeature* f = l->GetNextFeature()) {
            const int i = f->GetFieldAsInteger("position");
            const untra::Track& t = tracks[static_cast<size_t>(i)];
            ++seen[i];
            EXPECT_EQ(std::string(f->GetFieldAsString("identifier")), t.id);
            EXPECT_EQ(f->GetFieldAsInteger("cluster"), r.assignment[static_cast<size_t>(i)]);
            // The membership in the assigned cluster, which must equal the matching u_ column
            // exactly, without loss from storing it.
            EXPECT_EQ(f->GetFieldAsDouble("membership"),
                      r.membership(static_cast<size_t>(i), static_cast<size_t>(r.assignment[static_cast<size_t>(i)])));
            for (int j = 0; j < r.clusters; ++j)
                EXPECT_EQ(f->GetFieldAsDouble(("u_" + std::to_string(j)).c_str()),
                          r.membership(static_cast<size_t>(i), static_cast<size_t>(j)));
            const OGRGeometry* g = f->GetGeometryRef();
            ASSERT_NE(g, nullptr);
            if (t.samples.size() == 1) {
                const OGRPoint* p = g->toPoint();
                EXPECT_EQ(p->getX(), t.samples[0].x);
                EXPECT_EQ(p->getY(), t.samples[0].y);
            } else {
                const OGRLineString* line = g->toLineString();
                ASSERT_EQ(line->getNumPoints(), static_cast<int>(t.samples.size()));
                for (int k = 0; k < line->getNumPoints(); ++k) {
                    EXPECT_EQ(line->getX(k), t.samples[static_cast<size_t>(k)].x);
                    EXPECT_EQ(line->getY(k), t.samples[static_cast<size_t>(k)].y);
                }
            }
            OGRFeature::DestroyFeature(f);
        }
    }
    EXPECT_EQ(seen.size(), tracks.size());

    // a centroid sample: its cells as squares of the cell side, its triple
    OGRLayer* c = d.ds->GetLayerByName("centroids");
    ASSERT_NE(c, nullptr);
    c->ResetReading();
    // Only the first centroid feature is examined. Its cluster and slice fields tell which region
    // of the result it has to match.
    OGRFeature* f = c->GetNextFeature();
    ASSERT_NE(f, nullptr);
    const int j = f->GetFieldAsInteger("cluster"), k = f->GetFieldAsInteger("slice");
    // Slices are numbered from 1 in the layer and from 0 in the result: slice 1 is slices[0].
    const untra::SliceRegion& s = r.centroids[static_cast<size_t>(j)].slices[static_cast<size_t>(k - 1)];
    EXPECT_EQ(f->GetFieldAsDouble("Mem"), s.mem);
    EXPECT_EQ(f->GetFieldAsDouble("NonMem"), s.non_mem);
    EXPECT_EQ(f->GetFieldAsDouble("Hes"), s.hes);
    const OGRMultiPolygon* m = f->GetGeometryRef()->toMultiPolygon();
    ASSERT_EQ(m->getNumGeometries(), static_cast<int>(s.cells.size()));
    OGREnvelope e;
    // The polygons follow the order of the region's cells, so the first one belongs to cells[0].
    // Indices are multiples of the side: with a side of 2, column 3 spans x from 6 to 8.
    m->getGeometryRef(0)->getEnvelope(&e);
    const double side = r.preparation.side;
    EXPECT_EQ(e.MinX, s.cells[0].col * side);
    EXPECT_EQ(e.MinY, s.cells[0].row * side);
    EXPECT_EQ(e.MaxX, s.cells[0].col * side + side);
    EXPECT_EQ(e.MaxY, s.cells[0].row * side + side);
    OGRFeature::DestroyFeature(f);
}

TEST_F(Gis, OtherAlgorithmsLayers) {
    const struct {
        const char* alg;
        std::vector<std::string> names;
    } cases[] = {
        {"3", {"trajectories", "trajectories_points", "grid", "centra"}},
        {"4", {"trajectories", "trajectories_points", "grid", "centra", "tx_centra"}},
        {"5", {"trajectories", "trajectories_points", "grid", "sampled"}},
    };
    // All cases write the same out.gpkg. The exact comparison of names therefore also requires
    // that a run leaves no layer of the previous one behind, such as tx_centra before the sampling
    // run.
    for (const auto& k : cases) {
        const std::vector<std::string> args{"in.txt", "0.5", "4", "-side", "2", "-alg", k.alg, "-cl", "2", "-crs", kUtm33};
        untra::Tracks tracks;
        const untra::Result r = in_memory(dir, args, tracks);
        RunResult run = run_cli(dir.path(), plus(args, {"-gis", "out.gpkg"}));
        ASSERT_EQ(run.exit_code, 0) << run.err;
        Dataset d(dir.file("out.gpkg"));
        ASSERT_NE(d.ds, nullptr);
        std::vector<std::string> names;
        for (int n = 0; n < d.ds->GetLayerCount(); ++n) names.push_back(d.ds->GetLayer(n)->GetName());
        const std::vector<Layer> want = layers_of(tracks, r);
        std::vector<std::string> want_names;
        for (const Layer& l : want) want_names.push_back(l.name);
        // The names written out by hand check layers_of itself; the next line checks the file
        // against the same list.
        EXPECT_EQ(want_names, k.names) << k.alg;
        EXPECT_EQ(names, k.names) << k.alg;
        for (const Layer& l : want) {
            // a sampling run counts no cell: its grid layer is there and empty
            check_layer(d.ds->GetLayerByName(l.name.c_str()), l, wkt_of(kUtm33), std::string(k.alg) + " " + l.name);
        }
    }
}

TEST_F(Gis, CrsFromTheOptionOrBesideTheInput) {
    const struct {
        const char* prj_file;   // written beside the input, or none
        const char* prj;        // its CRS
        const char* option;     // -crs, or none
        const char* want;       // the layers' CRS, or none
    } cases[] = {
        {"in.txt.prj", kUtm33, nullptr, kUtm33},
        {"in.prj", kUtm33, nullptr, kUtm33},                  // the input's extension replaced
        {"in.txt.prj", kUtm33, "EPSG:3035", "EPSG:3035"},    // the option wins
        {nullptr, nullptr, "+proj=eqc +lat_ts=27 +lon_0=-109.5 +R=6371008.8 +units=m +no_defs",
         "+proj=eqc +lat_ts=27 +lon_0=-109.5 +R=6371008.8 +units=m +no_defs"},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& k : cases) {
        // A fresh directory for each case, so that a .prj written for one case cannot give the
        // next one a CRS.
        TempDir d;
        d.write("in.txt", kTracks);
        if (k.prj_file) d.write(k.prj_file, "\n" + wkt_of(k.prj) + "\n");  // as gdalsrsinfo writes it
        std::vector<std::string> args = plus(kRun, {"-gis", "out.gpkg"});
        if (k.option) args = plus(args, {"-crs", k.option});
        RunResult run = run_cli(d.path(), args);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        Dataset ds(d.file("out.gpkg"));
        ASSERT_NE(ds.ds, nullptr);
        for (int n = 0; n < ds.ds->GetLayerCount(); ++n) {
            const OGRSpatialReference* srs = ds.ds->GetLayer(n)->GetSpatialRef();
            // Without an option or a .prj the layers must carry no CRS, and there is nothing
            // further to compare.
            if (!k.want) {
                EXPECT_TRUE(no_crs(srs));
                continue;
            }
            ASSERT_NE(srs, nullptr) << k.want;
            OGRSpatialReference want;
            want.SetFromUserInput(k.want);
            EXPECT_TRUE(same_crs(*srs, want)) << k.want;
        }
    }
}

// Runs a command in `dir` with its output discarded and returns the exit status, or -1 when it did
// not exit normally, for example after a signal.
int shell(const std::string& dir, const std::string& command) {
    const int status = std::system(("cd " + quote(dir) + " && " + command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(Gis, GeoPackagePassesOgrinfoAndRoundTrips) {
    // `command -v` gives a nonzero status when the tool is not found; the test is then skipped,
    // not failed.
    if (shell(dir.path(), "command -v ogr2ogr") != 0) GTEST_SKIP() << "ogrinfo and ogr2ogr (gdal-bin) are not installed";
    dir.write("in.txt.prj", wkt_of(kUtm33));
    RunResult run = run_cli(dir.path(), plus(kRun, {"-gis", "out.gpkg"}));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(shell(dir.path(), "ogrinfo -ro -al -so out.gpkg"), 0);
    // An ASSERT for each conversion, because the files it writes are opened below.
    ASSERT_EQ(shell(dir.path(), "ogr2ogr -f GPKG copy.gpkg out.gpkg"), 0);
    ASSERT_EQ(shell(dir.path(), "ogr2ogr -f GeoJSON lines.geojson out.gpkg trajectories"), 0);
    ASSERT_EQ(shell(dir.path(), "ogr2ogr -f GeoJSON cells.geojson out.gpkg centroids"), 0);

    untra::Tracks tracks;
    // in_memory fills `tracks` while the arguments are evaluated. layers_of takes it by reference
    // and so sees the filled list, although it is named first.
    const std::vector<Layer> want = layers_of(tracks, in_memory(dir, kRun, tracks));
    Dataset copy(dir.file("copy.gpkg"));
    ASSERT_NE(copy.ds, nullptr);
    for (const Layer& l : want) check_layer(copy.ds->GetLayerByName(l.name.c_str()), l, wkt_of(kUtm33), "copy " + l.name);
    // The number is the layer's place in `want`: 0 is trajectories and 2 is centroids, because the
    // points layer of the single-sample track sits at 1.
    for (const auto& f : {std::make_pair("lines.geojson", 0), std::make_pair("cells.geojson", 2)}) {
        Dataset d(dir.file(f.first));
        ASSERT_NE(d.ds, nullptr) << f.first;
        size_t without = 0;
        EXPECT_EQ(features_with_geometry(d.ds->GetLayer(0), without), want[static_cast<size_t>(f.second)].features);
        EXPECT_EQ(without, 0u) << f.first;
    }
}

TEST_F(Gis, UnwritableLayersAreNamedAndTheRunGoesOn) {
    // The directory "none" does not exist, so the layer files cannot be created.
    for (const char* file : {"none/out.gpkg", "none/out.shp"}) {
        RunResult run = run_cli(dir.path(), plus(kRun, {"-gis", file}));
        EXPECT_EQ(run.exit_code, 1);
        const std::string stem = std::string(file).substr(0, std::string(file).size() - 4);
        // For a shapefile the first file named is that of the first layer: none/out.shp loses its
        // last four characters and becomes none/out_trajectories.shp. The GeoPackage is named as
        // given.
        const std::string first = std::string(file).find(".shp") != std::string::npos ? stem + "_trajectories.shp" : file;
        // rfind with position 0 tests for a prefix, so messages about further layers may follow
        // the first.
        EXPECT_EQ(without_warnings(run.err).rfind("+ Start...\ncannot write the file " + first + ": No such file or directory\n", 0), 0u)
            << run.err;
        // Six tracks, each with a one-digit cluster number and a newline, make 12 bytes. The
        // results are complete even though the exit code is 1.
        EXPECT_EQ(dir.read("runID").size(), 12u);  // the assignment file: six lines
    }
}

// The temporary GeoPackage (and SQLite's "-journal" beside it) of a run killed while it writes the
// layers: the run's journal names it before it is made, and the next run of the stem removes both.
TEST(GisKilled, TheNextRunRemovesTheTemporaryGeoPackage) {
    TempDir dir;
    dir.write("in.txt", read_file(std::string(UNTRA_SOURCE_DIR) + "/tests/data/hurricanes_medium_tn.txt"));
    const std::vector<std::string> args{"in.txt", "0.05", "64", "-diff", "0", "-delta_sigma", "0.5", "-side", "-100",
                                        "-alg", "1", "-gfunc", "2", "-cl", "8", "-seed", "7", "-gis", "o.gpkg"};
    auto temporary = [&]() {
        std::string found;
        if (DIR* d = ::opendir(dir.path().c_str())) {
            while (const dirent* e = ::readdir(d)) {
                const std::string name = e->d_name;
                if (name.rfind(".untra-tmp-", 0) == 0 && name.size() > 7 && name.compare(name.size() - 7, 7, ".o.gpkg") == 0)
                    found = name;
            }
            ::closedir(d);
        }
        return found;
    };
    // The layers take a small part of the run: start it until one is caught while they are written.
    std::string caught;
    for (int attempt = 0; attempt < 20 && caught.empty(); ++attempt) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
            if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) ::_exit(127);
            std::vector<char*> argv{const_cast<char*>(UNTRA_CLI)};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(UNTRA_CLI, argv.data());
            ::_exit(127);
        }
        int status = 0;
        while (caught.empty() && ::waitpid(pid, &status, WNOHANG) == 0) caught = temporary();
        if (!caught.empty()) ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    if (caught.empty()) GTEST_SKIP() << "no run was caught while it wrote its layers";
    EXPECT_NE(dir.read("runID.manifest").find("\n# temporary " + caught + "\n"), std::string::npos);

    const RunResult r = run_cli(dir.path(), args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(exists(dir.file(caught)));
    EXPECT_FALSE(exists(dir.file(caught + "-journal")));
    for (const auto& name : files_below(dir.path())) EXPECT_NE(name.rfind(".untra-tmp-", 0), 0u) << name;
}

// Runs the program in `dir` as run_cli does, with the size of every file it writes limited to
// `limit` bytes: a write beyond it fails with EFBIG ("File too large"), as a full disk fails one
// with ENOSPC, at whatever point of a file the limit falls.
RunResult run_cli_limited(const std::string& dir, const std::vector<std::string>& args, rlim_t limit, bool& signalled) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(dir.c_str()) != 0) ::_exit(126);
        const int out = ::open(".cli_stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(".cli_stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) ::_exit(126);
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit r{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &r) != 0) ::_exit(126);
        std::vector<std::string> words{UNTRA_CLI};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        ::execv(UNTRA_CLI, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    RunResult r;
    signalled = WIFSIGNALED(status);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir + "/.cli_stdout");
    r.err = read_file(dir + "/.cli_stderr");
    std::remove((dir + "/.cli_stdout").c_str());
    std::remove((dir + "/.cli_stderr").c_str());
    return r;
}

// A GeoPackage that cannot grow (a full disk, a file size limit) fails at whichever of its layers,
// features or commits the limit falls on: every such run names the file with the system's reason
// and ends with status 1, leaves no temporary, and keeps the GeoPackage of the run before whole.
TEST_F(Gis, GeoPackageThatCannotGrowIsReportedAndLeavesNoTemporary) {
    // Three clusters, so that a failure in the first centroid's features leaves more centroids to go.
    const std::vector<std::string> args = plus(kRun, {"-cl", "3", "-gis", "o.gpkg"});
    RunResult whole = run_cli(dir.path(), args);
    ASSERT_EQ(whole.exit_code, 0) << whole.err;
    const std::string earlier = dir.read("o.gpkg");
    ASSERT_GT(earlier.size(), 16384u);
    std::map<std::string, std::string> files;
    for (const std::string& f : files_below(dir.path()))
        if (f != "runID.manifest" && f != "runID.lock") files[f] = dir.read(f);
    // Limits through the GeoPackage's size, two pages apart; the other files are smaller than the least.
    for (rlim_t limit = 8192; limit < earlier.size(); limit += 8192) {
        bool signalled = false;
        RunResult run = run_cli_limited(dir.path(), args, limit, signalled);
        const std::string at = "limit " + std::to_string(limit);
        ASSERT_FALSE(signalled) << at;
        EXPECT_EQ(run.exit_code, 1) << at << "\n" << run.err;
        EXPECT_EQ(without_warnings(run.err), "+ Start...\ncannot write the file o.gpkg: File too large\n") << at;
        std::map<std::string, std::string> now;
        for (const std::string& f : files_below(dir.path())) {
            EXPECT_EQ(f.find(".untra-tmp-"), std::string::npos) << at << ": " << f;
            if (f != "runID.manifest" && f != "runID.lock") now[f] = dir.read(f);
        }
        EXPECT_TRUE(now == files) << at;
    }
}

// The formats of a layer a file under limits that the larger layers (and the grid files) pass:
// each file that cannot be written whole is named with the system's reason, the temporaries of
// every layer (a Shapefile's .shx, .dbf, ... too) are removed, and the earlier files stay.
TEST_F(Gis, LayerFilesThatCannotGrowAreReportedAndLeaveNoTemporary) {
    for (const char* file : {"o.shp", "o.geojson"}) {
        TempDir d;
        d.write("in.txt", kTracks);
        const std::vector<std::string> args = plus(kRun, {"-cl", "3", "-gis", file});
        RunResult whole = run_cli(d.path(), args);
        ASSERT_EQ(whole.exit_code, 0) << whole.err;
        std::map<std::string, std::string> files;
        size_t largest = 0;
        for (const std::string& f : files_below(d.path())) {
            if (f != "runID.manifest" && f != "runID.lock") files[f] = d.read(f);
            if (f.compare(0, 2, "o_") == 0) largest = std::max(largest, files[f].size());
        }
        // Limits that the largest layer file passes (the error stream, a file too, needs 768 bytes).
        ASSERT_GT(largest, 768u) << file;
        for (rlim_t limit : {std::max<rlim_t>(768, largest / 2), static_cast<rlim_t>(largest - 1)}) {
            bool signalled = false;
            RunResult run = run_cli_limited(d.path(), args, limit, signalled);
            const std::string at = std::string(file) + " limit " + std::to_string(limit);
            ASSERT_FALSE(signalled) << at;
            EXPECT_EQ(run.exit_code, 1) << at << "\n" << run.err;
            std::istringstream lines(without_warnings(run.err));
            size_t layers = 0;
            for (std::string line; std::getline(lines, line);) {
                if (line == "+ Start...") continue;
                EXPECT_EQ(line.compare(0, 22, "cannot write the file "), 0) << at << ": " << line;
                EXPECT_EQ(line.substr(line.size() - 16), ": File too large") << at << ": " << line;
                layers += line.compare(0, 24, "cannot write the file o_") == 0;
            }
            EXPECT_GT(layers, 0u) << at << "\n" << run.err;
            std::map<std::string, std::string> now;
            for (const std::string& f : files_below(d.path())) {
                EXPECT_EQ(f.find(".untra-tmp-"), std::string::npos) << at << ": " << f;
                if (f != "runID.manifest" && f != "runID.lock") now[f] = d.read(f);
            }
            EXPECT_TRUE(now == files) << at;
        }
    }
}

}  // namespace

#else

// The expectation comes before the skip, so a build without GDAL that still reports the layers as
// available fails instead of counting as skipped.
TEST(Gis, NotInThisBuild) {
    EXPECT_FALSE(untra::gis_available());
    GTEST_SKIP() << "built without GDAL (UNTRA_WITH_GDAL is OFF)";
}

#endif
