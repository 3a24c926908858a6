// What the program makes besides its result files, on request: GIS layers (-gis), a picture (-svg),
// the memberships (-memberships) and progress lines (-progress). The driver checks the requests
// before the data is read, and writes the outputs after the result files.
#ifndef UNTRA_OUTPUT_ON_REQUEST_H
#define UNTRA_OUTPUT_ON_REQUEST_H

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "files/sink.h"
#include "output/gis.h"
#include "output/result_files.h"
#include "output/svg.h"
#include "untra/options.hpp"
#include "untra/result.hpp"
#include "untra/track.hpp"
#include "utilities.h"

namespace untra {

// True when this build writes GIS layers (it was built with GDAL).
bool gis_available();

// The outputs a command line asks for, checked.
struct OutputPlan {
    std::shared_ptr<GisModule> gis;  // loaded for -gis, -crs or -svg
    GisTarget gis_target;            // its file empty: no layers
    std::string crs_source;          // where the CRS came from
    std::string svg_file;
    SvgStyle svg_style;
    std::string memberships_file;
};

// Checks the outputs asked for by `cl` (with its options `o`, already valid) and plans them. Throws
// Error (Status::InvalidOption) with the first problem as one line: -gis without GDAL or with an
// extension that names no format, a -crs (or a .prj beside the input) that is no CRS, -memberships
// for an algorithm that does not cluster.
OutputPlan plan_outputs(const CommandLine& cl, const Options& o);

// "position,identifier,u_0,...,u_{C-1},cluster": one row per trajectory, memberships as "%.17g".
std::string memberships_csv(const Tracks& tracks, const Result& r);

// The size the layers of a run take in `format`: what the geometries' points, parts and features
// and the fields take in the format's encoding, and the format's own tables (a GeoPackage's
// metadata, a Shapefile's headers). An estimate, measured to lie above the files GDAL writes.
double gis_layers_bytes(GisFormat format, const Tracks& tracks, const Result& r);

// Writes the planned outputs of a finished run; failures are reported to `sink`. `stage` is called
// after each output with its name. With a budget, each output is counted against it before it is
// written (the picture and the memberships by their texts, the layers by gis_layers_bytes) and
// one that would pass it is not written.
void write_outputs(FileSink& sink, const OutputPlan& plan, const Tracks& tracks, const Result& r,
                   const std::function<void(const char*)>& stage, OutputBudget* budget = nullptr);

// The progress lines of -progress on the error stream: "[  1.234 s] NAME done in 0.120 s" for a
// stage and "[  1.234 s] iteration K: change X, 0.120 s" for an iteration of the clustering; the
// bracket holds the time since the program began the run, the end the time since the line before.
class ProgressLines {
public:
    explicit ProgressLines(std::ostream& err);
    void stage(const std::string& name);
    void operator()(const Progress& p);

private:
    double now() const;
    void times(std::string& head, std::string& took);

    std::ostream* err_;
    std::chrono::steady_clock::time_point start_;
    double last_ = 0;
};

}  // namespace untra

#endif
