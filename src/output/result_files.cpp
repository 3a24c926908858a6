/*
 * Writes a run's result files and counts their sizes against an optional budget. A group of files
 * follows one pattern: work out its bytes, ask within_budget(), write if that is true. Small texts
 * are built whole; the echo and the cluster files go out in blocks, formatted in parallel and
 * joined in order, so their bytes do not depend on the number of threads. EchoWriter spreads the
 * pattern over several calls: add() measures and writes, finish() makes the claim.
 */
#include "output/result_files.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "db/trajectory.h"
#include "db/wkt.h"
#include "files/sink.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

namespace {

size_t digits_of(size_t v) {
    size_t d = 1;
    for (; v >= 10; v /= 10) ++d;
    return d;
}

// The characters of append_time's text of `t` (at most one more).
size_t time_length(double t) { return fixed6_length(std::trunc(t)) - 7; }

}  // namespace

TrackTextBytes track_text_bytes(const Tracks& tracks, size_t first) {
    std::vector<TrackTextBytes> per(tracks.size());
    // Each task fills its own slot of `per`, so no lock is needed. The sums are added afterwards
    // in track order, which keeps the floating-point total the same for any number of threads.
    parallel_for(tracks.size(), [&](size_t k) {
        const Track& t = tracks[k];
        double line = 0, data = 0;
        for (const Track::Sample& p : t.samples) {
            const double xy = static_cast<double>(fixed6_length(p.x) + fixed6_length(p.y));
            // For one sample whose x and y take 8 characters each, 16 + 3 here and 13 at the end
            // make 32. The 13 is 12 for the opening and 3 for the closing, less the ", " that the
            // last sample lacks.
            line += xy + 3.0;  // "x y, "
            data += xy + static_cast<double>(time_length(p.t)) + 3.0;  // "t x y "
        }
        // "LINESTRING (" and the last sample's ")\n\n"; "POSITION COUNT " and the line break
        per[k].echo = t.samples.empty() ? 0 : line + 13.0;
        // Position 12 with 5 samples takes 2 + 1 digits, two spaces and the line break: 6.
        per[k].data = data + static_cast<double>(digits_of(first + k) + digits_of(t.samples.size())) + 3.0;
    });
    TrackTextBytes total;
    for (const TrackTextBytes& b : per) {
        total.echo += b.echo;
        total.data += b.data;
    }
    return total;
}

bool within_budget(FileSink& sink, OutputBudget* budget, const std::string& files, bool plural, double bytes) {
    if (!budget) return true;
    // claim() gives back the refusal's text, or nothing when the bytes fit. After a false result
    // the caller must leave the files unwritten.
    const std::optional<std::string> refusal = budget->claim(files, plural, bytes);
    if (!refusal) return true;
    sink.err() << *refusal;
    sink.err().flush();
    return false;
}

TrackTextBytes write_echo(FileSink& sink, const std::string& input, const Tracks& tracks, OutputBudget* budget) {
    EchoWriter echo(sink, input, budget);
    echo.add(tracks);
    // Called here and not left to the destructor, which swallows exceptions, so that a failed
    // write reaches the caller.
    echo.finish();
    return echo.sizes();
}

EchoWriter::EchoWriter(FileSink& sink, const std::string& input, OutputBudget* budget)
    : sink_(sink), name_(input + "_traj.wkt"), budget_(budget) {}

EchoWriter::~EchoWriter() {
    // An exception leaving a destructor would end the program.
    try {
        finish();
    } catch (...) {
    }
}

void EchoWriter::add(const Tracks& tracks) {
    if (tracks.empty()) return;
    if (budget_) {
        // count_ is the position of this list's first track, whose digits are part of the data
        // lines. The sizes go on growing after a refusal, because finish() reports the total.
        const TrackTextBytes b = track_text_bytes(tracks, count_);
        sizes_.echo += b.echo;
        sizes_.data += b.data;
        count_ += tracks.size();
        // Beyond what is left of the budget the file is dropped; its refusal waits for the size
        // of all the tracks.
        if (!refused_ && !(sizes_.echo <= budget_->budget() - budget_->used())) {
            // With 100 bytes left and lists of 60 and 50, the first list is written, then the
            // second brings the sum to 110 and the file already begun is discarded.
            refused_ = true;
            if (file_) file_->discard();
            file_.reset();
            chunk_.clear();
        }
        if (refused_) return;
    }
    if (!file_) file_ = std::make_unique<OutFile>(name_, false, sink_);
    // The records of a block of tracks are made in parallel and written in order, so that the
    // file's text is never whole in memory.
    const size_t block = 256 * static_cast<size_t>(std::max(1, thread_count()));
    std::vector<std::string> texts;
    for (size_t from = 0; from < tracks.size(); from += block) {
        const size_t n = std::min(block, tracks.size() - from);
        texts.assign(n, std::string());
        parallel_for(n, [&](size_t k) { append_wkt(texts[k], tracks[from + k]); });
        for (const std::string& t : texts) {
            chunk_ += t;
            // Text is handed over once it passes 1 MiB; what remains stays in chunk_ for the next
            // add() or for finish().
            if (chunk_.size() > (1u << 20)) {
                file_->write(chunk_);
                chunk_.clear();
            }
        }
    }
}

