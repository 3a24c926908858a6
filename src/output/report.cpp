/*
 * Formats a run's Result and Options as text: the warnings, restart lines and cluster-count table
 * go to a stream given by the caller, the report proper through ReportWriter. The writer's methods
 * build their text in fmt_ and finish with emit(), which passes it to out_. The notation and
 * precision of fmt_ outlive each piece, so the bytes of one method depend on which ran before it.
 * preparation() may switch to fixed notation, and the settings lines change the precision.
 */
#include "output/report.h"

#include <cstdio>
#include <iomanip>

#include "utilities.h"

namespace untra {

// `shown` is the caller's counter and must be kept between calls: with shown at 1 and three
// warnings, the second and third are written and shown becomes 3. No line break is added, so a
// warning has to bring its own.
void write_warnings(std::ostream& err, const Result& r, std::size_t& shown) {
    for (; shown < r.warnings.size(); ++shown) err << r.warnings[shown];
    err.flush();
}

void write_starts(std::ostream& err, const Result& r) {
    // The three start_ vectors are read at the same index and must be equally long. kept_start
    // counts from 0 but the printed number from 1, so a kept_start of 1 marks "start 2".
    const size_t n = r.start_objectives.size();
    if (n < 2) return;
    for (size_t k = 0; k < n; ++k) {
        char line[160];
        std::snprintf(line, sizeof line, "start %zu of %zu: init %d, J %.6f, %d iterations%s\n", k + 1, n,
                      r.start_inits[k], r.start_objectives[k], r.start_iterations[k],
                      static_cast<int>(k) == r.kept_start ? " (kept)" : "");
        err << line;
    }
    err.flush();
}

void write_validity(std::ostream& err, const Options& o, const Result& r) {
    if (r.validity.empty()) return;
    for (const ValidityRow& v : r.validity) {
        char line[200];
        std::snprintf(line, sizeof line, "cl %d: J %.6f, Xie-Beni %.6f, silhouette %.6f\n", v.clusters, v.objective,
                      v.xie_beni, v.silhouette);
        err << line;
    }
    err << "cl " << r.clusters << " chosen by the "
        << (o.cluster_index == ClusterIndex::Silhouette ? "highest fuzzy silhouette" : "lowest Xie-Beni index")
        << "\n";
    err.flush();
}

namespace {

std::string tau_text(const Options& o) { return o.tau_text.empty() ? std::to_string(o.tau) : o.tau_text; }

// Formatted apart from fmt_, so the report's fixed notation does not reach it: 0.05 stays "0.05".
std::string support_text(const Options& o) {
    if (!o.min_support_text.empty()) return o.min_support_text;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", o.min_support);
    return buf;
}

}  // namespace

void ReportWriter::emit(bool flush) {
    const std::string text = fmt_.str();
    // Replacing the text keeps the stream's flags and precision, which later lines rely on; a new
    // stream would lose them.
    fmt_.str(std::string());
    *out_ << text;
    if (flush) out_->flush();
}

// Prints in the notation current at the call, so preparation() sets std::fixed first: 1234567 is
// "1.23457e+06" by default but "1234567.000000" in fixed notation.
void ReportWriter::corners(const Result& r) {
    const Preparation& p = r.preparation;
    fmt_ << "GRID: \n"
         << "Min x: " << p.min_x << " Min y: " << p.min_y << " Max x: " << p.max_x << " Max y: " << p.max_y << "\n";
    fmt_ << "GRID: \n"
         << "Min x: " << p.corner_lo_x << " Min y: " << p.corner_lo_y << " Max x: " << p.corner_hi_x
         << " Max y: " << p.corner_hi_y << "\n";
    fmt_ << "GAP: \n"
         << "Min x: " << p.gap_min_x << " Min y: " << p.gap_min_y << " Max x: " << p.gap_max_x
         << " Max y: " << p.gap_max_y << "\n";
    fmt_ << "TOP: \n"
         << "Min x: " << p.top_min_x << " Min y: " << p.top_min_y << " Max x: " << p.top_max_x
         << " Max y: " << p.top_max_y << "\n";
}

void ReportWriter::preparation(const Options& o, const Result& r) {
    const Preparation& p = r.preparation;
    const char* bounding =
        o.interpolate ? "Calculating bound with interpolation\n" : "Calculating bound without interpolation\n";
    if (o.algorithm == Algorithm::TSampling) {
        fmt_ << bounding;
        if (p.fixed_notation) fmt_ << std::fixed;
        fmt_ << "Loading UnTra\n\n";
        corners(r);
        fmt_ << "\n";
        fmt_ << "max_cell_distance = " << p.max_cell_distance << "\n\n";
        // The precisions set here stay in force after this line. The side is shown as -100 divided
        // by the option, so -50 gives 2 percent, followed by the cell side itself.
        fmt_ << "file:" << o.input << "\t"
             << "tau:" << tau_text(o) << "\t" << std::setprecision(2) << "diff_tol:" << o.diff << "\t"
             << std::setprecision(1) << "epsilon:" << o.epsilon << "\t" << std::setprecision(3)
             << "delta:" << o.delta_sigma << "\t" << std::setprecision(2) << "side:" << (-100 / o.side.value_or(0.0))
             << "% (" << p.side << "m)\t"
             << "TopK:" << o.clusters << "\n";
        emit(true);
        return;
    }
    fmt_ << "N. of trajectories loaded: " << p.trajectories << "\n\n";
    fmt_ << "Semi_static: " << (o.semi_static ? 1 : 0) << " static: " << (o.static_value ? 1 : 0) << "\n\n";
    fmt_ << "Density threshold: " << p.density_threshold << "\n";
    fmt_ << "Min x: " << p.min_x << " Min y: " << p.min_y << " Min t: " << p.min_t << " Max x: " << p.max_x
         << " Max y: " << p.max_y << " Max t: " << p.max_t << "\n";
    fmt_ << "Side cell: " << p.side << "\n";
    fmt_ << "Num cells x: " << p.num_x << "\n";
    fmt_ << "Num cells y: " << p.num_y << "\n";
    fmt_ << bounding;
    // The threshold, box and side above are printed before the switch; moving this line up would
    // change their bytes.
    if (p.fixed_notation) fmt_ << std::fixed;
    fmt_ << "Loading UnTra\n";
    fmt_ << "Computing Uncertainty\n";
    corners(r);
    fmt_ << " max_cell_distance = " << p.max_cell_distance << "\n";
    emit(true);
}

// Ends with a tab and no line break, so that callers go on in the same line, and leaves the
// precision at 2. With a range of cluster counts (clusters_to not 0) "cl" is the number chosen,
// otherwise the number asked for.
void ReportWriter::fields(const Options& o, const Result& r, bool with_init) {
    fmt_ << "file:" << o.input << "\t";
    if (with_init) fmt_ << "init:" << r.init << "\t";
    fmt_ << "density:" << support_text(o) << "\t"
         << "tau:" << tau_text(o) << "\t" << std::setprecision(2) << "diff_tol:" << o.diff << "\t"
         << std::setprecision(1) << "epsilon:" << o.epsilon << "\t" << std::setprecision(3)
         << "delta_sigma:" << o.delta_sigma << "\t" << std::setprecision(2) << "side:" << (-100 / o.side.value_or(0.0))
         << "% (" << r.preparation.side << "m)\t"
         << "gfunc:" << static_cast<int>(o.distance) << "\t"
         << "dfunc:" << static_cast<int>(o.region_distance) << "\t"
         << "cl:" << (o.clusters_to != 0 ? r.clusters : o.clusters) << "\t";
}

void ReportWriter::clustering_start(const Options& o, const Result& r) {
    fmt_ << (o.algorithm == Algorithm::TrFCM ? "start Tr-FCM" : "start RivOv-E-DED") << "\n";
    fields(o, r, true);
    emit(true);
}

// Completes the line clustering_start() left open. An assignment of 2, 0, 2 gives "2,0,2," with
// its last comma. The time goes through snprintf, which gives it four decimals without touching
// the precision of fmt_.
void ReportWriter::clustering_end(const Result& r) {
    std::string shown;
    for (int b : r.assignment) {
        append_int(shown, b);
        shown += ',';
    }
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%.4f sec\n", r.cpu_seconds);
    fmt_ << shown << " itter:" << r.iterations << "\t" << elapsed;
    emit(true);
}

void ReportWriter::centra(const Options& o, const Result& r) {
    fields(o, r, false);
    fmt_ << "CenTra size" << r.centra.slices.size() << "\t";
    // TX_CenTra repeats the settings on the same line and then ends it; for CenTra the line stays
    // open after the size and a tab.
    if (o.algorithm == Algorithm::TXCenTra) {
        fields(o, r, false);
        fmt_ << "CenTra size" << r.centra.slices.size() << "\t"
             << "MergedCenTra size" << r.tx_centra.slices.size() << "\t"
             << "TXdelta_sigma" << std::setprecision(2) << r.tx_delta_sigma << "\t" << "\n";
    }
    emit(true);
}

void ReportWriter::sampling(const Result& r) {
    fmt_ << "\nDB_0 Voting  DONE!" << "\n";
    fmt_ << "SymbolicDB Voting  DONE!" << "\n";
    fmt_ << "Sampling  DONE!\n" << "\n";
    fmt_ << "Sampled IDs:\n" << "\n";
    for (int id : r.sampled) fmt_ << id << "\n";
    fmt_ << "\n";
    emit(true);
}

}  // namespace untra
