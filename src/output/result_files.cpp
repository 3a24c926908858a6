#include "output/result_files.h"

#include <algorithm>
#include <cstdio>

#include "db/trajectory.h"
#include "db/wkt.h"
#include "files/sink.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

void write_echo(FileSink& sink, const std::string& input, const Tracks& tracks) {
    EchoWriter echo(sink, input);
    echo.add(tracks);
    echo.finish();
}

EchoWriter::EchoWriter(FileSink& sink, const std::string& input) : sink_(sink), name_(input + "_traj.wkt") {}

EchoWriter::~EchoWriter() {
    try {
        finish();
    } catch (...) {
    }
}

void EchoWriter::add(const Tracks& tracks) {
    if (tracks.empty()) return;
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
    file_.reset();
}

void write_clustering_files(FileSink& sink, const std::string& prefix, const Tracks& tracks, const Result& r) {
    write_clustering_files(sink, prefix, TracksInMemory(tracks), r);
}

void write_clustering_files(FileSink& sink, const std::string& prefix, const TrackSource& tracks, const Result& r) {
    const int C = r.clusters;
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
            tracks.fetch(at, got, storage);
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
    for (int id : r.sampled) append_data_line(text, id, tracks[static_cast<size_t>(id)]);
    write_file(sink, prefix, text, false);
}

}  // namespace untra
