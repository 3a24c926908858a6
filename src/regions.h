#ifndef UNTRA_REGIONS_H
#define UNTRA_REGIONS_H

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

double DotProduct(double a, double b, double c, double d);

// Ascending accumulated distance.
bool region_distance_less_than(const region* a, const region* b);

}  // namespace untra

#endif
