// The result files of a run, made from a Result and the tracks it was computed from, with the bytes
// the program has always produced: the echo of the input, the clustering's files, the centroid
// trajectory's files and the sampled records. Nothing here computes. The report lines are in
// output/report.h; the outputs on request (layers, picture, memberships) in output/on_request.h.
#ifndef UNTRA_OUTPUT_RESULT_FILES_H
#define UNTRA_OUTPUT_RESULT_FILES_H

#include <memory>
#include <string>
#include <vector>

#include "files/sink.h"
#include "run/budget.h"
#include "untra/result.hpp"
#include "untra/track.hpp"

namespace untra {

// Every writer here that takes an OutputBudget counts its files against it before it writes them,
// and writes none of a group that would pass it (the refusal's line goes to the sink's error
// stream); without one it writes everything.

// The sizes of the texts of tracks: their line strings in the echo, their data lines in a cluster
// or sampled file (estimates that are at most a little above the bytes).
struct TrackTextBytes {
    double echo = 0;
    double data = 0;
};
// Of `tracks`, the first of which is at position `first`.
TrackTextBytes track_text_bytes(const Tracks& tracks, size_t first = 0);

// "INPUT_traj.wkt": one line string per track with samples, in input order; started only when there
// is a track. With a budget, returns the sizes of the tracks' texts (none without).
TrackTextBytes write_echo(FileSink& sink, const std::string& input, const Tracks& tracks, OutputBudget* budget = nullptr);

// The echo file written as its tracks come, a list after the other: the bytes of write_echo of
// all of them. The file is finished by finish() or the destructor. With a budget, the tracks of
// each list are counted before they are written; when they would pass the budget the file is
// dropped, and finish() refuses it with the size of all the tracks it was given.
class EchoWriter {
public:
    EchoWriter(FileSink& sink, const std::string& input, OutputBudget* budget = nullptr);
    ~EchoWriter();
    EchoWriter(const EchoWriter&) = delete;
    EchoWriter& operator=(const EchoWriter&) = delete;
    void add(const Tracks& tracks);
    void finish();
    // The sizes of all the tracks given so far.
    const TrackTextBytes& sizes() const { return sizes_; }

private:
    FileSink& sink_;
    std::string name_;
    OutputBudget* budget_;
    std::unique_ptr<OutFile> file_;
    std::string chunk_;
    TrackTextBytes sizes_;
    size_t count_ = 0;
    bool refused_ = false;
    bool finished_ = false;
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
// "V<j>", the assignment file and the cluster files "CL_<j>.txt" of the clusters with members. Each
// of the three groups is counted against the budget on its own; the cluster files by
// `data_line_bytes`, the size of the data lines of all the tracks (track_text_bytes).
void write_clustering_files(FileSink& sink, const std::string& prefix, const Tracks& tracks, const Result& r);
void write_clustering_files(FileSink& sink, const std::string& prefix, const TrackSource& tracks, const Result& r,
                            OutputBudget* budget = nullptr, double data_line_bytes = 0);

// "INPUTCentra_*" and, for TX_CenTra, "INPUTTX_CenTra_*", each a group of the budget.
void write_centra_files(FileSink& sink, const std::string& input, const Result& r, OutputBudget* budget = nullptr);

// The sampled-output file `prefix`: the data lines of the picked trajectories in pick order.
void write_sampled_file(FileSink& sink, const std::string& prefix, const Tracks& tracks, const Result& r,
                        OutputBudget* budget = nullptr);

// Counts `bytes` of `files` against `budget` (when there is one): true when they fit; else the
// refusal's line goes to the sink's error stream.
bool within_budget(FileSink& sink, OutputBudget* budget, const std::string& files, bool plural, double bytes);

}  // namespace untra

#endif
