#include "output/on_request.h"

#include <map>
#include <memory>
#include <optional>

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

void write_outputs(FileSink& sink, const OutputPlan& plan, const Tracks& tracks, const Result& r,
                   const std::function<void(const char*)>& stage) {
    if (!plan.gis_target.file.empty() && plan.gis) {
        SinkReport report(sink);
        plan.gis->api()->write_layers(report, plan.gis_target, tracks, r);
        if (stage) stage("gis layers");
    }
    if (!plan.svg_file.empty()) {
        write_svg(sink, plan.svg_file, tracks, r, plan.svg_style);
        if (stage) stage("picture");
    }
    if (!plan.memberships_file.empty() && clusters(r.algorithm)) {
        write_file(sink, plan.memberships_file, memberships_csv(tracks, r), false);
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
