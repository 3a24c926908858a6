/*
 * Measures and compares sets of grid cells by their integer indexes. bound() reduces the cells to
 * an index extent, which the _extent distances read as it stands, while min_distance and
 * mbr_distance refresh it on both regions first and so modify both. Overlap and direction work
 * from the cells themselves, and direction depends on their order.
 */
#include "regions.h"

#include <cmath>

namespace untra {

// An empty region keeps min above max. Cells (2,5) and (4,3) give x 2 to 4 and y 3 to 5.
void region::bound() {
    max_x = -2147483647;
    max_y = -2147483647;
    min_x = 2147483647;
    min_y = 2147483647;
    for (const Cell* c : cells) {
        if (c->x_index > max_x) max_x = c->x_index;
        if (c->x_index < min_x) min_x = c->x_index;
        if (c->y_index < min_y) min_y = c->y_index;
        if (c->y_index > max_y) max_y = c->y_index;
    }
}

// Matches by index, not by pointer, with a linear scan.
bool region::contains(const Cell* c) const {
    for (const Cell* mine : cells)
        if (mine->x_index == c->x_index && mine->y_index == c->y_index) return true;
    return false;
}

// Strict and one-sided: at 0.5, two of four cells are not enough and three are.
bool region::compare(const region* other, double fraction) const {
    if (cells.empty()) return false;
    size_t k = 0;
    for (const Cell* c : cells)
        if (other->contains(c)) ++k;
    return static_cast<double>(k) > static_cast<double>(cells.size()) * fraction;
}

void region::checkDensity() {
    // Adds to the present total, so a second call counts the cells again.
    for (const Cell* c : cells) density += c->count;
}

double region::min_distance_extent(const region& b, double side) const {
    return min_distance_of(Extent(*this, side), Extent(b, side), side);
}

double region::mbr_distance_extent(const region& b, double side) const {
    return mbr_distance_of(Extent(*this, side), Extent(b, side), side);
}

double region::min_distance(region* other, double side) {
    bound();
    other->bound();
    return min_distance_extent(*other, side);
}

double region::mbr_distance(region* other, double side) {
    bound();
    other->bound();
    return mbr_distance_extent(*other, side);
}

Direction::Direction(const region& r, double side) {
    if (r.cells.empty()) return;
    const Cell* f = r.cells.front();
    const Cell* l = r.cells.back();
    const double fx = f->x_index * side + side / 2;
    const double fy = f->y_index * side + side / 2;
    const double lx = l->x_index * side + side / 2;
    const double ly = l->y_index * side + side / 2;
    const double vx = lx - fx;
    const double vy = ly - fy;
    a = DotProduct(vx, vy, vx, vy);
    // First and last cell coincide, so the length and unit vector stay 0 and dir_distance_of
    // returns 1.0.
    if (!(a > 0)) return;
    n = std::sqrt(a);
    // With side 10 and cells (0,0) to (3,4), the vector is (30,40), a is 2500, n is 50 and the
    // unit vector is (0.6,0.8).
    const double inv = 1 / n;
    ux = vx * inv;
    uy = vy * inv;
}

double region::dir_distance(const region* other, double side) const {
    if (cells.empty() || other->cells.empty()) return 1.0;
    return dir_distance_of(Direction(*this, side), Direction(*other, side));
}

bool region_distance_less_than(const region* a, const region* b) { return a->distance < b->distance; }

}  // namespace untra
