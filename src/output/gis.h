// GIS layers of a run (-gis FILE), written through GDAL/OGR: the trajectories with their clusters and
// memberships, the centroid trajectories' cells and directions, the covered cells of the grid, and
// the CenTra, TX_CenTra and sampled trajectories of the other algorithms.
//
// The writer is a module of its own, untra_gis.so, the only part linked with GDAL: the program loads
// it (load_gis_module) when a run asks for layers or a CRS, so that the hundred libraries GDAL
// brings along are not loaded, and their 60 ms not spent, on every other run. The module's one
// entry point, untra_gis_api, hands out the table of its functions; the types between the two sides
// are the plain values of untra's headers, and failures come back through GisReport's virtual calls.
//
// The extension of FILE picks the format. A GeoPackage (.gpkg) holds every layer; GeoJSON (.geojson),
// Shapefile (.shp) and CSV with WKT geometries (.csv) hold one layer a file, so each layer L goes to
// STEM_L.EXT beside FILE (STEM: FILE without its extension).
//
// Every layer has one geometry type. The trajectories of one sample are points, so they go to a
// layer of their own with the same fields: "trajectories_points" beside "trajectories" (and
// "sampled_points" beside "sampled"), written when there is such a trajectory. A trajectory without
// samples has no feature; a centroid sample that covers no cell has none either.
#ifndef UNTRA_OUTPUT_GIS_H
#define UNTRA_OUTPUT_GIS_H

#include <memory>
#include <optional>
#include <string>

#include "untra/result.hpp"
#include "untra/track.hpp"

namespace untra {

enum class GisFormat { GeoPackage, GeoJSON, Shapefile, CSV };

// The format named by the extension of `file` (case-insensitive). Returns false for any other.
bool gis_format_of(const std::string& file, GisFormat& format);

// Where and how the layers go.
struct GisTarget {
    std::string file;     // as given to -gis
    GisFormat format = GisFormat::GeoPackage;
    std::string crs_wkt;  // the layers' CRS as WKT; empty: none
};

// The CRS of the layers: the -crs text when given, else the .prj beside the input.
struct GisCrs {
    std::string wkt;         // empty: no CRS
    std::string source;      // what it was read from: the -crs text or the .prj file's name
    std::string unit;        // the CRS's linear unit ("metre"), when it has one
    double unit_metres = 0;  // the length of that unit in metres (0: unknown)
};

// What the writer tells the run: a file it could not write, with GDAL's (or the system's) reason,
// and a warning line; and where it writes a file. Every layer file is written under the temporary
// name begin_file gives and put in place (with the files GDAL made beside it) by end_file, so that
// a reader sees the old file or the whole new one.
class GisReport {
public:
    virtual ~GisReport() = default;
    virtual void unwritable(const std::string& file, const std::string& reason) = 0;
    virtual void warning(const std::string& line) = 0;
    virtual std::string begin_file(const std::string& file) = 0;
    // `ok`: the file is complete and goes in place; otherwise its temporaries are removed.
    virtual void end_file(const std::string& file, bool ok) = 0;
};

// The module's functions.
struct GisApi {
    int abi;  // kGisAbi of the module's build
    // The CRS from `option` (anything OGRSpatialReference::SetFromUserInput takes) or, when it is
    // empty, from INPUT.prj or, failing that, the input's name with its extension replaced by .prj.
    // Returns the problem line when the text or the file found is not a CRS, and nothing when `crs`
    // holds the CRS; no .prj is no problem (`crs` is then empty).
    std::optional<std::string> (*resolve_crs)(const std::string& option, const std::string& input, GisCrs& crs);
    // Writes every layer of the run; a file that cannot be written is reported and the others are
    // still written.
    void (*write_layers)(GisReport& report, const GisTarget& target, const Tracks& tracks, const Result& r);
};
constexpr int kGisAbi = 3;

// The loaded module: its functions while the value lives.
class GisModule {
public:
    const GisApi* api() const { return api_; }

private:
    friend std::shared_ptr<GisModule> load_gis_module(std::string& why);
    std::shared_ptr<void> handle_;
    const GisApi* api_ = nullptr;
};

// Loads untra_gis.so: the file named by UNTRA_GIS_MODULE when it is set, else the one beside the
// program, else the one where the package installs it relative to the program. Returns null with
// the reason in `why` when none loads.
std::shared_ptr<GisModule> load_gis_module(std::string& why);

}  // namespace untra

extern "C" const untra::GisApi* untra_gis_api();

#endif
