#include "output/gis.h"

#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <set>
#include <system_error>

namespace untra {

namespace {

// The position of the extension's dot in the last component of `path`, or npos.
size_t extension_dot(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string::npos;
    if (dot == (slash == std::string::npos ? 0 : slash + 1)) return std::string::npos;  // ".hidden"
    return dot;
}

std::string system_reason(int error) {
    return error == 0 ? std::string() : std::error_code(error, std::generic_category()).message();
}

// What GDAL reported while one file was written, since the file was opened: whether it reported a
// failure at all (a driver may report one and still return success, as the GeoPackage driver's
// Create does when its tables cannot be made), the first failure's message, and the system's
// error number when that failure is one of a file that cannot grow or be written (a full disk, a
// quota, a file size limit, a read-only or failing device). The drivers say these in their own
// words ("database or disk is full", "disk I/O error", or what failed next); the system's are the
// ones a user knows. Kept per thread, as GDAL keeps its handlers.
struct GdalFailures {
    bool failed = false;
    std::string first;
    int write_errno = 0;
};
thread_local GdalFailures t_failures;

bool is_write_errno(int e) { return e == ENOSPC || e == EDQUOT || e == EFBIG || e == EIO || e == EROFS; }

void CPL_STDCALL quiet_handler(CPLErr kind, CPLErrorNum, const char* message) {
    const int e = errno;
    if (kind < CE_Failure) return;
    GdalFailures& f = t_failures;
    if (!f.failed) f.first = message ? message : "";
    f.failed = true;
    if (f.write_errno == 0 && is_write_errno(e)) f.write_errno = e;
}

// A new file: nothing reported for it yet.
void forget_failures() {
    CPLErrorReset();
    t_failures = GdalFailures();
}

// Before a call of GDAL that may write: no error number of the system pending, so that the one
// the handler sees is the call's own.
void before_write() {
    CPLErrorReset();
    errno = 0;
}

// GDAL's messages go to the run's lines, not to the error stream: while a writer works, the
// messages of its thread are kept quiet, and read as the reason of a failure.
class QuietGdal {
public:
    QuietGdal() {
        CPLPushErrorHandler(quiet_handler);
        forget_failures();
    }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// The message of GDAL's last failure.
std::string gdal_reason() {
    const char* m = CPLGetLastErrorMsg();
    return m ? std::string(m) : std::string();
}

// Why the file being written failed: the system's reason, when a write of the system failed, else
// GDAL's first message for the file, else its last.
std::string write_failure_reason() {
    if (t_failures.write_errno != 0) return system_reason(t_failures.write_errno);
    if (!t_failures.first.empty()) return t_failures.first;
    return gdal_reason();
}

struct Field {
    const char* name;
    OGRFieldType type;
    int width = 0;  // text fields: the widest value (a Shapefile needs it)
};

const char* driver_name(GisFormat f) {
    switch (f) {
        case GisFormat::GeoPackage: return "GPKG";
        case GisFormat::GeoJSON: return "GeoJSON";
        case GisFormat::Shapefile: return "ESRI Shapefile";
        case GisFormat::CSV: return "CSV";
    }
    return "GPKG";
}

// The layers of one run: one dataset for a GeoPackage, one dataset a layer for the other formats.
class LayerWriter {
public:
    LayerWriter(GisReport& report, const GisTarget& target) : report_(report), target_(target) {
        GDALAllRegister();
        driver_ = GetGDALDriverManager()->GetDriverByName(driver_name(target.format));
        if (!target.crs_wkt.empty()) {
            srs_ = std::make_unique<OGRSpatialReference>();
            srs_->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            if (srs_->importFromWkt(target.crs_wkt.c_str()) != OGRERR_NONE) srs_.reset();
        }
        // A GeoPackage layer without a CRS would be given its "Undefined geographic SRS" (srs_id 0),
        // which says the coordinates are degrees; its undefined Cartesian one (srs_id -1) is chosen.
        if (!srs_ && target.format == GisFormat::GeoPackage) {
            srs_ = std::make_unique<OGRSpatialReference>();
            srs_->SetLocalCS("Undefined Cartesian SRS");
        }
        // GeoJSON names a CRS only by an authority code ("EPSG:32618"); a CRS without one would be
        // dropped and the layers read as WGS 84, so the code of an equal CRS is looked for.
        if (srs_ && target.format == GisFormat::GeoJSON && !srs_->GetAuthorityCode(nullptr)) {
            OGRSpatialReference* match = srs_->FindBestMatch(90, "EPSG");
            if (match && match->GetAuthorityCode(nullptr)) {
                srs_.reset(match->Clone());
                srs_->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
            } else {
                report.warning("warning: the GeoJSON layers carry no CRS: GeoJSON names a CRS by an authority code "
                               "(EPSG:...) and this one has none; a .gpkg, .shp or .csv keeps it\n");
                srs_.reset();
            }
            if (match) match->Release();
        }
        const size_t dot = extension_dot(target.file);
        stem_ = target.file.substr(0, dot);
        extension_ = dot == std::string::npos ? std::string() : target.file.substr(dot);
    }
    ~LayerWriter() { close_dataset(); }
    LayerWriter(const LayerWriter&) = delete;
    LayerWriter& operator=(const LayerWriter&) = delete;

