// Cell rectangles of trajectories: the bound rules, the walks across grid lines, and the two ways of
// filling a database's rectangles (with and without interpolation).
#include <algorithm>
#include <cmath>
#include <iostream>

#include "db.h"
#include "db/trajectory.h"
#include "grid.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

void point::interpolation(const point* next) {
    double dx = next->x - x;
    double dy = next->y - y;
    if (dx == 0) {
        slope = 0;
        line_kind = 1;
    }
    if (dy == 0) {
        slope = 0;
        line_kind = 2;
    }
    if (dx != 0 && dy != 0) {
        slope = dy / dx;
        intercept = y - slope * x;
    }
}

std::unique_ptr<bound> point::set_bound_first(double e, Grid* g) const {
    return std::make_unique<bound>(g->column_of(x - e), g->row_of(y - e), g->column_of(x + e), g->row_of(y + e));
}

std::unique_ptr<bound> point::set_bound(double e, Grid* g) const {
    auto b = set_bound_first(e, g);
    if (static_cast<int>(t) == 2) b->y_hi = g->row_of(y + e - g->side);
    return b;
}

std::unique_ptr<bound> point::directional_bound(double e, Grid* g) const {
    const double s = g->side;
    auto b = std::make_unique<bound>();
    switch (static_cast<int>(t)) {
        case 0:
        case 6:
            b->x_lo = g->column_of(x);
            b->y_lo = g->row_of(y - e);
            b->x_hi = g->column_of(x + e);
            b->y_hi = g->row_of(y + e);
            break;
        case 1:
        case 5:
            b->x_lo = g->column_of(x - e);
            b->y_lo = g->row_of(y);
            b->x_hi = g->column_of(x + e);
            b->y_hi = g->row_of(y + e);
            break;
        case 2:
            b->x_lo = e >= s / 2 ? g->column_of(x) : g->column_of(x - s);
            b->y_lo = g->row_of(y - e);
            b->x_hi = b->x_lo;
            b->y_hi = g->row_of(y + e);
            break;
        case 3:
            b->x_lo = g->column_of(x - e);
            b->y_lo = g->row_of(y - s);
            b->x_hi = g->column_of(x + e);
            b->y_hi = g->row_of(y - s);
            break;
        case 4:
            b->x_lo = g->column_of(x - s);
            b->y_lo = g->row_of(y - e);
            b->x_hi = g->column_of(x + e - s);
            b->y_hi = g->row_of(y + e);
            break;
        case 7:
            b->x_lo = g->column_of(x - e);
            b->y_lo = e != 0 ? g->row_of(y - e) : g->row_of(y - s);
            b->x_hi = g->column_of(x + e);
            b->y_hi = g->row_of(y - s);
            break;
        default:
            return set_bound_first(e, g);
    }
    return b;
}

namespace {

struct Crossing {
    double x;
    double y;
    int marker;
    int made;  // creation order
    int col;   // the cell the object is in just after the crossing, which its rectangle must hold
    int row;
};

// Column (row) of a coordinate clamped into the extent, without getCurCell's move one side inside:
// the cell that really holds a crossing on the extent's edge.
int clamped_index(double v, double lo, double hi, double s, int first, int last) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    double c = std::floor(v / s);
    if (!(c >= first)) return first;
    if (c > last) return last;
    return static_cast<int>(c);
}

// Widens a rectangle just enough to hold cell (i, j).
void widen_to(bound& b, int i, int j) {
    b.x_lo = std::min(b.x_lo, i);
    b.x_hi = std::max(b.x_hi, i);
    b.y_lo = std::min(b.y_lo, j);
    b.y_hi = std::max(b.y_hi, j);
}

// Ascending x; of two crossings with equal x the one made later comes first.
bool x_greater_than(const Crossing& a, const Crossing& b) {
    if (a.x != b.x) return a.x < b.x;
    return a.made > b.made;
}

// Descending x; crossings with equal x keep the order in which they were made.
bool x_less_than(const Crossing& a, const Crossing& b) {
    if (a.x != b.x) return a.x > b.x;
    return a.made < b.made;
}

// Appends the rectangle and time of every crossing, in the given order. Times are measured from p1
// along the segment at constant speed.
void emit(Trajectory& tr, const point* p1, const point* p2, const std::vector<Crossing>& qs, Grid* g,
          double epsilon, bool directional) {
    double dt = p2->t - p1->t;
    double D = std::sqrt((p1->y - p2->y) * (p1->y - p2->y) + (p1->x - p2->x) * (p1->x - p2->x));
    double v = D / dt;
    for (const Crossing& c : qs) {
        point q;
        q.set(c.x, c.y);
        q.t = c.marker;
        tr.times.push_back(p1->t + std::sqrt((q.x - p1->x) * (q.x - p1->x) + (q.y - p1->y) * (q.y - p1->y)) / v);
        tr.bounds.push_back(directional ? q.directional_bound(epsilon, g) : q.set_bound(epsilon, g));
        widen_to(*tr.bounds.back(), c.col, c.row);
    }
}

