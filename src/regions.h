// Regions: sets of grid cells with their index extent, and the distances between two regions that
// the trajectory distances are built from: the distance of the extents' nearest indices
// (min_distance, 0 when the extents overlap; -dfunc 1), the dissimilarity of the extents against
// their common bounding rectangle (mbr_distance, 0 for equal extents, at most 1; -dfunc 2) and the
// difference of their directions (dir_distance, used by the voting).
//
// Example, side 1: the regions {(0,0)} and {(3,4)} have min_distance sqrt(3^2 + 4^2) = 5 and
// mbr_distance 1 - (0 + 0) / (4 * 3) - (0 + 0) / (4 * 4) = 1; a region and itself have 0 for both.
// Bounding a region is O(its cells); every distance is O(1) once the extents are known (Extent).
#ifndef UNTRA_REGIONS_H
#define UNTRA_REGIONS_H

#include <cmath>
#include <vector>

#include "cell.h"

namespace untra {

// A set of grid cells with its index extent, density total and the working values of the centroid
// and voting algorithms. The region points to cells owned by a Grid, which must outlive it.
class region {
public:
    std::vector<Cell*> cells;
    int max_x = -2147483647;
    int max_y = -2147483647;
    int min_x = 2147483647;
    int min_y = 2147483647;
    int density = 0;
    int id = -1;
    int merged = 0;
    double distance = 0.0;
    double distance_sq = 0.0;
    int merge_count = 0;
    double voting = 0.0;

    region() = default;
    explicit region(const std::vector<Cell*>& list) : cells(list) {}
    region(const region&) = default;
    region& operator=(const region&) = default;

    // Recomputes the index extent from the cells.
    void bound();
    bool contains(const Cell* c) const;
    // More than `fraction` of this region's cells lie in `other`.
    bool compare(const region* other, double fraction) const;
    void checkDensity();

    // Region distances. These two recompute both extents first.
    double min_distance(region* other, double side);
    double mbr_distance(region* other, double side);
    double dir_distance(const region* other, double side) const;

    // The same two distances on the extents as they stand: the caller has called bound() since the
    // cells last changed. They read nothing but the extents, so they may run on many threads.
    double min_distance_extent(const region& other, double side) const;
    double mbr_distance_extent(const region& other, double side) const;
};

// The index extent of a region with its width and height in the data's units, for distance loops
// that compare one region with many.
struct Extent {
    int min_x, max_x, min_y, max_y;
    double w, h;  // (max - min) * side

    Extent() = default;
    Extent(const region& r, double side)
        : min_x(r.min_x),
          max_x(r.max_x),
          min_y(r.min_y),
          max_y(r.max_y),
          w((double(r.max_x) - r.min_x) * side),
          h((double(r.max_y) - r.min_y) * side) {}
};

// Index differences are taken in double precision: they are exact there, and the extreme extent of
// an empty region cannot overflow.
inline double min_distance_of(const Extent& a, const Extent& b, double side) {
    double dx, dy;
    if (a.min_x > b.max_x)
        dx = (double(a.min_x) - b.max_x) * side;
    else if (a.max_x < b.min_x)
        dx = (double(b.min_x) - a.max_x) * side;
    else
        dx = 0;
    if (a.min_y > b.max_y)
        dy = (double(a.min_y) - b.max_y) * side;
    else if (a.max_y < b.min_y)
        dy = (double(b.min_y) - a.max_y) * side;
    else
        dy = 0;
    return std::sqrt(dx * dx + dy * dy);
}

inline double mbr_distance_of(const Extent& a, const Extent& b, double side) {
    const int hi_x = a.max_x > b.max_x ? a.max_x : b.max_x;
    const int lo_x = a.min_x < b.min_x ? a.min_x : b.min_x;
    const int hi_y = a.max_y > b.max_y ? a.max_y : b.max_y;
    const int lo_y = a.min_y < b.min_y ? a.min_y : b.min_y;
    const double W = (double(hi_x) - lo_x) * side;
    const double H = (double(hi_y) - lo_y) * side;
    if (W == 0 && H == 0) return 0;
    if (W == 0) return 1 - ((a.h + b.h) / (4 * H) + 0.5);
    if (H == 0) return 1 - ((a.w + b.w) / (4 * W) + 0.5);
    return 1 - ((a.w + b.w) / (4 * W) + (a.h + b.h) / (4 * H));
}

// The gap between two extents plus 1/20 of the distance of their centres (the middles of the
// extents): two regions that overlap are still told apart by how far their middles lie, so that a
// wide region (a noisy trip, a widened position) is not at distance 0 from everything it touches.
// Example, side 1: extents x 0..4 and 2..6 on one row overlap (gap 0), their middles are 2 apart:
// 0 + 0.05 * 2 = 0.1.
inline double centred_gap_of(const Extent& a, const Extent& b, double side) {
    const double dx = ((double(a.min_x) + a.max_x) - (double(b.min_x) + b.max_x)) / 2 * side;
    const double dy = ((double(a.min_y) + a.max_y) - (double(b.min_y) + b.max_y)) / 2 * side;
    return min_distance_of(a, b, side) + 0.05 * std::sqrt(dx * dx + dy * dy);
}

inline double DotProduct(double a, double b, double c, double d) { return a * c + b * d; }

// The direction of a region (from the centre of its first cell to the centre of its last cell) with
// its squared length, length and unit vector, for loops that compare one region with many.
struct Direction {
    double a = 0;       // squared length
    double n = 0;       // length, when a > 0
    double ux = 0, uy = 0;  // the direction scaled by 1 / n

    Direction() = default;
    Direction(const region& r, double side);
};

// The dissimilarity of two directions: the angle between them, over pi, times the ratio of the
// shorter to the longer length; 1.0 when either region has no direction.
inline double dir_distance_of(const Direction& v, const Direction& u) {
    if (!(v.a > 0)) return 1.0;
    if (!(u.a > 0)) return 1.0;
    const double lo = v.n < u.n ? v.n : u.n;
    const double hi = v.n < u.n ? u.n : v.n;
    const double c = DotProduct(v.ux, v.uy, u.ux, u.uy);
    if (c < -1 || c > 1) return 1.0;
    return std::fabs(std::acos(c)) * lo / (3.14159265 * hi);
}

// Ascending accumulated distance.
bool region_distance_less_than(const region* a, const region* b);

}  // namespace untra

#endif