void EchoWriter::finish() {
    if (finished_) return;
    // Set before the work, so that a later call, such as the destructor's, does nothing even after
    // an exception.
    finished_ = true;
    // The claim is made once, for the whole file. Its answer is not used here: file_ is already
    // empty if add() refused.
    if (budget_ && count_ > 0) within_budget(sink_, budget_, "The file " + name_, false, sizes_.echo);
    if (!file_) return;
    file_->write(chunk_);
    chunk_.clear();
    file_.reset();
}

void write_clustering_files(FileSink& sink, const std::string& prefix, const Tracks& tracks, const Result& r) {
    write_clustering_files(sink, prefix, TracksInMemory(tracks), r);
}

void write_clustering_files(FileSink& sink, const std::string& prefix, const TrackSource& tracks, const Result& r,
                            OutputBudget* budget, double data_line_bytes) {
    const int C = r.clusters;
    const int centroids = std::min(C, static_cast<int>(r.centroids.size()));
    double centroid_bytes = 0;
    if (budget)
        for (int j = 0; j < centroids; ++j)
            centroid_bytes += uncertain_trajectory_bytes(r.preparation.side, r.centroids[static_cast<size_t>(j)]);
    if (within_budget(sink, budget, "The centroids' files " + prefix + "V<j>_Tau_<k>.wkt and " + prefix + "V<j>_Dir_<k>.wkt",
                      true, centroid_bytes))
        for (int j = 0; j < centroids; ++j)
            write_uncertain_trajectory(sink, prefix + "V" + std::to_string(j), r.preparation.side,
                                       r.centroids[static_cast<size_t>(j)]);
    std::string assignment;
    for (int b : r.assignment) {
        append_int(assignment, b);
        assignment += '\n';
    }
    if (within_budget(sink, budget, "The file " + prefix, false, static_cast<double>(assignment.size())))
        write_file(sink, prefix, assignment, false);
    assignment = std::string();
    if (!within_budget(sink, budget, "The cluster files " + prefix + "CL_<j>.txt", true, data_line_bytes)) return;

    // Each cluster file holds this run's members only, in data-set order. The data lines of a block
    // of members are made in parallel and written in order, so that no file is whole in memory.
    const size_t N = r.assignment.size();
    // An assignment of 1, 0, 1 gives members[0] = {1} and members[1] = {0, 2}. The values must lie
    // in 0 to C - 1, as they are used as indices.
    std::vector<std::vector<int>> members(static_cast<size_t>(C));
    for (size_t i = 0; i < N; ++i) members[static_cast<size_t>(r.assignment[i])].push_back(static_cast<int>(i));
    const size_t block = 256 * static_cast<size_t>(std::max(1, thread_count()));
    std::vector<std::string> lines;
    std::vector<int> at;
    std::vector<const Track*> got;
    Tracks storage;
    for (int j = 0; j < C; ++j) {
        const std::vector<int>& m = members[static_cast<size_t>(j)];
        // A cluster without members gets no file; the others keep their numbers, so the names can
        // have gaps.
        if (m.empty()) continue;
        char name_tail[32];
        std::snprintf(name_tail, sizeof name_tail, "CL_%d.txt", j);
        OutFile f(prefix + name_tail, false, sink);
        for (size_t from = 0; from < m.size(); from += block) {
            const size_t n = std::min(block, m.size() - from);
            lines.assign(n, std::string());
            at.assign(m.begin() + static_cast<long>(from), m.begin() + static_cast<long>(from + n));
            // The pointers in `got` may point into `storage`, which the next block reuses, so this
            // block's lines have to be made before the loop goes on.
            tracks.fetch(at, got, storage);
            parallel_for(n, [&](size_t k) { append_data_line(lines[k], at[k], *got[k]); });
            std::string chunk;
            for (const std::string& l : lines) chunk += l;
            f.write(chunk);
        }
    }
}

void write_centra_files(FileSink& sink, const std::string& input, const Result& r, OutputBudget* budget) {
    const double side = r.preparation.side;
    const std::string centra = input + "Centra";
    if (within_budget(sink, budget, "The files " + centra + "_Tau_<k>.wkt and " + centra + "_Dir_<k>.wkt", true,
                      budget ? uncertain_trajectory_bytes(side, r.centra) : 0))
        write_uncertain_trajectory(sink, centra, side, r.centra);
    if (r.algorithm != Algorithm::TXCenTra) return;
    const std::string tx = input + "TX_CenTra";
    if (within_budget(sink, budget, "The files " + tx + "_Tau_<k>.wkt and " + tx + "_Dir_<k>.wkt", true,
                      budget ? uncertain_trajectory_bytes(side, r.tx_centra) : 0))
        write_uncertain_trajectory(sink, tx, side, r.tx_centra);
}

void write_sampled_file(FileSink& sink, const std::string& prefix, const Tracks& tracks, const Result& r,
                        OutputBudget* budget) {
    if (r.sampled.empty()) return;
    std::string text;
    // A sampled identifier is also the index of its track. The order of r.sampled carries over to
    // the file.
    for (int id : r.sampled) append_data_line(text, id, tracks[static_cast<size_t>(id)]);
    if (within_budget(sink, budget, "The file " + prefix, false, static_cast<double>(text.size())))
        write_file(sink, prefix, text, false);
}

}  // namespace untra