// The cell entered at a crossing of the vertical line with index i (x growing: column i, falling:
// column i - 1), in the row of the crossing's y. The crossing lies on the segment, so its row lies
// between the rows of the segment's ends [r_lo, r_hi]; keeping it there absorbs the rounding of a
// crossing computed at a segment's end on a grid corner.
Crossing x_crossing(const Grid* g, int i, bool x_grows, double X, double Y, int marker, int made, int r_lo,
                    int r_hi) {
    int row = clamped_index(Y, g->min_y, g->max_y, g->side, r_lo, r_hi);
    return {X, Y, marker, made, x_grows ? i : i - 1, row};
}

// Likewise for the horizontal line with index j, the column kept within [c_lo, c_hi].
Crossing y_crossing(const Grid* g, int j, bool y_grows, double X, double Y, int marker, int made, int c_lo,
                    int c_hi) {
    int col = clamped_index(X, g->min_x, g->max_x, g->side, c_lo, c_hi);
    return {X, Y, marker, made, col, y_grows ? j : j - 1};
}

enum class XRange { Up, Down };

// Crossings of an oblique segment: x-lines i over [ia, ib] stepping up or down, then y-lines j
// likewise, then sorted.
void walk_oblique(Trajectory& tr, point* p1, point* p2, Grid* g, double epsilon, int directional, XRange xr,
                  XRange yr, int x_marker, int y_marker, bool ascending) {
    const double s = g->side;
    const Cell* c1 = g->getCurCell(p1->x, p1->y);
    const Cell* c2 = g->getCurCell(p2->x, p2->y);
    int i1 = c1->x_index, j1 = c1->y_index, i2 = c2->x_index, j2 = c2->y_index;
    std::vector<Crossing> qs;
    int made = 0;
    auto x_line = [&](int i) {
        double X = i * s;
        qs.push_back(x_crossing(g, i, xr == XRange::Up, X, p1->slope * X + p1->intercept, x_marker, made++,
                                std::min(j1, j2), std::max(j1, j2)));
    };
    auto y_line = [&](int j) {
        double Y = j * s;
        qs.push_back(y_crossing(g, j, yr == XRange::Up, (Y - p1->intercept) / p1->slope, Y, y_marker, made++,
                                std::min(i1, i2), std::max(i1, i2)));
    };
    if (xr == XRange::Up)
        for (int i = i1 + 1; i <= i2; ++i) x_line(i);
    else
        for (int i = i1; i >= i2 + 1; --i) x_line(i);
    if (yr == XRange::Up)
        for (int j = j1 + 1; j <= j2; ++j) y_line(j);
    else
        for (int j = j1; j >= j2 + 1; --j) y_line(j);
    std::sort(qs.begin(), qs.end(), ascending ? x_greater_than : x_less_than);
    emit(tr, p1, p2, qs, g, epsilon, directional != 0);
}

}  // namespace

void Trajectory::find_cells_pos_inc(point* p1, point* p2, Grid* g, double epsilon, int directional) {
    walk_oblique(*this, p1, p2, g, epsilon, directional, XRange::Up, XRange::Up, 0, directional ? 1 : 0, true);
}

void Trajectory::find_cells_neg_inc(point* p1, point* p2, Grid* g, double epsilon, int directional) {
    walk_oblique(*this, p1, p2, g, epsilon, directional, XRange::Down, XRange::Up, directional ? 4 : 1,
                 directional ? 5 : 0, false);
}

void Trajectory::find_cells_pos_dec(point* p1, point* p2, Grid* g, double epsilon, int directional) {
    walk_oblique(*this, p1, p2, g, epsilon, directional, XRange::Down, XRange::Down, directional ? 2 : 0,
                 directional ? 3 : 2, false);
}

void Trajectory::find_cells_neg_dec(point* p1, point* p2, Grid* g, double epsilon, int directional) {
    walk_oblique(*this, p1, p2, g, epsilon, directional, XRange::Up, XRange::Down, directional ? 6 : 0,
                 directional ? 7 : 2, true);
}

