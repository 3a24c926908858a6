// untra-prep: time texts, and whole runs of the program on CSV, TSV, GPX and GeoPackage tracks
// (written records compared as text) and on inputs it must refuse.
//
// The projected figures were computed with PROJ's cs2cs, e.g.
//   echo "116.300 39.980" | cs2cs -f %.6f OGC:CRS84 EPSG:32650
//   echo "116.300 39.980" | cs2cs -f %.6f OGC:CRS84 +proj=aeqd +lat_0=39.979250 +lon_0=116.310500 +datum=WGS84
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <cpl_conv.h>
#include <ogr_srs_api.h>

#include "test_util.h"
#include "timeparse.h"

namespace {

using testutil::TempDir;

// Must end in a slash, because copy_fixture appends the bare file name to it.
const std::string kFixtures = std::string(UNTRA_SOURCE_DIR) + "/tests/data/prep/";

// Runs the program through the shell from inside dir, so relative names in args resolve there and
// appear in its messages exactly as the tests spell them. Both output streams go to hidden files
// in dir, which are read back and deleted before the return.
testutil::RunResult run_prep(const std::string& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd " + testutil::quote(dir) + " && " + testutil::quote(UNTRA_PREP_CLI);
    // Each argument is quoted separately: a layout such as "%d/%m/%Y %H:%M" contains a blank and
    // would otherwise reach the program as two arguments.
    for (const auto& a : args) cmd += " " + testutil::quote(a);
    // The redirections belong to the program and not to the cd before it, so their relative names
    // are resolved after the change of folder and end up in dir.
    cmd += " >.prep_stdout 2>.prep_stderr";
    const int status = std::system(cmd.c_str());
    testutil::RunResult r;
    // std::system returns a wait status, from which WEXITSTATUS may be taken only after a normal
    // exit. Any other end gives -1, which matches none of the statuses the tests expect.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = testutil::read_file(dir + "/.prep_stdout");
    r.err = testutil::read_file(dir + "/.prep_stderr");
    // The capture files must be gone before a test calls files_below on this folder, since the
    // exact lists compared there do not include them.
    std::remove((dir + "/.prep_stdout").c_str());
    std::remove((dir + "/.prep_stderr").c_str());
    return r;
}

// The copy keeps the fixture's bare name in the temporary folder, so the outputs land beside the
// copy and not in the source tree, and reports name the file without a path.
void copy_fixture(const TempDir& dir, const std::string& name) {
    dir.write(name, testutil::read_file(kFixtures + name));
}

// The .prj read back by GDAL, as a PROJ string.
std::string prj_as_proj4(const std::string& path) {
    // Parsing the text and exporting it again makes the comparison independent of how the WKT is
    // laid out. If GDAL cannot parse or export it, the result is an empty string, which fails
    // against any non-empty expectation.
    const std::string wkt = testutil::read_file(path);
    OGRSpatialReferenceH srs = OSRNewSpatialReference(nullptr);
    std::string out;
    if (OSRSetFromUserInput(srs, wkt.c_str()) == OGRERR_NONE) {
        // GDAL allocates the exported text and the caller has to release it with CPLFree. It is
        // copied into out first; p stays null if nothing was exported, which CPLFree accepts.
        char* p = nullptr;
        if (OSRExportToProj4(srs, &p) == OGRERR_NONE && p) out = p;
        CPLFree(p);
    }
    // Reached whether or not the text could be parsed, so the handle is released on both paths.
    OSRDestroySpatialReference(srs);
    return out;
}

// ---------------------------------------------------------------------------------------------

struct TimeCase {
    const char* text;
    // Empty selects the default reading, which takes a number of seconds or an ISO 8601 date-time.
    const char* layout;
    double seconds;  // when why is empty
    const char* why;  // the reason given for a text that is refused
};

TEST(PrepTime, TextsAndLayouts) {
    // Many rows describe one instant: 1224720000 is midnight UTC of 2008-10-23, and 02:53:04 adds
    // 2 * 3600 + 53 * 60 + 4 = 10384, giving 1224730384. A text without an offset counts as UTC;
    // 10:53:04+08:00 and 21:53:04-0500 of the day before come back to the same second. With %p,
    // 02:53:04 PM is 14:53:04, so 53584 is added, and 12:00:00 AM adds 0. Day 297 of the leap year
    // 2008 is 23 October. A layout replaces the default reading: "2008-10-23" passes without one
    // and is refused under "%d/%m/%Y".
    const TimeCase cases[] = {
        {"1224730384", "", 1224730384, ""},
        {" -12.5 ", "", -12.5, ""},
        {"2008-10-23T02:53:04Z", "", 1224730384, ""},
        {"2008-10-23 02:53:04", "", 1224730384, ""},
        {"2008-10-23T10:53:04+08:00", "", 1224730384, ""},
        {"2008-10-22T21:53:04-0500", "", 1224730384, ""},
        {"2008-10-23T02:53:04.250Z", "", 1224730384.25, ""},
        {"2008-10-23", "", 1224720000, ""},
        {"2000-02-29T00:00:00Z", "", 951782400, ""},
        {"1969-12-31T23:59:59Z", "", -1, ""},
        {"23/10/2008 02:53", "%d/%m/%Y %H:%M", 1224730380, ""},
        {"3/1/2009  7:05", "%d/%m/%Y %H:%M", 1230966300, ""},
        {"20081023025304", "%Y%m%d%H%M%S", 1224730384, ""},
        {"Oct 23 2008 02:53:04 PM", "%b %d %Y %I:%M:%S %p", 1224773584, ""},
        {"12:00:00 AM 2008-10-23", "%I:%M:%S %p %F", 1224720000, ""},
        {"2008-10-23 10:53:04.5+0800", "%F %T%z", 1224730384.5, ""},
        {"297 2008", "%j %Y", 1224720000, ""},
        {"1224730384", "%s", 1224730384, ""},
        {"2008-13-01T00:00:00Z", "", 0, "month 13 is out of range"},
        {"2009-02-29", "", 0, "day 29 is out of range for month 2"},
        {"2008-10-23T25:00:00Z", "", 0, "hour 25 is out of range"},
        {"yesterday", "", 0, "neither a number of seconds nor an ISO 8601 date-time"},
        {"2008-10-23T02:53:04Q", "", 0, "neither a number of seconds nor an ISO 8601 date-time"},
        {"nan", "", 0, "neither a number of seconds nor an ISO 8601 date-time"},
        {"1e999", "", 0, "neither a number of seconds nor an ISO 8601 date-time"},
        {"2008-10-23", "%d/%m/%Y", 0, "does not match the layout \"%d/%m/%Y\""},
        {"23/10/2008 02:53 extra", "%d/%m/%Y %H:%M", 0, "does not match the layout \"%d/%m/%Y %H:%M\""},
        {"13:00 PM", "%I:%M %p", 0, "hour 13 is not on a 12-hour clock"},
        {"5", "%Q", 0, "the layout has an unknown directive %Q"},
    };
    for (const TimeCase& c : cases) {
        double t = 0;
        std::string why;
        const bool ok = untra_prep::parse_time(c.text, c.layout, t, why);
        // An empty why marks a text that must be accepted. For a refused text the reason is
        // compared and t is not looked at.
        if (*c.why == '\0') {
            EXPECT_TRUE(ok) << c.text << " / " << c.layout << ": " << why;
            // Exact equality is sound for these doubles: the expected values are whole seconds or
            // end in .25 or .5, which binary floating point holds without rounding.
            EXPECT_EQ(t, c.seconds) << c.text << " / " << c.layout;
        } else {
            EXPECT_FALSE(ok) << c.text << " / " << c.layout;
            EXPECT_EQ(why, c.why) << c.text << " / " << c.layout;
        }
    }
}

// ---------------------------------------------------------------------------------------------

// tracks.csv: a UTF-8 byte-order mark, ISO 8601 times with offsets and fractions, rows out of
// order, an exact duplicate, a second position at the same time, a row without time, a quoted
// field over two lines, an identifier with a blank, a 37-minute gap and a one-sample trajectory.
TEST(PrepRun, CsvDefaultProjectionSplitAndReport) {
    // The counts in the report build on each other: 12 rows less the one without a time leave 11
    // samples, less the two dropped at repeated times leave 9, and the one-sample trip takes away
    // another, so 3 + 2 + 3 = 8 are written.
    TempDir dir;
    copy_fixture(dir, "tracks.csv");
    const auto r = run_prep(dir.path(), {"tracks.csv", "-o", "out.txt", "--id", "trip", "--time", "time", "--lon",
                                         "lon", "--lat", "lat", "--split-gap", "600"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The report goes to standard error, so standard output must stay empty even on success.
    EXPECT_EQ(r.out, "");
    // The identifier's blank becomes an underscore. From 1224730394 to 1224732600.5 is 2206.5 s,
    // more than the 600 allowed, so car_7 is cut into _1 and _2. The bus samples lie 60 s apart;
    // that trajectory stays whole and gets no number.
    EXPECT_EQ(dir.read("out.txt"),
              "car_7_1 3 1224730384.000000 -896.897032 83.328484 1224730389.000000 -811.466438 194.353163 "
              "1224730394.000000 -726.038335 305.378819\n"
              "car_7_2 2 1224732600.500000 -42.703156 1193.619244 1224732605.500000 42.702534 1304.653694\n"
              "bus 3 1224730320.000000 726.175914 -1138.065281 1224730380.000000 811.596548 -1027.022613 "
              "1224730440.000000 897.014691 -915.978968\n");
    // Without --crs the longitudes and latitudes are projected to an azimuthal equidistant plane,
    // whose centre the report prints with six decimals. Read back from the .prj, the same CRS has
    // its trailing zeros dropped and zero offsets +x_0 and +y_0 added, which is why two spellings
    // are expected.
    const std::string crs = "+proj=aeqd +lat_0=39.979250 +lon_0=116.310500 +datum=WGS84 +units=m +no_defs";
    EXPECT_EQ(r.err,
              "read tracks.csv (comma-separated text): 12 rows, 11 samples, 3 trajectories\n"
              "skipped 1 row with an empty field\n"
              "dropped 1 exact duplicate (same time and position) and 1 sample at the time of an earlier sample "
              "with another position (the first kept)\n"
              "split at gaps over 600 s: 3 trajectories into 4 trips\n"
              "dropped 1 trip of fewer than 2 samples (1 sample)\n"
              "projected longitude/latitude to " + crs + "\n"
              "wrote out.txt: 3 trips, 8 samples\n"
              "wrote out.txt.prj: the CRS (" + crs + ")\n");
    EXPECT_EQ(prj_as_proj4(dir.file("out.txt.prj")),
              "+proj=aeqd +lat_0=39.97925 +lon_0=116.3105 +x_0=0 +y_0=0 +datum=WGS84 +units=m +no_defs");
    // The exact list also proves that no temporary file of the program is left behind.
    EXPECT_EQ(testutil::files_below(dir.path()), (std::vector<std::string>{"out.txt", "out.txt.prj", "tracks.csv"}));
}

// One successful run: the fixtures are copied, make is run, then the program with args, and the
// records and the CRS are compared.
struct RunCase {
    const char* name;
    std::vector<std::string> fixtures;
    const char* make;  // a shell command run in the folder first ("" for none)
    // Without the output option, which the loop appends for every case.
    std::vector<std::string> args;
    const char* expected;
    const char* prj;  // the .prj read back as a PROJ string ("" : none written)
};

TEST(PrepRun, FormatsGiveTheseRecords) {
    const std::string utm50 = "+proj=utm +zone=50 +datum=WGS84 +units=m +no_defs";
    // With --time-span 100 each trip's times are stretched to 0..100: samples at 0, 5 and 10 s
    // become 0, 50 and 100, and a lone sample gets 0. Coordinates named by --x and --y are taken
    // as they are, so that case expects no .prj. In the GPX case the track with two segments gets
    // _seg1 and _seg2, while the one with a single record keeps its plain name. For the measured
    // lines, Borealis jumps from 15 to 1000, a gap of 985 over the limit of 600, and is cut in
    // two; its layer's own CRS is what the .prj must hold.
    const RunCase cases[] = {
        {"csv, rescaled, UTM, one-sample trips kept",
         {"tracks.csv"},
         "",
         {"tracks.csv", "--id", "trip", "--lon", "lon", "--lat", "lat", "--split-gap", "600", "--time-span", "100",
          "--min-samples", "1", "--crs", "EPSG:32650"},
         "car_7_1 3 0.000000 440230.519004 4425772.015769 50.000000 440316.774800 4425882.337251 100.000000 "
         "440403.028122 4425992.659701\n"
         "car_7_2 2 0.000000 441092.965592 4426875.274161 100.000000 441179.196637 4426985.605327\n"
         "bus 3 0.000000 441843.524012 4424538.550666 50.000000 441929.769592 4424648.890102 100.000000 "
         "442016.012697 4424759.230506\n"
         "walker 1 0.000000 442775.413494 4423532.518020\n",
         utm50.c_str()},
        {"tsv with a time layout and plane coordinates",
         {"fixes.tsv"},
         "",
         {"fixes.tsv", "--id", "id", "--time", "when", "--x", "x", "--y", "y", "--time-format", "%d/%m/%Y %H:%M"},
         "buoy_3 3 1224730380.000000 10.500000 20.000000 1224730440.000000 11.000000 21.000000 1224730500.000000 "
         "12.000000 22.000000\n",
         ""},
        {"gpx: a trajectory per track segment",
         {"walks.gpx"},
         "",
         {"walks.gpx", "--crs", "EPSG:32650"},
         "walk_one_seg1 3 1224730384.000000 440230.519004 4425772.015769 1224730389.000000 440316.774800 "
         "4425882.337251 1224730394.000000 440403.028122 4425992.659701\n"
         "walk_one_seg2 2 1224730800.500000 441092.965592 4426875.274161 1224730802.500000 441179.196637 "
         "4426985.605327\n"
         "track2 2 1224810000.000000 457010.387747 4372383.823614 1224810010.250000 457096.982221 4372494.328273\n",
         utm50.c_str()},
        {"geopackage of points with date-time fields",
         {"points.geojson"},
         "ogr2ogr -f GPKG points.gpkg points.geojson",
         {"points.gpkg", "--id", "boat", "--crs", "EPSG:32650"},
         "Nautilus 3 1235865600.000000 448709.380192 4416830.562172 1235865660.000000 449571.561524 4417934.762077 "
         "1235865720.000000 450433.495526 4419039.058889\n"
         "Argo 2 1235865630.000000 450404.666894 4414599.486146 1235865690.000000 451266.844619 4415703.873677\n",
         utm50.c_str()},
        {"geopackage of line strings with measures, in the layer's CRS",
         {"lines_m.csv"},
         "ogr2ogr -f GPKG ships.gpkg lines_m.csv -a_srs EPSG:32650 -nln ships -nlt PROMOTE_TO_MULTI",
         {"ships.gpkg", "--id", "ship", "--split-gap", "600"},
         "Aurora 3 100.000000 500000.000000 4400000.000000 110.000000 500010.000000 4400020.000000 130.000000 "
         "500030.000000 4400050.000000\n"
         "Borealis_1 2 5.000000 501000.000000 4401000.000000 15.000000 501100.000000 4401000.000000\n"
         "Borealis_2 2 1000.000000 501200.000000 4401000.000000 1010.000000 501300.000000 4401000.000000\n",
         utm50.c_str()},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that a .prj written by one case cannot satisfy or spoil
        // the check of the next.
        TempDir dir;
        for (const auto& f : c.fixtures) copy_fixture(dir, f);
        // Has to follow the copying, since the command converts a copied fixture into the input
        // the program reads. It needs ogr2ogr on the PATH; a failure here ends the whole test, not
        // just this case.
        if (*c.make) {
            const std::string cmd = "cd " + testutil::quote(dir.path()) + " && " + c.make + " >/dev/null 2>&1";
            ASSERT_EQ(std::system(cmd.c_str()), 0) << c.make;
        }
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out.txt"});
        const auto r = run_prep(dir.path(), args);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(dir.read("out.txt"), c.expected);
        // Both directions are checked: a CRS must be written when one is known, and no .prj may
        // appear when the case expects none.
        if (*c.prj)
            EXPECT_EQ(prj_as_proj4(dir.file("out.txt.prj")), c.prj);
        else
            EXPECT_FALSE(testutil::exists(dir.file("out.txt.prj")));
    }
}

// The README's tutorial: the bundled GPS sample prepared and clustered with the commands shown there.
TEST(PrepRun, TutorialOfTheReadme) {
    TempDir dir;
    // The folders mirror the tutorial's, because its command reaches the sample as
    // ../../examples/gps_sample.csv from results/gps. mkdir creates one level at a time, so
    // results has to come before results/gps.
    ASSERT_EQ(::mkdir(dir.file("examples").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("results").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(dir.file("results/gps").c_str(), 0755), 0);
    dir.write("examples/gps_sample.csv", testutil::read_file(std::string(UNTRA_SOURCE_DIR) + "/examples/gps_sample.csv"));
    const std::string run = dir.file("results/gps");
    const auto prep = run_prep(run, {"../../examples/gps_sample.csv", "-o", "gps.txt", "--id", "trip", "--time", "time",
                                     "--lon", "lon", "--lat", "lat", "--split-gap", "600", "--min-samples", "10",
                                     "--time-span", "3600"});
    ASSERT_EQ(prep.exit_code, 0) << prep.err;
    const std::string crs = "+proj=aeqd +lat_0=40.000727 +lon_0=116.320292 +datum=WGS84 +units=m +no_defs";
    // The figures have to agree with one another: 13 trips less 2 short ones are 11, and 4092
    // samples less their 4 are 4088.
    EXPECT_EQ(prep.err,
              "read ../../examples/gps_sample.csv (comma-separated text): 4092 rows, 4092 samples, 10 trajectories\n"
              "skipped 0 rows with an empty field\n"
              "dropped 0 exact duplicates (same time and position) and 0 samples at the time of an earlier sample "
              "with another position (the first kept)\n"
              "split at gaps over 600 s: 10 trajectories into 13 trips\n"
              "dropped 2 trips of fewer than 10 samples (4 samples)\n"
              "projected longitude/latitude to " + crs + "\n"
              "wrote gps.txt: 11 trips, 4088 samples, times rescaled to [0, 3600] per trip\n"
              "wrote gps.txt.prj: the CRS (" + crs + ")\n");
    // Collects the identifier, the text before the first blank, of each record in file order. The
    // order matters because the cluster numbers checked below are matched to records by position
    // alone.
    std::istringstream records(testutil::read_file(run + "/gps.txt"));
    std::string line, names;
    while (std::getline(records, line)) names += line.substr(0, line.find(' ')) + " ";
    // A name ending in _2 without its _1 shows that trips are numbered at the split, before the
    // short ones are dropped; the numbers are not closed up afterwards.
    EXPECT_EQ(names,
              "u001_20081026T234700 u001_20081103T233729 u001_20081111T234235_2 u001_20081214T235553 "
              "u001_20081030T131429_1 u001_20081202T145929_1 u001_20081202T145929_2 u005_20081105T180806 "
              "u005_20081108T125633 u005_20081114T130738 u005_20081121T223001 ");

    // Runs the clustering on the file just prepared, in the same folder. The cluster numbers
    // expected below belong to exactly these options, the seed included.
    const auto untra = testutil::run_cli(run, {"gps.txt", "0.05", "20", "-side", "100", "-cl", "3", "-alg", "2",
                                              "-gfunc", "3", "-dfunc", "2", "-seed", "2", "-epsilon", "100"});
    ASSERT_EQ(untra.exit_code, 0) << untra.err;
    // Searched for within the output because other text surrounds it; the word after the
    // assignment has to be spelt as the program prints it.
    EXPECT_NE(untra.out.find("0,0,0,0,1,1,1,2,2,2,2, itter:3"), std::string::npos) << untra.out;
    // One cluster number per line in record order: 4 + 3 + 4 = 11 lines for the 11 trips.
    EXPECT_EQ(testutil::read_file(run + "/runID"), "0\n0\n0\n0\n1\n1\n1\n2\n2\n2\n2\n");
}

// ---------------------------------------------------------------------------------------------

struct BadCase {
    const char* name;
    const char* file;
    bool made;            // false: the file is not made
    // Written to the file as it stands; unused when made is false.
    std::string content;
    std::vector<std::string> args;
    // In these cases 1 goes with a file or data that cannot be used, and 2 with options that
    // cannot be used, such as unnamed coordinate columns or a geographic --crs.
    int status;
    // The whole of standard error without its final newline, so no report line may come before the
    // refusal.
    const char* message;
};

TEST(PrepRun, RefusedInputsNameFileRowAndField) {
    const std::string header = "trip,time,lon,lat\n";
    const std::string ok_row = "a,2008-10-23T02:53:04Z,116.3,39.98\n";
    const std::vector<std::string> lonlat = {"--id", "trip", "--lon", "lon", "--lat", "lat"};
    // Takes first by value and extends that copy, so the shared lonlat list is left unchanged for
    // the other cases. The input file stays in front and the column options follow.
    auto with = [&](std::vector<std::string> first, const std::vector<std::string>& more) {
        first.insert(first.end(), more.begin(), more.end());
        return first;
    };
    const std::string bad_time = header + ok_row + "a,2008-10-32T00:00:00Z,116.3,39.98\n";
    // The text begins with a valid number, so this holds only if the entire field has to be
    // numeric.
    const std::string bad_coord = header + ok_row + "a,2008-10-23T02:53:09Z,116.3E,39.98\n";
    // 91 is a proper number and gets past the numeric check; it is the range check that must
    // refuse it.
    const std::string bad_lat = header + ok_row + "a,2008-10-23T02:53:09Z,116.3,91\n";
    const BadCase cases[] = {
        {"missing file", "absent.csv", false, "", with({"absent.csv"}, lonlat), 1,
         "untra-prep: absent.csv: cannot open the file: No such file or directory"},
        {"empty file", "in.csv", true, "", with({"in.csv"}, lonlat), 1, "untra-prep: in.csv: the file is empty"},
        {"header only", "in.csv", true, "\xEF\xBB\xBFtrip,time,lon,lat\n", with({"in.csv"}, lonlat), 1,
         "untra-prep: in.csv: no samples (a header line and no rows)"},
        {"rows without a time only", "in.csv", true, "trip,time,lon,lat\na,,1,2\n", with({"in.csv"}, lonlat), 1,
         "untra-prep: in.csv: no samples (1 row with an empty field)"},
        {"missing column", "in.csv", true, header + ok_row, {"in.csv", "--id", "trip", "--lon", "lng", "--lat", "lat"}, 1,
         "untra-prep: in.csv: no column \"lng\" (columns: trip, time, lon, lat)"},
        {"bad time", "in.csv", true, bad_time, with({"in.csv"}, lonlat), 1,
         "untra-prep: in.csv: line 3, column \"time\": bad time \"2008-10-32T00:00:00Z\": day 32 is out of range "
         "for month 10"},
        {"time not in the layout", "in.csv", true, header + ok_row, with({"in.csv", "--time-format", "%d/%m/%Y %H:%M"}, lonlat),
         1,
         "untra-prep: in.csv: line 2, column \"time\": bad time \"2008-10-23T02:53:04Z\": does not match the "
         "layout \"%d/%m/%Y %H:%M\""},
        {"non-numeric coordinate", "in.csv", true, bad_coord, with({"in.csv"}, lonlat), 1,
         "untra-prep: in.csv: line 3, column \"lon\": not a number: \"116.3E\""},
        {"latitude out of range", "in.csv", true, bad_lat, with({"in.csv"}, lonlat), 1,
         "untra-prep: in.csv: line 3, column \"lat\": latitude 91 is out of range [-90, 90]"},
        {"unreadable format", "in.gpkg", true, "not a geopackage\n", {"in.gpkg"}, 1,
         "untra-prep: in.gpkg: not a format untra-prep can read (no GDAL/OGR vector driver recognises it)"},
        {"missing field of a layer", "in.geojson", true,
         "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"properties\":{\"boat\":\"x\","
         "\"t\":5},\"geometry\":{\"type\":\"Point\",\"coordinates\":[116.3,39.9]}}]}",
         {"in.geojson", "--id", "boat"}, 1,
         "untra-prep: in.geojson: layer \"in\" has no field \"time\" (fields: boat, t)"},
        {"line string without measures", "in.geojson", true,
         "{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\",\"id\":4,\"properties\":{},"
         "\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[116.3,39.9],[116.4,39.9]]}}]}",
         {"in.geojson"}, 1,
         "untra-prep: in.geojson: feature 4, field \"geometry\": a line string without measures (M = time)"},
        {"no trip long enough", "in.csv", true, header + ok_row, with({"in.csv"}, lonlat), 1,
         "untra-prep: in.csv: no trip has 2 samples or more (--min-samples); nothing written"},
        {"coordinates not named", "in.csv", true, header + ok_row, {"in.csv", "--id", "trip"}, 2,
         "untra-prep: name the coordinate columns of in.csv with --lon/--lat or --x/--y (see untra-prep --help)"},
        {"geographic --crs", "in.csv", true, header + ok_row, with({"in.csv", "--crs", "EPSG:4326"}, lonlat), 2,
         "untra-prep: --crs \"EPSG:4326\" (read by PROJ as \"WGS 84\") is not a projected CRS: longitude and "
         "latitude need one in metres (see untra-prep --help)"},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.made) dir.write(c.file, c.content);
        // Put in place before the run, so that a refusal which had already opened or emptied the
        // output would show up as a changed text.
        dir.write("out.txt", "older output\n");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "out.txt"});
        const auto r = run_prep(dir.path(), args);
        EXPECT_EQ(r.exit_code, c.status);
        EXPECT_EQ(r.out, "");
        // Compared in full, so a second message or a missing newline fails too.
        EXPECT_EQ(r.err, std::string(c.message) + "\n");
        // Nothing is written: the older output stays as it was and no temporary file is left.
        EXPECT_EQ(dir.read("out.txt"), "older output\n");
        // The folder may hold the older output and, if it was made, the input. Sorting is needed
        // because the vectors are compared element by element; in.csv, for example, comes before
        // out.txt.
        std::vector<std::string> expected_files = {"out.txt"};
        if (c.made) expected_files.insert(expected_files.begin(), c.file);
        std::sort(expected_files.begin(), expected_files.end());
        EXPECT_EQ(testutil::files_below(dir.path()), expected_files);
    }
}

}  // namespace
