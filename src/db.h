// A trajectory database: the trajectories of one data set, their extent, and the uncertain
// trajectories built from them. This header also brings in the trajectory, uncertain-trajectory,
// ERP, centroid and voting headers that work on a database.
#ifndef UNTRA_DB_H
#define UNTRA_DB_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/centra.h"
#include "db/erp.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "db/voting.h"
#include "grid.h"
#include "regions.h"
#include "untra/result.hpp"
#include "untra/track.hpp"
#include "utilities.h"

namespace untra {

struct RegionExchange;

class db {
public:
    std::vector<std::unique_ptr<Trajectory>> trajectories;
    std::vector<region*> centra_regions;
    std::vector<std::unique_ptr<UnTra>> untras;
    int tau = 0;
    double max_x = 0.0, min_x = 0.0;
    double max_y = 0.0, min_y = 0.0;
    double max_t = 0.0, min_t = 0.0;
    double side = 0.0;

    // Grids whose cells the sample regions of `untras` point to.
    std::vector<std::unique_ptr<Grid>> scratch_grids;
    // The compact store that `untras` are views of, when they were loaded in compact form.
    std::unique_ptr<SliceStore> slices;
    // What the processes of a spread run have sent each other of the store's regions, kept for the
    // whole run (spread/centra_growth.cpp).
    std::shared_ptr<RegionExchange> exchange;
    // Set when the file could not be read as a whole; one line, with its end of line.
    std::string load_error;

    db() = default;
    explicit db(const char* file_name);
    db(const db&) = delete;
    db& operator=(const db&) = delete;

    // The cell rectangles and times of every trajectory, along its path across the grid lines.
    int interpolation(Grid* g, double epsilon, int density_threshold, int directional);
    // Despite its name, computes no density: gives every sample a cell rectangle at its own
    // position (bounding without interpolation).
    void set_density(Grid* g, double epsilon);

    void load_untras(int tau, Grid* grid);
    void compute_Uncertainty(db* reference, Grid* grid);
    void insert_UnTra(UnTra* source);
};

// The trajectories of `tracks` as a database, numbered by position, with their extent.
std::unique_ptr<db> db_from_tracks(const Tracks& tracks);
// Widens the extent of `d` (starting from its current values) by the samples of `tracks`, a value
// taken only when it is strictly beyond the current one, in input order.
void take_extent(db& d, const Tracks& tracks);

// load_track_file that also gives the byte offset of every record it kept (where its identifier
// starts) and the size of the text read.
TrackFile load_track_file_at(const std::string& path, std::vector<uint64_t>& offsets, uint64_t& size);
// The records of bytes [begin, end) of a trajectory file, which start and end at records; messages
// name `path`.
TrackFile load_track_bytes(const std::string& path, uint64_t begin, uint64_t end);

// What a trajectory file holds, found a piece at a time without holding the file: the byte offset of
// every record before its first fault, the bytes read, and that fault's message (as
// load_track_file gives it; empty when the whole file was read).
struct TrackIndex {
    bool opened = false;
    std::string error;
    std::vector<uint64_t> offsets;
    uint64_t size = 0;
};
// Reads the file in pieces of about `piece` bytes that end at records, and hands `take` the records
// of every piece in order (with the position of the first), up to the first fault.
TrackIndex scan_track_file(const std::string& path, size_t piece,
                           const std::function<void(const Tracks& tracks, size_t first)>& take);

// The samples of a database's trajectories as tracks, in database order (identifiers are the
// positions).
Tracks to_tracks(const db& d);

// A second database holding copies of the samples of a freshly loaded one, with its extent: what a
// second load of the same file gives, without reading and echoing the file again.
std::unique_ptr<db> copy_loaded(const db& loaded);

// WKT files of an uncertain trajectory: prefix + "_Tau_" + k + ".wkt" with the squares of the cells
// of sample k, prefix + "_Dir_" + k + ".wkt" with its direction line once per cell.
void print_UnTra_jump_Split(const std::string& prefix, Grid* grid, UnTra* u, FileSink& sink);
// An uncertain trajectory as a plain value: its cells' indices and intuitionistic values per sample.
UncertainTrajectory to_public(const UnTra& u);

}  // namespace untra

#endif
