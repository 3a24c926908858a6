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

}  // namespace untra

#endif
