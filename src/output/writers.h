// The writers of a run: every result file and every report line, made from a Result (and the tracks
// it was computed from), in the order and with the bytes the program has always produced. Nothing
// here computes; nothing else writes.
#ifndef UNTRA_WRITERS_H
#define UNTRA_WRITERS_H

#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "files/sink.h"
#include "untra/options.hpp"
#include "untra/result.hpp"
#include "untra/track.hpp"

namespace untra {

// "INPUT_traj.wkt": one line string per track with samples, in input order; started only when there
// is a track.
void write_echo(FileSink& sink, const std::string& input, const Tracks& tracks);

// The echo file written as its tracks come, a list after the other: the bytes of write_echo of
// all of them. The file is finished by finish() or the destructor.
class EchoWriter {
public:
    EchoWriter(FileSink& sink, const std::string& input);
    ~EchoWriter();
    EchoWriter(const EchoWriter&) = delete;
    EchoWriter& operator=(const EchoWriter&) = delete;
    void add(const Tracks& tracks);
    void finish();

private:
    FileSink& sink_;
    std::string name_;
    std::unique_ptr<OutFile> file_;
    std::string chunk_;
};

// The tracks a writer reads by position: a list in memory, or records read from a file when they
// are needed.
class TrackSource {
public:
    virtual ~TrackSource() = default;
    // The tracks at `positions`, in that order: pointers into the list, or into `storage`.
    virtual void fetch(const std::vector<int>& positions, std::vector<const Track*>& out, Tracks& storage) const = 0;
};

class TracksInMemory : public TrackSource {
public:
    explicit TracksInMemory(const Tracks& tracks) : tracks_(tracks) {}
    void fetch(const std::vector<int>& positions, std::vector<const Track*>& out, Tracks&) const override {
        out.clear();
        for (int i : positions) out.push_back(&tracks_[static_cast<size_t>(i)]);
    }

private:
    const Tracks& tracks_;
};

// A clustering's files under `prefix` (the result stem with its folder): the centroids' WKT files
// "V<j>", the assignment file and the cluster files "CL_<j>.txt" of the clusters with members.
void write_clustering_files(FileSink& sink, const std::string& prefix, const Tracks& tracks, const Result& r);
void write_clustering_files(FileSink& sink, const std::string& prefix, const TrackSource& tracks, const Result& r);

// "INPUTCentra_*" and, for TX_CenTra, "INPUTTX_CenTra_*".
void write_centra_files(FileSink& sink, const std::string& input, const Result& r);

// The sampled-output file `prefix`: the data lines of the picked trajectories in pick order.
void write_sampled_file(FileSink& sink, const std::string& prefix, const Tracks& tracks, const Result& r);

// The warnings of `r` from index `shown` on, one line each; `shown` then counts them all. The
// driver calls it after every stage, so that each warning follows the report of the stage that
// found it.
void write_warnings(std::ostream& err, const Result& r, std::size_t& shown);

// One line per start of a run with restarts (none for a single start), e.g.
// "start 2 of 5: init 13, J 4.123456, 7 iterations (kept)".
void write_starts(std::ostream& err, const Result& r);

// The run report. Numbers are formatted on the writer's own stream, whose notation (fixed from the
// bounding on) and precision carry over from one line to the next as the report requires; each
// piece is handed to `out` as text.
class ReportWriter {
public:
    explicit ReportWriter(std::ostream& out) : out_(&out) {}

    // The preparation lines of a clustering or CenTra run, from "N. of trajectories loaded" to
    // " max_cell_distance", and those of a sampling run, to its settings line.
    void preparation(const Options& o, const Result& r);
    // "start Tr-FCM" / "start RivOv-E-DED" and the settings of the clustering.
    void clustering_start(const Options& o, const Result& r);
    // The assignment, the iteration count and the processor time.
    void clustering_end(const Result& r);
    void centra(const Options& o, const Result& r);
    // The voting and sampling lines after the settings line, and the sampled identifiers.
    void sampling(const Result& r);

private:
    void fields(const Options& o, const Result& r, bool with_init);
    void corners(const Result& r);
    void emit(bool flush = false);

    std::ostream* out_;
    std::ostringstream fmt_;
};

}  // namespace untra

#endif
