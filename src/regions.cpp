#include "regions.h"

#include <cmath>

namespace untra {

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

bool region::contains(const Cell* c) const {
    for (const Cell* mine : cells)
        if (mine->x_index == c->x_index && mine->y_index == c->y_index) return true;
    return false;
}

bool region::compare(const region* other, double fraction) const {
    if (cells.empty()) return false;
    size_t k = 0;
    for (const Cell* c : cells)
        if (other->contains(c)) ++k;
    return static_cast<double>(k) > static_cast<double>(cells.size()) * fraction;
}

void region::checkDensity() {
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

double DotProduct(double a, double b, double c, double d) { return a * c + b * d; }

namespace {

// Vector from the centre of the first cell to the centre of the last cell.
void direction(const region& r, double side, double& vx, double& vy) {
    const Cell* f = r.cells.front();
    const Cell* l = r.cells.back();
    double fx = f->x_index * side + side / 2;
    double fy = f->y_index * side + side / 2;
    double lx = l->x_index * side + side / 2;
    double ly = l->y_index * side + side / 2;
    vx = lx - fx;
    vy = ly - fy;
}

}  // namespace

double region::dir_distance(const region* other, double side) const {
    if (cells.empty() || other->cells.empty()) return 1.0;
    double vx, vy, ux, uy;
    direction(*this, side, vx, vy);
    direction(*other, side, ux, uy);
    double a = DotProduct(vx, vy, vx, vy);
    if (!(a > 0)) return 1.0;
    double nv = std::sqrt(a);
    double b = DotProduct(ux, uy, ux, uy);
    if (!(b > 0)) return 1.0;
    double nu = std::sqrt(b);
    double iv = 1 / nv;
    double iu = 1 / nu;
    vx = vx * iv;
    vy = vy * iv;
    ux = ux * iu;
    uy = uy * iu;
    double lo = nv < nu ? nv : nu;
    double hi = nv < nu ? nu : nv;
    double c = DotProduct(vx, vy, ux, uy);
    if (c < -1 || c > 1) return 1.0;
    return std::fabs(std::acos(c)) * lo / (3.14159265 * hi);
}

bool region_distance_less_than(const region* a, const region* b) { return a->distance < b->distance; }

}  // namespace untra