    // Opens layer `name`; false when it cannot be written (reported).
    bool begin(const std::string& name, OGRwkbGeometryType type, const std::vector<Field>& fields) {
        end();
        const bool shared = target_.format == GisFormat::GeoPackage;
        if (!shared) close_dataset();
        file_ = shared ? target_.file : stem_ + "_" + name + extension_;
        // A file that failed once gets no more layers: it is not put in place.
        if (failed_files_.count(file_)) return false;
        if (!dataset_ && !open_dataset(file_)) return false;
        char** options = nullptr;
        if (target_.format == GisFormat::CSV) {
            options = CSLSetNameValue(options, "GEOMETRY", "AS_WKT");
            options = CSLSetNameValue(options, "CREATE_CSVT", "YES");
            options = CSLSetNameValue(options, "STRING_QUOTING", "IF_NEEDED");
        }
        if (target_.format == GisFormat::Shapefile) options = CSLSetNameValue(options, "ENCODING", "UTF-8");
        before_write();
        layer_ = dataset_->CreateLayer(name.c_str(), srs_.get(), type, options);
        CSLDestroy(options);
        if (!succeeded(layer_ != nullptr)) return fail();
        for (const Field& f : fields) {
            OGRFieldDefn d(f.name, f.type);
            if (f.type == OFTString && target_.format == GisFormat::Shapefile) d.SetWidth(std::max(1, std::min(254, f.width)));
            before_write();
            if (!succeeded(layer_->CreateField(&d) == OGRERR_NONE)) return fail();
        }
        if (shared) {
            before_write();
            if (!succeeded(dataset_->StartTransaction() == OGRERR_NONE)) return fail();
        }
        in_transaction_ = shared;
        return true;
    }

    // The open layer; null when none is open, and after a failure of the one that was.
    OGRLayer* layer() const { return layer_; }

    // Adds `f` to the open layer; false (reported) when it cannot be added, and when no layer is
    // open (a failure before closed it).
    bool add(OGRFeature& f) {
        if (!layer_) return false;
        before_write();
        if (!succeeded(layer_->CreateFeature(&f) == OGRERR_NONE)) return fail();
        return true;
    }

    void end() {
        if (!layer_) return;
        if (in_transaction_) {
            before_write();
            const bool committed = succeeded(dataset_->CommitTransaction() == OGRERR_NONE);
            in_transaction_ = false;
            if (!committed) {
                fail();
                return;
            }
        }
        layer_ = nullptr;
    }

    void finish() {
        end();
        close_dataset();
    }

private:
    // A call of GDAL succeeded: it says so, it reported no failure since the file was opened (a
    // failure reported and passed over leaves the file in doubt), and no write of the system
    // failed in it: some drivers (the Shapefile's) do not check their writes, and a buffered write
    // fails only when the file is closed.
    static bool succeeded(bool said) {
        const int e = errno;
        if (is_write_errno(e)) {
            t_failures.failed = true;
            if (t_failures.write_errno == 0) t_failures.write_errno = e;
        }
        return said && !t_failures.failed;
    }

    bool open_dataset(const std::string& file) {
        if (failed_files_.count(file)) return false;
        if (!driver_) {
            report(file, std::string("GDAL has no ") + driver_name(target_.format) + " driver");
            return false;
        }
        // The file is made under a temporary name and put in place when it is complete.
        const std::string path = report_.begin_file(file);
        // The system's reason for a file that cannot be made is clearer than the driver's.
        {
            errno = 0;
            std::FILE* probe = std::fopen(path.c_str(), "wb");
            if (!probe) {
                report(file, system_reason(errno));
                report_.end_file(file, false);
                return false;
            }
            std::fclose(probe);
            std::remove(path.c_str());
        }
        forget_failures();
        before_write();
        dataset_ = driver_->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
        dataset_file_ = file;
        if (!succeeded(dataset_ != nullptr)) {
            report(file, write_failure_reason());
            if (dataset_) GDALClose(GDALDataset::ToHandle(dataset_));
            dataset_ = nullptr;
            report_.end_file(file, false);
            return false;
        }
        return true;
    }

