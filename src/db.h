// A trajectory database: the trajectories of one data set, their extent, and the uncertain
// trajectories built from them. The pieces it holds have headers of their own in db/: the sampled
// trajectories (db/trajectory.h), the uncertain ones and their distances (db/untra.h, db/erp.h), the
// compact store of their slices (db/slice_store.h), the file loader (db/load.h), the centroid
// trajectories (db/centra.h), the voting (db/voting.h) and the WKT files (db/wkt.h).
#ifndef UNTRA_DB_H
#define UNTRA_DB_H

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "untra/track.hpp"

namespace untra {

class Cell;
class FileSink;
class Grid;
struct SliceStore;
class Trajectory;
class UnTra;
class region;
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

    db();
    explicit db(const char* file_name);
    ~db();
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

// The samples of a database's trajectories as tracks, in database order (identifiers are the
// positions).
Tracks to_tracks(const db& d);

// A second database holding copies of the samples of a freshly loaded one, with its extent: what a
// second load of the same file gives, without reading and echoing the file again.
std::unique_ptr<db> copy_loaded(const db& loaded);

// The slices of a trajectory's rectangles as db::load_untras reads them: for every slice k in
// order, the cells it takes (cells of `scratch`) and their density total in `grid`, which has the
// layout of `scratch`. A gap sample takes no cell.
void visit_slices(const Trajectory& T, double min_t, double max_t, int tau, Grid* scratch, Grid* grid,
                  const std::function<void(int k, const std::vector<Cell*>& cells, int density)>& slice);

}  // namespace untra

#endif
