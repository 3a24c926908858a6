/*
 * Turns a finished run and its tracks into result files and report text. The file writers build
 * text in strings and pass it to the sink; long outputs go out in blocks whose lines are made in
 * parallel but written in order, so the thread count doesn't alter the bytes. The report methods
 * all append to one string stream, which emit() empties into the output. That stream's notation
 * and precision outlive each call, so preparation() has to come before the settings and result
 * lines for them to print in the intended notation.
 */
#include "output/writers.h"

#include <algorithm>
#include <cstdio>
#include <iomanip>

#include "db/trajectory.h"
#include "db/wkt.h"
#include "files/sink.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

// The explicit finish() matters: an exception from the last write reaches the caller here, whereas
// the destructor would swallow it.
void write_echo(FileSink& sink, const std::string& input, const Tracks& tracks) {
    EchoWriter echo(sink, input);
    echo.add(tracks);
    echo.finish();
}

EchoWriter::EchoWriter(FileSink& sink, const std::string& input) : sink_(sink), name_(input + "_traj.wkt") {}

// An exception leaving a destructor would end the program, so it stops here. After an explicit
// finish() no file is open and this does nothing.
EchoWriter::~EchoWriter() {
    try {
        finish();
    } catch (...) {
    }
}

void EchoWriter::add(const Tracks& tracks) {
    // Returning before the file is opened keeps an empty list from creating an empty file.
    if (tracks.empty()) return;
    if (!file_) file_ = std::make_unique<OutFile>(name_, false, sink_);
    // The records of a block of tracks are made in parallel and written in order, so that the
    // file's text is never whole in memory.
    const size_t block = 256 * static_cast<size_t>(std::max(1, thread_count()));
    // With 4 threads a block is 1024 tracks, so 2500 tracks are handled as 1024, 1024 and 452.
    std::vector<std::string> texts;
    for (size_t from = 0; from < tracks.size(); from += block) {
        const size_t n = std::min(block, tracks.size() - from);
        texts.assign(n, std::string());
        // Each task appends only to its own string, so no lock is needed; the loop below restores
        // input order whichever task ends first.
        parallel_for(n, [&](size_t k) { append_wkt(texts[k], tracks[from + k]); });
        for (const std::string& t : texts) {
            chunk_ += t;
            // Text is gathered to just over 1 MiB before a write. What remains stays in chunk_ for
            // the next add() or for finish(), so leaving out finish() would leave the tail to the
            // destructor.
            if (chunk_.size() > (1u << 20)) {
                file_->write(chunk_);
                chunk_.clear();
            }
        }
    }
}

void EchoWriter::finish() {
    if (!file_) return;
    file_->write(chunk_);
    chunk_.clear();
    // Releasing the file also marks the writer as finished, which makes a second finish()
    // harmless.
    file_.reset();
}

void write_clustering_files(FileSink& sink, const std::string& prefix, const Tracks& tracks, const Result& r) {
    write_clustering_files(sink, prefix, TracksInMemory(tracks), r);
}

void write_clustering_files(FileSink& sink, const std::string& prefix, const TrackSource& tracks, const Result& r) {
    const int C = r.clusters;
    // Stops at the smaller of the two counts: 3 clusters with 2 centroids give V0 and V1 only.
    for (int j = 0; j < C && j < static_cast<int>(r.centroids.size()); ++j)
        write_uncertain_trajectory(sink, prefix + "V" + std::to_string(j), r.preparation.side,
                                   r.centroids[static_cast<size_t>(j)]);
    std::string assignment;
    for (int b : r.assignment) {
        append_int(assignment, b);
        assignment += '\n';
    }
    write_file(sink, prefix, assignment, false);

    // Each cluster file holds this run's members only, in data-set order. The data lines of a block
    // of members are made in parallel and written in order, so that no file is whole in memory.
    const size_t N = r.assignment.size();
    // One pass sorts the positions by cluster, and rising i keeps each list in data-set order: the
    // assignment 1,0,1 gives {1} and {0,2}. The values index the lists unchecked, so each must lie
    // in 0 to C-1.
    std::vector<std::vector<int>> members(static_cast<size_t>(C));
    for (size_t i = 0; i < N; ++i) members[static_cast<size_t>(r.assignment[i])].push_back(static_cast<int>(i));
    const size_t block = 256 * static_cast<size_t>(std::max(1, thread_count()));
    std::vector<std::string> lines;
    std::vector<int> at;
    std::vector<const Track*> got;
    Tracks storage;
    for (int j = 0; j < C; ++j) {
        const std::vector<int>& m = members[static_cast<size_t>(j)];
        if (m.empty()) continue;
        char name_tail[32];
        std::snprintf(name_tail, sizeof name_tail, "CL_%d.txt", j);
        OutFile f(prefix + name_tail, false, sink);
        for (size_t from = 0; from < m.size(); from += block) {
            const size_t n = std::min(block, m.size() - from);
            lines.assign(n, std::string());
            at.assign(m.begin() + static_cast<long>(from), m.begin() + static_cast<long>(from + n));
            // The fetch runs on this thread before the parallel part. The pointers may lead into
            // storage, which the next fetch may reuse, so a block's lines must be complete before
            // the loop goes on.
            tracks.fetch(at, got, storage);
            // at[k] is the track's position in the whole data set, not its rank within the
            // cluster.
            parallel_for(n, [&](size_t k) { append_data_line(lines[k], at[k], *got[k]); });
            std::string chunk;
            for (const std::string& l : lines) chunk += l;
            f.write(chunk);
        }
    }
}