    void close_dataset() {
        if (!dataset_) return;
        if (in_transaction_) {
            before_write();
            if (!succeeded(dataset_->CommitTransaction() == OGRERR_NONE)) fail();
            in_transaction_ = false;
        }
        layer_ = nullptr;
        before_write();
        GDALClose(GDALDataset::ToHandle(dataset_));
        dataset_ = nullptr;
        if (!succeeded(true)) report(dataset_file_, write_failure_reason());
        report_.end_file(dataset_file_, failed_files_.count(dataset_file_) == 0);
    }

    bool fail() {
        report(file_, write_failure_reason());
        layer_ = nullptr;
        if (in_transaction_) {
            (void)dataset_->RollbackTransaction();
            in_transaction_ = false;
        }
        return false;
    }

    // Reports `file` as unwritable, once: the first failure is its reason.
    void report(const std::string& file, const std::string& why) {
        if (failed_files_.insert(file).second) report_.unwritable(file, why);
    }

    GisReport& report_;
    const GisTarget& target_;
    GDALDriver* driver_ = nullptr;
    std::unique_ptr<OGRSpatialReference> srs_;
    std::string stem_, extension_, file_, dataset_file_;
    GDALDataset* dataset_ = nullptr;
    OGRLayer* layer_ = nullptr;
    bool in_transaction_ = false;
    std::set<std::string> failed_files_;
};

bool is_clustering(const Result& r) {
    return r.algorithm == Algorithm::TrFCM || r.algorithm == Algorithm::RivOvEDED;
}

int widest_identifier(const Tracks& tracks) {
    size_t w = 1;
    for (const Track& t : tracks) w = std::max(w, t.id.size());
    return static_cast<int>(std::min<size_t>(w, 254));
}

std::unique_ptr<OGRGeometry> track_geometry(const Track& t) {
    if (t.samples.size() == 1) return std::make_unique<OGRPoint>(t.samples[0].x, t.samples[0].y);
    auto line = std::make_unique<OGRLineString>();
    line->setNumPoints(static_cast<int>(t.samples.size()), FALSE);
    for (size_t k = 0; k < t.samples.size(); ++k)
        line->setPoint(static_cast<int>(k), t.samples[k].x, t.samples[k].y);
    return line;
}

// The square of a cell, its ring counter-clockwise from the lower left corner.
std::unique_ptr<OGRPolygon> square(const CellIndex& c, double s) {
    const double x0 = c.col * s, y0 = c.row * s, x1 = x0 + s, y1 = y0 + s;
    auto ring = std::make_unique<OGRLinearRing>();
    ring->addPoint(x0, y0);
    ring->addPoint(x1, y0);
    ring->addPoint(x1, y1);
    ring->addPoint(x0, y1);
    ring->addPoint(x0, y0);
    auto p = std::make_unique<OGRPolygon>();
    p->addRingDirectly(ring.release());
    return p;
}

std::unique_ptr<OGRMultiPolygon> cells_geometry(const std::vector<CellIndex>& cells, double s) {
    auto m = std::make_unique<OGRMultiPolygon>();
    for (const CellIndex& c : cells) m->addGeometryDirectly(square(c, s).release());
    return m;
}

// A trajectory layer: its lines in `name`, its one-sample trajectories in `name`_points. `rows`
// lists the positions to write, `set` fills a feature's fields.
template <class SetFields>
void write_track_layers(LayerWriter& w, const std::string& name, const std::vector<Field>& fields,
                        const Tracks& tracks, const std::vector<int>& rows, SetFields set) {
    bool points = false;
    for (int i : rows) points = points || tracks[static_cast<size_t>(i)].samples.size() == 1;
    for (int pass = 0; pass < (points ? 2 : 1); ++pass) {
        const bool want_points = pass == 1;
        if (!w.begin(want_points ? name + "_points" : name, want_points ? wkbPoint : wkbLineString, fields)) continue;
        OGRFeatureDefn* defn = w.layer()->GetLayerDefn();
        for (size_t k = 0; k < rows.size(); ++k) {
            const Track& t = tracks[static_cast<size_t>(rows[k])];
            if (t.samples.empty() || (t.samples.size() == 1) != want_points) continue;
            OGRFeature f(defn);
            set(f, k, rows[k]);
            f.SetGeometryDirectly(track_geometry(t).release());
            if (!w.add(f)) break;
        }
        w.end();
    }
}

// A layer of the slices of uncertain trajectories: one feature per slice that covers a cell. With
// `cluster` >= 0 the features carry it. False when the layer failed (before or on a feature).
bool add_slice_features(LayerWriter& w, const UncertainTrajectory& u, int cluster, double side) {
    if (!w.layer()) return false;
    OGRFeatureDefn* defn = w.layer()->GetLayerDefn();
    for (size_t k = 0; k < u.slices.size(); ++k) {
        const SliceRegion& s = u.slices[k];
        if (s.cells.empty()) continue;
        OGRFeature f(defn);
        int i = 0;
        if (cluster >= 0) f.SetField(i++, cluster);
        f.SetField(i++, static_cast<int>(k + 1));
        f.SetField(i++, s.time);
        f.SetField(i++, s.mem);
        f.SetField(i++, s.non_mem);
        f.SetField(i++, s.hes);
        f.SetGeometryDirectly(cells_geometry(s.cells, side).release());
        if (!w.add(f)) return false;
    }
    return true;
}

void write_slices_layer(LayerWriter& w, const std::string& name, const UncertainTrajectory& u, double side) {
    if (!w.begin(name, wkbMultiPolygon,
                 {{"slice", OFTInteger}, {"time", OFTReal}, {"Mem", OFTReal}, {"NonMem", OFTReal}, {"Hes", OFTReal}}))
        return;
    add_slice_features(w, u, -1, side);
    w.end();
}

std::optional<std::string> resolve_crs(const std::string& option, const std::string& input, GisCrs& crs) {
    QuietGdal quiet;
    crs = GisCrs();
    std::string text = option, source = option;
    if (option.empty()) {
        std::vector<std::string> candidates{input + ".prj"};
        const size_t dot = extension_dot(input);
        if (dot != std::string::npos) candidates.push_back(input.substr(0, dot) + ".prj");
        for (const std::string& c : candidates) {
            struct stat st;
            if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
                source = c;
                break;
            }
        }
        if (source.empty()) return std::nullopt;
        std::FILE* f = std::fopen(source.c_str(), "rb");
        if (!f) return "cannot read the CRS file " + source + ": " + system_reason(errno) + "\n";
        char buf[4096];
        size_t n;
        text.clear();
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
        std::fclose(f);
    }
    // Blanks around the text (a .prj may start with a line break) and a byte-order mark are no part
    // of a CRS.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    const size_t first = text.find_first_not_of(" \t\r\n");
    text = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
    OGRSpatialReference srs;
    CPLErrorReset();
    if (text.empty() || srs.SetFromUserInput(text.c_str()) != OGRERR_NONE) {
        const std::string why = gdal_reason();
        return (option.empty() ? "the CRS file " + source + " holds no CRS GDAL can read (give the CRS with -crs)"
                               : "-crs " + option + " is not a CRS GDAL can read") +
               (why.empty() ? std::string() : ": " + why) + "\n";
    }
    char* wkt = nullptr;
    const char* const options[] = {"FORMAT=WKT2_2019", nullptr};
    if (srs.exportToWkt(&wkt, options) != OGRERR_NONE || !wkt) {
        CPLFree(wkt);
        return "the CRS " + source + " cannot be written as WKT\n";
    }
    crs.wkt = wkt;
    CPLFree(wkt);
    crs.source = source;
    if (srs.IsProjected() || srs.IsLocal()) {
        const char* unit = nullptr;
        crs.unit_metres = srs.GetLinearUnits(&unit);
        crs.unit = unit ? unit : "";
    }
    return std::nullopt;
}

void write_layers(GisReport& report, const GisTarget& target, const Tracks& tracks, const Result& r) {
    QuietGdal quiet;
    LayerWriter w(report, target);
    const double side = r.preparation.side;
    const bool clustering = is_clustering(r);
    const int C = clustering ? r.clusters : 0;

    // trajectories: position, identifier and, for a clustering, the cluster, its membership and the
    // membership of every cluster (u_0, u_1, ...).
    {
        std::vector<Field> fields{{"position", OFTInteger}, {"identifier", OFTString, widest_identifier(tracks)}};
        std::vector<std::string> names;
        if (clustering) {
            fields.push_back({"cluster", OFTInteger});
            fields.push_back({"membership", OFTReal});
            for (int j = 0; j < C; ++j) names.push_back("u_" + std::to_string(j));
            for (const std::string& n : names) fields.push_back({n.c_str(), OFTReal});
        }
        std::vector<int> rows(tracks.size());
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
        write_track_layers(w, "trajectories", fields, tracks, rows, [&](OGRFeature& f, size_t, int i) {
            const Track& t = tracks[static_cast<size_t>(i)];
            f.SetField(0, i);
            f.SetField(1, t.id.c_str());
            if (!clustering || static_cast<size_t>(i) >= r.assignment.size()) return;
            const int b = r.assignment[static_cast<size_t>(i)];
            f.SetField(2, b);
            f.SetField(3, r.membership(static_cast<size_t>(i), static_cast<size_t>(b)));
            for (int j = 0; j < C; ++j) f.SetField(4 + j, r.membership(static_cast<size_t>(i), static_cast<size_t>(j)));
        });
    }

    if (clustering) {
        if (w.begin("centroids", wkbMultiPolygon,
                    {{"cluster", OFTInteger}, {"slice", OFTInteger}, {"time", OFTReal}, {"Mem", OFTReal},
                     {"NonMem", OFTReal}, {"Hes", OFTReal}})) {
            for (size_t j = 0; j < r.centroids.size(); ++j)
                if (!add_slice_features(w, r.centroids[j], static_cast<int>(j), side)) break;
            w.end();
        }
        // The direction of a centroid sample: from the centre of its first cell to that of its last.
        if (w.begin("centroid_directions", wkbLineString, {{"cluster", OFTInteger}, {"slice", OFTInteger}})) {
            OGRFeatureDefn* defn = w.layer()->GetLayerDefn();
            bool ok = true;
            for (size_t j = 0; j < r.centroids.size() && ok; ++j) {
                const std::vector<SliceRegion>& slices = r.centroids[j].slices;
                for (size_t k = 0; k < slices.size() && ok; ++k) {
                    const std::vector<CellIndex>& cells = slices[k].cells;
                    if (cells.empty()) continue;
                    OGRFeature f(defn);
                    f.SetField(0, static_cast<int>(j));
                    f.SetField(1, static_cast<int>(k + 1));
                    auto line = std::make_unique<OGRLineString>();
                    line->addPoint(side / 2 + cells.front().col * side, side / 2 + cells.front().row * side);
                    line->addPoint(side / 2 + cells.back().col * side, side / 2 + cells.back().row * side);
                    f.SetGeometryDirectly(line.release());
                    ok = w.add(f);
                }
            }
            w.end();
        }
    }

    // grid: the cells that at least one trajectory covers, with their count.
    if (w.begin("grid", wkbPolygon, {{"column", OFTInteger}, {"row", OFTInteger}, {"count", OFTInteger}})) {
        const Preparation& p = r.preparation;
        const size_t rows = static_cast<size_t>(p.last_row - p.first_row + 1);
        OGRFeatureDefn* defn = w.layer()->GetLayerDefn();
        for (size_t i = 0; i < r.cell_counts.size(); ++i) {
            if (r.cell_counts[i] <= 0) continue;
            const CellIndex c{p.first_col + static_cast<int>(i / rows), p.first_row + static_cast<int>(i % rows)};
            OGRFeature f(defn);
            f.SetField(0, c.col);
            f.SetField(1, c.row);
            f.SetField(2, r.cell_counts[i]);
            f.SetGeometryDirectly(square(c, side).release());
            if (!w.add(f)) break;
        }
        w.end();
    }

    if (r.algorithm == Algorithm::CenTra || r.algorithm == Algorithm::TXCenTra) write_slices_layer(w, "centra", r.centra, side);
    if (r.algorithm == Algorithm::TXCenTra) write_slices_layer(w, "tx_centra", r.tx_centra, side);

    // sampled: the picked trajectories in pick order, rank 1 first.
    if (r.algorithm == Algorithm::TSampling) {
        const std::vector<Field> fields{
            {"rank", OFTInteger}, {"position", OFTInteger}, {"identifier", OFTString, widest_identifier(tracks)}};
        write_track_layers(w, "sampled", fields, tracks, r.sampled, [&](OGRFeature& f, size_t k, int i) {
            f.SetField(0, static_cast<int>(k + 1));
            f.SetField(1, i);
            f.SetField(2, tracks[static_cast<size_t>(i)].id.c_str());
        });
    }
    w.finish();
}

}  // namespace

}  // namespace untra

extern "C" __attribute__((visibility("default"))) const untra::GisApi* untra_gis_api() {
    static const untra::GisApi api{untra::kGisAbi, untra::resolve_crs, untra::write_layers};
    return &api;
}
