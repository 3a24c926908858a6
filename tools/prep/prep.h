// untra-prep: turns GPS tracks (CSV/TSV, GPX, GeoJSON, GeoPackage, Shapefile) into untra's input
// format, one record `id n t x y ...` per trip, with plane coordinates in metres.
#ifndef UNTRA_PREP_PREP_H
#define UNTRA_PREP_PREP_H

#include <stdexcept>
#include <string>

namespace untra_prep {

struct Options {
    std::string input;        // the file (or folder, for a set of Shapefiles) to read
    std::string output;       // the trajectory file to write; the CRS goes to OUTPUT.prj
    std::string id;           // column of the identifier ("" : see the README)
    std::string time = "time";
    std::string x, y;         // plane coordinates, used as they are
    std::string lon, lat;     // longitude and latitude in degrees (WGS 84), projected
    std::string time_format;  // strptime-like layout of the times ("" : seconds or ISO 8601)
    std::string crs;          // target CRS ("" : azimuthal equidistant centred on the data)
    std::string layer;        // layer of a multi-layer source
    bool has_split_gap = false;
    double split_gap = 0;     // seconds: a larger gap between samples starts a new trip
    int min_samples = 2;      // shorter trips are dropped
    bool has_time_span = false;
    double time_span = 0;     // every trip's times rescaled to [0, time_span]
};

// The command line asks for something impossible (exit status 2).
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The input cannot be used or the output cannot be written (exit status 1). The message is one
// line naming the file and, where there is one, the row or feature and the field.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Checks the options against each other; throws UsageError.
void check_options(const Options& options);

// Reads options.input, cleans, splits, projects and writes options.output (and its .prj).
// Returns the report of what was done, one line per item, each ending in a line break.
std::string prepare(const Options& options);

}  // namespace untra_prep

#endif
