// GIS layers of a run (-gis FILE), written through GDAL/OGR: the trajectories with their clusters and
// memberships, the centroid trajectories' cells and directions, the dense grid, and the CenTra,
// TX_CenTra and sampled trajectories of the other algorithms. Built only with UNTRA_WITH_GDAL.
//
// The extension of FILE picks the format. A GeoPackage (.gpkg) holds every layer; GeoJSON (.geojson),
// Shapefile (.shp) and CSV with WKT geometries (.csv) hold one layer a file, so each layer L goes to
// STEM_L.EXT beside FILE (STEM: FILE without its extension).
//
// Every layer has one geometry type. The trajectories of one sample are points, so they go to a
// layer of their own with the same fields: "trajectories_points" beside "trajectories" (and
// "sampled_points" beside "sampled"), written when there is such a trajectory. A trajectory without
// samples has no feature; a centroid sample that covers no cell has none either.
#ifndef UNTRA_WRITERS_GIS_H
#define UNTRA_WRITERS_GIS_H

#include <string>
#include <vector>

#include "untra/result.hpp"
#include "untra/track.hpp"
#include "utilities.h"

namespace untra {

enum class GisFormat { GeoPackage, GeoJSON, Shapefile, CSV };

// Where and how the layers go.
struct GisTarget {
    std::string file;     // as given to -gis
    GisFormat format = GisFormat::GeoPackage;
    std::string crs_wkt;  // the layers' CRS as WKT; empty: none
};

// The CRS of the layers: the -crs text when given, else the .prj beside the input.
struct GisCrs {
    std::string wkt;     // empty: no CRS
    std::string source;  // what it was read from: the -crs text or the .prj file's name
    std::string unit;    // the CRS's linear unit ("metre"), when it has one
    double unit_metres = 0;  // the length of that unit in metres (0: unknown)
};

// The format named by the extension of `file` (case-insensitive). Returns false for any other.
bool gis_format_of(const std::string& file, GisFormat& format);

// The CRS from `option` (anything OGRSpatialReference::SetFromUserInput takes) or, when it is
// empty, from INPUT.prj or, failing that, the input's name with its extension replaced by .prj.
// Returns the problem line when the text or the file given is not a CRS; a missing .prj is no problem.
std::string resolve_gis_crs(const std::string& option, const std::string& input, GisCrs& crs);

// Writes every layer of the run. A file that cannot be written is reported to `sink` with GDAL's (or
// the system's) reason; the other layers are still written.
void write_gis_layers(FileSink& sink, const GisTarget& target, const Tracks& tracks, const Result& r);

}  // namespace untra

#endif
