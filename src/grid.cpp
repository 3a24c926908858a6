#include "grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "utilities.h"
#include "writers.h"

namespace untra {

GridLayout GridLayout::plan(double min_x, double min_y, double max_x, double max_y, double side) {
    GridLayout g;
    if (!(min_x <= max_x) || !(min_y <= max_y)) {
        g.status = EmptyExtent;
        return g;
    }
    double s;
    if (side > 0) {
        s = side;
    } else {
        double d = side == 0 ? 100.0 : std::fabs(side);
        g.divisor = d;
        double qx = (max_x - min_x) / d;
        double qy = (max_y - min_y) / d;
        s = std::trunc(qx > qy ? qx : qy);
    }
    g.side = s;
    if (!(s > 0) || !std::isfinite(s)) {
        g.status = ZeroSide;
        return g;
    }
    g.first_x = std::floor((min_x - 2 * s) / s);
    g.first_y = std::floor((min_y - 2 * s) / s);
    g.last_x = g.first_x + std::floor((max_x - min_x) / s) + 4;
    g.last_y = g.first_y + std::floor((max_y - min_y) / s) + 4;
    g.cell_count = (g.last_x - g.first_x + 1) * (g.last_y - g.first_y + 1);
    if (g.cell_count > static_cast<double>(kMaxGridCells)) {
        g.status = TooLarge;
        return g;
    }
    // Indices stay well inside 32 bits so that index arithmetic of the region distances cannot wrap.
    const double lim = 1073741823.0;
    if (g.first_x < -lim || g.first_y < -lim || g.last_x > lim || g.last_y > lim) {
        g.status = IndexRange;
        return g;
    }
    return g;
}

std::string GridLayout::message() const {
    char buf[512];
    switch (status) {
        case Ok:
            return std::string();
        case EmptyExtent:
            return "The data set holds no sample, so no grid can be laid over it\n";
        case ZeroSide:
            std::snprintf(buf, sizeof buf,
                          "The cell side derived from the extent is 0 (the longer extent divided by %g is "
                          "below 1): give a positive -side\n",
                          divisor);
            return buf;
        case TooLarge:
            std::snprintf(buf, sizeof buf,
                          "A grid of side %g would need %.0f cells, more than the limit of %lld: choose a "
                          "larger -side\n",
                          side, cell_count, kMaxGridCells);
            return buf;
        case IndexRange:
            std::snprintf(buf, sizeof buf,
                          "A grid of side %g would need cell indices beyond 32 bits: choose a larger -side\n",
                          side);
            return buf;
    }
    return std::string();
}

Grid::Grid(double min_x_, double min_y_, double max_x_, double max_y_, double side_)
    : min_x(min_x_), min_y(min_y_), max_x(max_x_), max_y(max_y_) {
    GridLayout lay = GridLayout::plan(min_x, min_y, max_x, max_y, side_);
    side = lay.side;
    if (lay.status != GridLayout::Ok) {
        // Not a layable grid (the driver reports such extents before it builds one): keep a single
        // cell so that lookups stay defined.
        if (!(side > 0) || !std::isfinite(side)) side = 1.0;
        first_x_index = first_y_index = max_x_index = max_y_index = 0;
        num_x = num_y = 0;
        rows = 1;
        cells.emplace_back(0, 0);
        return;
    }
    first_x_index = static_cast<int>(lay.first_x);
    first_y_index = static_cast<int>(lay.first_y);
    max_x_index = static_cast<int>(lay.last_x);
    max_y_index = static_cast<int>(lay.last_y);
    num_x = max_x_index - first_x_index;
    num_y = max_y_index - first_y_index;
    rows = num_y + 1;
    cells.reserve(static_cast<size_t>(num_x + 1) * rows);
    for (int i = first_x_index; i <= max_x_index; ++i)
        for (int j = first_y_index; j <= max_y_index; ++j) cells.emplace_back(i, j);
}

bool Grid::same_layout(double min_x_, double min_y_, double max_x_, double max_y_, double side_) const {
    GridLayout lay = GridLayout::plan(min_x_, min_y_, max_x_, max_y_, side_);
    return lay.status == GridLayout::Ok && min_x_ == min_x && min_y_ == min_y && max_x_ == max_x &&
           max_y_ == max_y && lay.side == side;
}

int Grid::column_of(double x) const {
    if (x < min_x) x = min_x + side;
    if (x > max_x) x = max_x - side;
    double c = std::floor(x / side);
    if (!(c >= first_x_index)) return first_x_index;
    if (c > max_x_index) return max_x_index;
    return static_cast<int>(c);
}

int Grid::row_of(double y) const {
    if (y < min_y) y = min_y + side;
    if (y > max_y) y = max_y - side;
    double r = std::floor(y / side);
    if (!(r >= first_y_index)) return first_y_index;
    if (r > max_y_index) return max_y_index;
    return static_cast<int>(r);
}

Cell* Grid::getCurCell(double x, double y) { return at(column_of(x), row_of(y)); }

Cell* Grid::getCell(int i, int j) {
    if (i > max_x_index) i = max_x_index;
    if (j > max_y_index) j = max_y_index;
    if (i < first_x_index || j < first_y_index) return nullptr;
    return at(i, j);
}

void Grid::compute_density(std::vector<Cell*> list) {
    for (Cell* c : list) {
        Cell* mine = getCell(c->x_index, c->y_index);
        if (mine && mine->x_index == c->x_index && mine->y_index == c->y_index) mine->count += 1;
    }
}

void Grid::compute_density(Grid* other) {
    for (const Cell& c : other->cells) {
        if (c.count != 1) continue;
        Cell* mine = getCell(c.x_index, c.y_index);
        if (mine && mine->x_index == c.x_index && mine->y_index == c.y_index) mine->count += 1;
    }
}

void Grid::reset() {
    for (Cell& c : cells) c.count = 0;
}

void Grid::reset_values() {
    for (Cell& c : cells) {
        c.count = 0;
        c.region_id = -1;
        c.check_flag = 0;
    }
}

void append_cell_polygon(std::string& out, const Cell& c, double s) {
    const double x0 = c.x_index * s;
    const double y0 = c.y_index * s;
    const double x1 = x0 + s;
    const double y1 = y0 + s;
    std::string a, b, cc, d;
    append_fixed6(a, x0);
    append_fixed6(b, y0);
    append_fixed6(cc, x1);
    append_fixed6(d, y1);
    out += "POLYGON ((";
    out += a; out += ' '; out += b; out += ", ";
    out += a; out += ' '; out += d; out += ", ";
    out += cc; out += ' '; out += d; out += ", ";
    out += cc; out += ' '; out += b; out += ", ";
    out += a; out += ' '; out += b; out += "))\n\n";
}

Preparation Grid::layout() const {
    Preparation p;
    p.min_x = min_x, p.min_y = min_y, p.max_x = max_x, p.max_y = max_y;
    p.side = side;
    p.first_col = first_x_index, p.first_row = first_y_index, p.last_col = max_x_index, p.last_row = max_y_index;
    p.num_x = num_x, p.num_y = num_y;
    p.max_cell_distance = max_cell_distance;
    return p;
}

std::vector<int32_t> Grid::counts() const {
    std::vector<int32_t> out(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) out[i] = cells[i].count;
    return out;
}

void Grid::print(const char* name, FileSink& sink) {
    write_grid_files(sink, name ? name : "", layout(), counts());
}

}  // namespace untra
