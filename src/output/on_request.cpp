#include "output/on_request.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <cstdio>

#include "untra/run.hpp"

namespace untra {

namespace {

bool clusters(Algorithm a) { return a == Algorithm::TrFCM || a == Algorithm::RivOvEDED; }

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A CSV field: quoted when it holds a separator, a quote or a line break.
void append_csv_text(std::string& out, const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) {
        out += s;
        return;
    }
    out += '"';
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

}  // namespace

bool gis_available() { return UNTRA_WITH_GDAL != 0; }

OutputPlan plan_outputs(const CommandLine& cl, const Options& o) {
    OutputPlan plan;
    plan.svg_file = cl.svg_file;
    plan.memberships_file = cl.memberships_file;
    plan.svg_style.title = base_name(o.input);
    if (!cl.memberships_file.empty() && !clusters(o.algorithm))
        throw Error(Status::InvalidOption,
                    "-memberships needs a clustering, -alg 1 (Tr-FCM) or 2 (RivOv-E-DED); it is " +
                        std::to_string(static_cast<int>(o.algorithm)) + "\n");
    if (!cl.gis_file.empty()) {
        if (!gis_available())
            throw Error(Status::InvalidOption,
                        "-gis needs GDAL, and this untra was built without it: install libgdal-dev and build again "
                        "(CMake option UNTRA_WITH_GDAL)\n");
        if (!gis_format_of(cl.gis_file, plan.gis_target.format))
            throw Error(Status::InvalidOption,
                        "-gis " + cl.gis_file + ": the extension names the format: .gpkg, .geojson, .shp or .csv\n");
        plan.gis_target.file = cl.gis_file;
    }
    // The CRS, for the layers and for the picture's scale bar.
    const bool needs_crs = !cl.gis_file.empty() || !cl.crs.empty();
    if (gis_available() && (needs_crs || !cl.svg_file.empty())) {
        std::string why;
        plan.gis = load_gis_module(why);
        if (!plan.gis) {
            if (needs_crs)
                throw Error(Status::InvalidOption, std::string(cl.gis_file.empty() ? "-crs" : "-gis") +
                                                       " needs the GIS module: " + why + "\n");
            return plan;  // a picture alone does without the CRS's unit
        }
        GisCrs crs;
        const std::optional<std::string> problem = plan.gis->api()->resolve_crs(cl.crs, o.input, crs);
        // A picture alone takes the unit of a CRS it can read and does without one it cannot.
        if (problem && needs_crs) throw Error(Status::InvalidOption, *problem);
        plan.gis_target.crs_wkt = crs.wkt;
        plan.crs_source = crs.source;
        plan.svg_style.unit = crs.unit;
        plan.svg_style.unit_metres = crs.unit_metres;
    }
    return plan;
}

std::string memberships_csv(const Tracks& tracks, const Result& r) {
    const int C = r.clusters;
    std::string out = "position,identifier";
    for (int j = 0; j < C; ++j) out += ",u_" + std::to_string(j);
    out += ",cluster\n";
    char buf[40];
    for (size_t i = 0; i < r.assignment.size(); ++i) {
        append_int(out, static_cast<long long>(i));
        out += ',';
        append_csv_text(out, i < tracks.size() ? tracks[i].id : std::string());
        for (int j = 0; j < C; ++j) {
            std::snprintf(buf, sizeof buf, ",%.17g", r.membership(i, static_cast<size_t>(j)));
            out += buf;
        }
        out += ',';
        append_int(out, r.assignment[i]);
        out += '\n';
    }
    return out;
}

namespace {

// The GIS writer's reports, as the run's lines of unwritable files and its warnings.
class SinkReport : public GisReport {
public:
    explicit SinkReport(FileSink& sink) : sink_(sink) {}
    void unwritable(const std::string& file, const std::string& reason) override { sink_.report_unwritable(file, reason); }
    void warning(const std::string& line) override {
        sink_.err() << line;
        sink_.err().flush();
    }
    std::string begin_file(const std::string& file) override {
        auto path = std::make_unique<AtomicPath>(file, sink_);
        const std::string temp = path->path();
        paths_[file] = std::move(path);
        return temp;
    }
    void end_file(const std::string& file, bool ok) override {
        auto it = paths_.find(file);
        if (it == paths_.end()) return;
        if (ok)
            it->second->commit();
        else
            it->second->abandon();
        paths_.erase(it);
    }

private:
    FileSink& sink_;
    std::map<std::string, std::unique_ptr<AtomicPath>> paths_;
};

}  // namespace

namespace {

// What one layer holds: its features, the parts of their geometries (a line string, a polygon of
// a multipolygon) and the points, the numbers of its fields, and the characters of its texts.
struct LayerSize {
    double features = 0, parts = 0, points = 0, fields = 0, text = 0;
};

void add_tracks(LayerSize& lines, LayerSize& points, const Tracks& tracks, const std::vector<size_t>& rows,
                double fields) {
    for (size_t i : rows) {
        const Track& t = tracks[i];
        if (t.samples.empty()) continue;
        LayerSize& l = t.samples.size() == 1 ? points : lines;
        l.features += 1;
        l.parts += 1;
        l.points += static_cast<double>(t.samples.size());
        l.fields += fields;
        l.text += static_cast<double>(t.id.size());
    }
}

void add_slices(LayerSize& cells, LayerSize* directions, const UncertainTrajectory& u, double fields) {
    for (const SliceRegion& s : u.slices) {
        if (s.cells.empty()) continue;
        cells.features += 1;
        cells.parts += static_cast<double>(s.cells.size());
        cells.points += 5.0 * static_cast<double>(s.cells.size());
        cells.fields += fields;
        if (directions) {
            directions->features += 1;
            directions->parts += 1;
            directions->points += 2;
            directions->fields += 2;
        }
    }
}

// The bytes of a format: per point, part, feature, number field and layer, and of the file (or
// of each file, for the formats of a layer a file). Measured on the bundled example and on runs
// of many cells: GDAL's files stay below the estimate.
struct FormatCost {
    double point, part, feature, field, layer, file;
};

FormatCost cost_of(GisFormat f) {
    switch (f) {
        // binary points of 16 bytes; a geometry's header, a row of SQLite and its R-tree entry
        case GisFormat::GeoPackage: return {16, 13, 120, 9, 12288, 131072};
        // a point as text "[ x, y ]" of up to 17 significant digits; a field "name": value
        case GisFormat::GeoJSON: return {40, 8, 80, 40, 0, 512};
        // a record's header and bounding box in .shp and .shx, numbers of 24 characters in .dbf
        case GisFormat::Shapefile: return {16, 8, 60, 24, 0, 2048};
        // "x y, " of up to 17 significant digits; a field and its comma
        case GisFormat::CSV: return {36, 4, 32, 26, 0, 512};
    }
    return {52, 13, 120, 40, 12288, 131072};
}

}  // namespace

double gis_layers_bytes(GisFormat format, const Tracks& tracks, const Result& r) {
    const bool clustering = clusters(r.algorithm);
    std::vector<LayerSize> layers;
    std::vector<size_t> all(tracks.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    LayerSize lines, points;
    add_tracks(lines, points, tracks, all, 2.0 + (clustering ? 2.0 + r.clusters : 0.0));
    layers.push_back(lines);
    layers.push_back(points);
    if (clustering) {
        LayerSize cells, directions;
        for (size_t j = 0; j < r.centroids.size(); ++j) add_slices(cells, &directions, r.centroids[j], 6);
        layers.push_back(cells);
        layers.push_back(directions);
    }
    LayerSize grid;
    for (int32_t c : r.cell_counts)
        if (c > 0) grid.features += 1;
    grid.parts = grid.features;
    grid.points = 5 * grid.features;
    grid.fields = 3 * grid.features;
    layers.push_back(grid);
    if (r.algorithm == Algorithm::CenTra || r.algorithm == Algorithm::TXCenTra) {
        LayerSize c;
        add_slices(c, nullptr, r.centra, 5);
        layers.push_back(c);
    }
    if (r.algorithm == Algorithm::TXCenTra) {
        LayerSize c;
        add_slices(c, nullptr, r.tx_centra, 5);
        layers.push_back(c);
    }
    if (r.algorithm == Algorithm::TSampling) {
        std::vector<size_t> rows;
        for (int i : r.sampled) rows.push_back(static_cast<size_t>(i));
        LayerSize l, p;
        add_tracks(l, p, tracks, rows, 3);
        layers.push_back(l);
        layers.push_back(p);
    }
    const FormatCost k = cost_of(format);
    const bool one_file = format == GisFormat::GeoPackage;
    double bytes = one_file ? k.file : 0;
    for (const LayerSize& l : layers) {
        bytes += l.points * k.point + l.parts * k.part + l.features * k.feature + l.fields * k.field + l.text + k.layer;
        if (!one_file) bytes += k.file;
    }
    return bytes;
}

void write_outputs(FileSink& sink, const OutputPlan& plan, const Tracks& tracks, const Result& r,
                   const std::function<void(const char*)>& stage, OutputBudget* budget) {
    if (!plan.gis_target.file.empty() && plan.gis) {
        std::string files = plan.gis_target.file;
        if (plan.gis_target.format != GisFormat::GeoPackage) {
            const size_t dot = files.find_last_of('.');
            files = files.substr(0, dot) + "_<layer>" + files.substr(dot);
        }
        if (within_budget(sink, budget, "The GIS layers " + files, true,
                          budget ? gis_layers_bytes(plan.gis_target.format, tracks, r) : 0)) {
            SinkReport report(sink);
            plan.gis->api()->write_layers(report, plan.gis_target, tracks, r);
        }
        if (stage) stage("gis layers");
    }
    if (!plan.svg_file.empty()) {
        const std::string text = svg_text(tracks, r, plan.svg_style);
        if (within_budget(sink, budget, "The file " + plan.svg_file, false, static_cast<double>(text.size())))
            write_file(sink, plan.svg_file, text, false);
        if (stage) stage("picture");
    }
    if (!plan.memberships_file.empty() && clusters(r.algorithm)) {
        const std::string text = memberships_csv(tracks, r);
        if (within_budget(sink, budget, "The file " + plan.memberships_file, false, static_cast<double>(text.size())))
            write_file(sink, plan.memberships_file, text, false);
        if (stage) stage("memberships");
    }
}

// ---- progress ----------------------------------------------------------------------------------

ProgressLines::ProgressLines(std::ostream& err) : err_(&err), start_(std::chrono::steady_clock::now()) {}

double ProgressLines::now() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

// The time since the start, as the line's head, and the time since the line before.
void ProgressLines::times(std::string& head, std::string& took) {
    const double t = now();
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%8.3f s] ", t);
    head = buf;
    std::snprintf(buf, sizeof buf, "%.3f s", t - last_);
    took = buf;
    last_ = t;
}

void ProgressLines::stage(const std::string& name) {
    std::string head, took;
    times(head, took);
    *err_ << head << name << " done in " << took << "\n";
    err_->flush();
}

void ProgressLines::operator()(const Progress& p) {
    if (p.kind == Progress::Kind::Stage) {
        stage(p.stage);
        return;
    }
    std::string head, took;
    times(head, took);
    char change[48];
    std::snprintf(change, sizeof change, "%.6g", p.change);
    *err_ << head << "iteration " << p.iteration << ": change " << change << ", " << took << "\n";
    err_->flush();
}

}  // namespace untra
