#ifndef UNTRA_DB_H
#define UNTRA_DB_H

#include <memory>
#include <string>
#include <vector>

#include "grid.h"
#include "untra/result.hpp"
#include "untra/track.hpp"
#include "utilities.h"
#include "regions.h"

namespace untra {

// A rectangle of cell indices, both ends inclusive; first above last on an axis covers no cell.
class bound {
public:
    int x_lo = 0;
    int y_lo = 0;
    int x_hi = 0;
    int y_hi = 0;

    bound() = default;
    bound(int xl, int yl, int xh, int yh) : x_lo(xl), y_lo(yl), x_hi(xh), y_hi(yh) {}
};

// A sample of a moving object, or a short-lived grid-line crossing point whose `t` holds its
// crossing marker.
class point {
public:
    double x = 0.0;
    double y = 0.0;
    double slope = 0.0;
    double intercept = 0.0;
    double t = 0.0;
    int line_kind = 0;  // 0 oblique (or not computed), 1 vertical, 2 horizontal

    point() = default;
    point(double x_, double y_) : x(x_), y(y_) {}
    point* set(double x_, double y_) {
        x = x_;
        y = y_;
        return this;
    }

    // Line of the segment from this point to `next`.
    void interpolation(const point* next);

    std::unique_ptr<bound> set_bound_first(double epsilon, Grid* g) const;
    std::unique_ptr<bound> set_bound(double epsilon, Grid* g) const;
    std::unique_ptr<bound> directional_bound(double epsilon, Grid* g) const;
};

class Trajectory {
public:
    std::vector<std::unique_ptr<point>> points;
    int id = 0;
    int n_points = 0;
    std::vector<double> times;                     // one per entry of `bounds`
    std::vector<std::unique_ptr<bound>> bounds;    // cell rectangles in the order of travel

    // Walks of a segment p1 -> p2 across the grid lines; each crossing point adds one rectangle and
    // its time.
    void find_cells_pos_inc(point* p1, point* p2, Grid* g, double epsilon, int directional);
    void find_cells_neg_inc(point* p1, point* p2, Grid* g, double epsilon, int directional);
    void find_cells_pos_dec(point* p1, point* p2, Grid* g, double epsilon, int directional);
    void find_cells_neg_dec(point* p1, point* p2, Grid* g, double epsilon, int directional);
    void find_cells_horizontal(point* p1, point* p2, Grid* g, double epsilon);
    void find_cells_vertical(point* p1, point* p2, Grid* g, double epsilon);

    // The distinct cells of `g` covered by the bounds, in the order of first visit; marks each one
    // with count 1. Expects every cell of `g` at count 0.
    std::vector<Cell*> locations(Grid* g);

    // Echo of the samples as one WKT line string to "<name>_traj.wkt"; index 0 starts the file.
    void print(int index, const char* name, FileSink& sink);
    // Data line "id n t x y ..." to the file `name`; index 0 starts the file.
    void printData(int index, const char* name, FileSink& sink);

    void append_wkt(std::string& out) const;
    void append_data_line(std::string& out) const;
};

// An uncertain trajectory: one sample region per time slice with its intuitionistic values.
class UnTra {
public:
    int id = 0;
    int num_cells = 0;
    std::vector<region*> regions;
    std::vector<double> times;
    std::vector<double> Mem;
    std::vector<double> NonMem;
    std::vector<double> Hes;
    double voting = 0.0;
    double voting_norm = 0.0;
    int sampled = 0;

    // The regions this trajectory made and owns. Regions shared with another trajectory (the initial
    // centroids of a clustering run) are listed in `regions` only.
    std::vector<std::unique_ptr<region>> owned_regions;

    region* add_region(std::unique_ptr<region> r) {
        region* p = r.get();
        owned_regions.push_back(std::move(r));
        regions.push_back(p);
        return p;
    }

    double EuclideanDistance(UnTra* other, double side, double penalty);
    double NormalizedEuclideanDistance(UnTra* other, double side, double scale);
    // Edit distance with real penalty over the sample regions, divided by the length of the warping
    // path. Expects the extents of every real region (and of `gap`) to be current.
    double ERPDistance(UnTra* other, region* gap, double side, int kind, double max_distance);

    static double minimum(double** table, int i, int j, int* pi, int* pj, double diag, double up,
                          double left);
};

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
    // Set when the file could not be read as a whole; one line, with its end of line.
    std::string load_error;

    db() = default;
    explicit db(const char* file_name);
    db(const db&) = delete;
    db& operator=(const db&) = delete;

    int interpolation(Grid* g, double epsilon, int density_threshold, int directional);
    void set_density(Grid* g, double epsilon);

    void load_untras(int tau, Grid* grid);
    void compute_Uncertainty(db* reference, Grid* grid);
    void insert_UnTra(UnTra* source);
};

// The trajectories of `tracks` as a database, numbered by position, with their extent.
std::unique_ptr<db> db_from_tracks(const Tracks& tracks);

// The samples of a database's trajectories as tracks, in database order (identifiers are the
// positions).
Tracks to_tracks(const db& d);

// The echo record of a track ("LINESTRING (x y, ...)" and an empty line; nothing without samples)
// and its data line "id n t x y ...", as the trajectory writers make them.
void append_wkt(std::string& out, const Track& t);
void append_data_line(std::string& out, int id, const Track& t);

// A second database holding copies of the samples of a freshly loaded one, with its extent: what a
// second load of the same file gives, without reading and echoing the file again.
std::unique_ptr<db> copy_loaded(const db& loaded);

// WKT files of an uncertain trajectory: prefix + "_Tau_" + k + ".wkt" with the squares of the cells
// of sample k, prefix + "_Dir_" + k + ".wkt" with its direction line once per cell.
void print_UnTra_jump_Split(const std::string& prefix, Grid* grid, UnTra* u, FileSink& sink);
// An uncertain trajectory as a plain value: its cells' indices and intuitionistic values per sample.
UncertainTrajectory to_public(const UnTra& u);

// Centroid trajectory of a list of uncertain trajectories.
std::unique_ptr<UnTra> CenTra(std::vector<UnTra*> list, db* data, Grid* grid, int tau, float delta_sigma,
                              int density_threshold, double diff_tol, int dfunc);
// The centroid trajectories of several lists at once, in list order: the same as one CenTra call per
// list, made one after the other.
std::vector<std::unique_ptr<UnTra>> CenTra_lists(const std::vector<std::vector<UnTra*>>& lists, db* data,
                                                 Grid* grid, int tau, float delta_sigma, int density_threshold,
                                                 double diff_tol, int dfunc);
void init_local_CenTra(std::vector<UnTra*> list, db* data, Grid* grid, int k, region* dense, double diff_tol,
                       int dfunc);
// A centroid trajectory folded along time.
std::unique_ptr<UnTra> TX_CenTra(UnTra* c, Grid* grid, int tau, int density_threshold, float tx_delta_sigma);

void TrajectoryVoting(db* data, Grid* grid, UnTra* t, double sigma);
void GlobalVoting(db* data, Grid* grid, double sigma);
struct trajectory_voting_bigger_than {
    bool operator()(const UnTra* a, const UnTra* b) const { return a->voting > b->voting; }
};

std::unique_ptr<UnTra> SymbolicUnTra(UnTra* u, Grid* grid, int tau, double delta, double diff_tol);
void Sampling(db* source, db* sample, Grid* grid, double sigma, int K);

}  // namespace untra

#endif