void write_centra_files(FileSink& sink, const std::string& input, const Result& r) {
    write_uncertain_trajectory(sink, input + "Centra", r.preparation.side, r.centra);
    if (r.algorithm == Algorithm::TXCenTra)
        write_uncertain_trajectory(sink, input + "TX_CenTra", r.preparation.side, r.tx_centra);
}

void write_sampled_file(FileSink& sink, const std::string& prefix, const Tracks& tracks, const Result& r) {
    if (r.sampled.empty()) return;
    std::string text;
    // The identifier serves both as the index into tracks and as the number on the line, so it
    // must be a valid position in this same list.
    for (int id : r.sampled) append_data_line(text, id, tracks[static_cast<size_t>(id)]);
    write_file(sink, prefix, text, false);
}

// ---- the report ------------------------------------------------------------------------------

namespace {

// The option's own text is preferred, since to_string gives six decimals: 0.5 would show as
// 0.500000.
std::string tau_text(const Options& o) { return o.tau_text.empty() ? std::to_string(o.tau) : o.tau_text; }

std::string support_text(const Options& o) {
    if (!o.min_support_text.empty()) return o.min_support_text;
    // Formatted apart from the report's stream, so the fixed notation and precision in force there
    // don't change it.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", o.min_support);
    return buf;
}

}  // namespace

void ReportWriter::emit(bool flush) {
    const std::string text = fmt_.str();
    // Replaces only the text; the notation and precision stay set for the next piece. A fresh
    // stream here would change the numbers printed later.
    fmt_.str(std::string());
    *out_ << text;
    if (flush) out_->flush();
}

// Called after the notation is chosen, so these coordinates can look different from the same
// values printed earlier: 12.5 becomes 12.500000 once fixed is set at the default precision.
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
    // A sampling run has its settings line printed here and returns; the other algorithms get
    // theirs from clustering_start() or centra().
    if (o.algorithm == Algorithm::TSampling) {
        fmt_ << bounding;
        if (p.fixed_notation) fmt_ << std::fixed;
        fmt_ << "Loading UnTra\n\n";
        corners(r);
        fmt_ << "\n";
        fmt_ << "max_cell_distance = " << p.max_cell_distance << "\n\n";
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
    // The place of this line decides the format: the numbers above it keep the default notation,
    // those below, in later calls too, are fixed.
    if (p.fixed_notation) fmt_ << std::fixed;
    fmt_ << "Loading UnTra\n";
    fmt_ << "Computing Uncertainty\n";
    corners(r);
    fmt_ << " max_cell_distance = " << p.max_cell_distance << "\n";
    emit(true);
}

// Each precision is set just before its number and then sticks, so the cell side in metres also
// gets 2 digits and the stream is left at 2. The percentage is -100 divided by the side option:
// -50 gives 2. The enums are cast so that they print as numbers.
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
         << "cl:" << o.clusters << "\t";
}

void ReportWriter::clustering_start(const Options& o, const Result& r) {
    fmt_ << (o.algorithm == Algorithm::TrFCM ? "start Tr-FCM" : "start RivOv-E-DED") << "\n";
    fields(o, r, true);
    emit(true);
}

void ReportWriter::clustering_end(const Result& r) {
    // A comma follows each number, the last included: 0,2,1 with 7 iterations reads "0,2,1,
    // itter:7".
    std::string shown;
    for (int b : r.assignment) {
        append_int(shown, b);
        shown += ',';
    }
    char elapsed[64];
    // Made with snprintf so that the time has four decimals whatever precision fields() left on
    // the stream.
    std::snprintf(elapsed, sizeof elapsed, "%.4f sec\n", r.cpu_seconds);
    fmt_ << shown << " itter:" << r.iterations << "\t" << elapsed;
    emit(true);
}

void ReportWriter::centra(const Options& o, const Result& r) {
    fields(o, r, false);
    fmt_ << "CenTra size" << r.centra.slices.size() << "\t";
    // TX_CenTra repeats the settings and the CenTra size on the same line before adding its own
    // figures, so fields() runs twice.
    if (o.algorithm == Algorithm::TXCenTra) {
        fields(o, r, false);
        fmt_ << "CenTra size" << r.centra.slices.size() << "\t"
             << "MergedCenTra size" << r.tx_centra.slices.size() << "\t"
             << "TXdelta_sigma" << std::setprecision(2) << r.tx_delta_sigma << "\t" << "\n";
    }
    emit(true);
}

// The progress lines are written together from the finished result, not as the stages run. With
// nothing sampled, the heading still appears with no identifiers under it.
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
