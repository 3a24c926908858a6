// Sampled trajectories of the data set: their samples (`point`), the cell rectangles (`bound`) of
// their path across the grid, the walks that find those rectangles, and the echo and data-line
// texts of a track.
#ifndef UNTRA_DB_TRAJECTORY_H
#define UNTRA_DB_TRAJECTORY_H

#include <memory>
#include <string>
#include <vector>

#include "files/sink.h"
#include "grid.h"
#include "untra/track.hpp"
#include "utilities.h"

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

// The rectangles and times of one trajectory along its path across the grid lines, as
// db::interpolation gives every trajectory of a database.
void interpolate_trajectory(Trajectory* tr, Grid* g, double epsilon, int directional);
// A rectangle and time at each sample of one trajectory, as db::set_density gives them with the
// layout grid `lay`.
void bound_samples(Trajectory* tr, Grid* lay, double epsilon);

// The echo record of a track ("LINESTRING (x y, ...)" and an empty line; nothing without samples)
// and its data line "id n t x y ...", as the trajectory writers make them.
void append_wkt(std::string& out, const Track& t);
void append_data_line(std::string& out, int id, const Track& t);

}  // namespace untra

#endif