void Trajectory::find_cells_horizontal(point* p1, point* p2, Grid* g, double epsilon) {
    const double s = g->side;
    bool leftwards = p2->x < p1->x;
    const point* L = leftwards ? p2 : p1;
    const point* R = leftwards ? p1 : p2;
    int iL = g->getCurCell(L->x, L->y)->x_index;
    int iR = g->getCurCell(R->x, R->y)->x_index;
    std::vector<Crossing> qs;
    int made = 0;
    for (int i = iL + 1; i <= iR; ++i) qs.push_back(x_crossing(g, i, !leftwards, i * s, p1->y, leftwards ? 1 : 0, made++, g->first_y_index,
                                g->max_y_index));
    if (leftwards) std::reverse(qs.begin(), qs.end());
    emit(*this, p1, p2, qs, g, epsilon, false);
}

void Trajectory::find_cells_vertical(point* p1, point* p2, Grid* g, double epsilon) {
    const double s = g->side;
    bool downwards = p2->y < p1->y;
    const point* B = downwards ? p2 : p1;
    const point* T = downwards ? p1 : p2;
    int jB = g->getCurCell(B->x, B->y)->y_index;
    int jT = g->getCurCell(T->x, T->y)->y_index;
    std::vector<Crossing> qs;
    int made = 0;
    for (int j = jB + 1; j <= jT; ++j) qs.push_back(y_crossing(g, j, !downwards, p1->x, j * s, 0, made++, g->first_x_index, g->max_x_index));
    if (downwards) std::reverse(qs.begin(), qs.end());
    emit(*this, p1, p2, qs, g, epsilon, false);
}

std::vector<Cell*> Trajectory::locations(Grid* g) {
    std::vector<Cell*> result;
    for (const auto& b : bounds) {
        for (int i = b->x_lo; i <= b->x_hi; ++i) {
            for (int j = b->y_lo; j <= b->y_hi; ++j) {
                Cell* c = g->getCell(i, j);
                if (c && c->count == 0) {
                    result.push_back(c);
                    c->count = 1;
                }
            }
        }
    }
    return result;
}

void interpolate_trajectory(Trajectory* tr, Grid* g, double epsilon, int directional) {
    auto& pts = tr->points;
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
        point* p = pts[k].get();
        point* q = pts[k + 1].get();
        p->interpolation(q);
        if (k == 0) {
            tr->times.push_back(p->t);
            tr->bounds.push_back(p->set_bound_first(epsilon, g));
            // getCurCell's lookup one side inside the extent can move the rectangle off the
            // sample's own cell at the lowest row or first column: it always holds that cell.
            widen_to(*tr->bounds.back(), g->column_of(p->x), g->row_of(p->y));
        }
        if (g->column_of(p->x) == g->column_of(q->x) && g->row_of(p->y) == g->row_of(q->y)) continue;
        double a = p->slope;
        if (a > 0) {
            if (q->x > p->x)
                tr->find_cells_pos_inc(p, q, g, epsilon, directional);
            else
                tr->find_cells_pos_dec(p, q, g, epsilon, directional);
        } else if (a < 0) {
            if (q->x > p->x)
                tr->find_cells_neg_dec(p, q, g, epsilon, directional);
            else
                tr->find_cells_neg_inc(p, q, g, epsilon, directional);
        } else if (p->line_kind == 2) {
            tr->find_cells_horizontal(p, q, g, epsilon);
        } else if (p->line_kind == 1) {
            tr->find_cells_vertical(p, q, g, epsilon);
        }
    }
}

int db::interpolation(Grid* g, double epsilon, int, int directional) {
    // The run's report switches to fixed-point notation from here on when a trajectory has a
    // segment; its writer keeps that on a stream of its own.
    // Each trajectory fills its own lists and only reads the grid's layout.
    parallel_for(trajectories.size(),
                 [&](size_t n) { interpolate_trajectory(trajectories[n].get(), g, epsilon, directional); });
    return 0;
}

void bound_samples(Trajectory* tr, Grid* lay, double epsilon) {
    for (auto& p : tr->points) {
        point at(p->x, p->y);
        at.t = 0;  // a sample's time is no crossing marker
        tr->bounds.push_back(at.set_bound(epsilon, lay));
        tr->times.push_back(p->t);
    }
}

void db::set_density(Grid* g, double epsilon) {
    // The rectangles are computed against a grid over this database's own extent. When that grid has
    // the layout of `g` (as for the driver's databases, loaded from one file), `g` serves.
    std::unique_ptr<Grid> own;
    Grid* lay = g;
    if (!g->same_layout(min_x, min_y, max_x, max_y, side)) {
        own = std::make_unique<Grid>(min_x, min_y, max_x, max_y, side);
        lay = own.get();
    }
    for (auto& tr : trajectories) bound_samples(tr.get(), lay, epsilon);
}

}  // namespace untra
