// Command-line program: untra-prep INPUT -o OUTPUT [options]
//
// Turns GPS tracks into untra's input file. The report of what was done goes to the standard
// error stream; the standard output stays empty (but for --help).
//
// Exit status: 0 done, 1 the input cannot be used or the output cannot be written (one line on
// the standard error stream), 2 the command line is wrong.
#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include <CLI/CLI.hpp>

#include "prep.h"

// Fills the options from the command line, lets prepare do the work, and turns each kind of
// exception into an exit status and a message on the standard error stream.
int main(int argc, char** argv) {
    untra_prep::Options o;
    CLI::App app{
        "untra-prep: turns GPS tracks (CSV/TSV, GPX, GeoJSON, GeoPackage, Shapefile) into untra's input file,\n"
        "one record per trip: identifier n t1 x1 y1 ... tn xn yn, times in seconds, coordinates in metres.",
        "untra-prep"};
    // Each add_option ties an option to a field of `o`, which parse writes. An option that is not
    // given leaves the field at its initial value.
    app.add_option("INPUT", o.input, "the tracks to read")->required();
    app.add_option("-o,--output", o.output, "the trajectory file to write (the CRS goes to OUTPUT.prj)")->required();
    app.add_option("--id", o.id, "column of the trajectory identifier (default: one trajectory per file or GPX track segment)");
    app.add_option("--time", o.time, "column of the time (default: time)");
    app.add_option("--x", o.x, "column of the x coordinate, used as it is");
    app.add_option("--y", o.y, "column of the y coordinate, used as it is");
    app.add_option("--lon", o.lon, "column of the longitude in degrees (WGS 84), projected");
    app.add_option("--lat", o.lat, "column of the latitude in degrees (WGS 84), projected");
    app.add_option("--time-format", o.time_format,
                   "strptime-like layout of the times, e.g. \"%d/%m/%Y %H:%M\" (default: seconds or ISO 8601)");
    app.add_option("--crs", o.crs,
                   "CRS to project longitude/latitude to (EPSG:32650, a PROJ string or WKT; default: azimuthal "
                   "equidistant centred on the data); with --x/--y only names the CRS for OUTPUT.prj");
    app.add_option("--split-gap", o.split_gap, "start a new trip where samples are more than this many seconds apart");
    app.add_option("--min-samples", o.min_samples, "drop trips of fewer samples (default: 2)");
    app.add_option("--time-span", o.time_span, "rescale every trip's times to [0, S]");
    app.add_option("--layer", o.layer, "layer of a multi-layer source (GeoPackage, GPX)");
    app.footer(
        "Times: plain numbers are seconds; ISO 8601 date-times (2008-10-23T02:53:04Z, 2008-10-23 02:53:04.5+08:00)\n"
        "become seconds since 1970-01-01 UTC; times without an offset are taken as UTC.\n"
        "Exit status: 0 done, 1 the input cannot be used, 2 the command line is wrong.");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError, so it has to be caught first; otherwise --help
        // would be reported as an error with status 2. app.exit prints the help and returns 0.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // The message is printed here instead of through app.exit, which would return CLI11's own
        // error codes rather than 2.
        std::fprintf(stderr, "untra-prep: %s (see untra-prep --help)\n", e.what());
        return 2;
    }
    // The number alone cannot tell an option that was left out from one given with the field's
    // initial value, so the count is recorded as well. It is known only after parse.
    o.has_split_gap = app.count("--split-gap") > 0;
    o.has_time_span = app.count("--time-span") > 0;

    try {
        const std::string report = untra_prep::prepare(o);
        // The report appears only if prepare returned normally. fputs prints it as it is, so a
        // percent sign in it is not taken for a format.
        std::fputs(report.c_str(), stderr);
        return 0;
    } catch (const untra_prep::UsageError& e) {
        // Some wrong option use shows only once prepare runs; it ends with the same hint and
        // status as a parse error.
        std::fprintf(stderr, "untra-prep: %s (see untra-prep --help)\n", e.what());
        return 2;
    } catch (const untra_prep::InputError& e) {
        // The message stands alone here, while the two handlers below put the input's name in
        // front.
        std::fprintf(stderr, "untra-prep: %s\n", e.what());
        return 1;
    } catch (const std::bad_alloc&) {
        // bad_alloc is a std::exception, so it must come before the general handler to get this
        // plainer text.
        std::fprintf(stderr, "untra-prep: %s: out of memory\n", o.input.c_str());
        return 1;
    } catch (const std::exception& e) {
        // Catches the remaining standard exceptions, so that they too end in one line and status 1
        // instead of terminating the program.
        std::fprintf(stderr, "untra-prep: %s: %s\n", o.input.c_str(), e.what());
        return 1;
    }
}
