/*
 * Fits a square grid over a data extent, builds its cells, counts hits in them and writes them as
 * WKT polygons. GridLayout::plan does the layout arithmetic in doubles and stops at the first
 * failed check; the Grid constructor casts the planned bounds to int, or falls back to one cell.
 * Cells sit in one vector, column after column, and lookups and write_grid_files depend on that
 * order. Square (i, j) starts at (i * side, j * side), so indices are anchored at the coordinate
 * origin, not at the extent's minimum.
 */
#include "grid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "files/sink.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

GridLayout GridLayout::plan(double min_x, double min_y, double max_x, double max_y, double side) {
    GridLayout g;
    g.min_x = min_x, g.min_y = min_y, g.max_x = max_x, g.max_y = max_y;
    // The negated comparisons also send NaN bounds here. A single point (min equal to max) passes,
    // with width 0.
    if (!(min_x <= max_x) || !(min_y <= max_y)) {
        g.status = EmptyExtent;
        return g;
    }
    const double wx = max_x - min_x;
    const double wy = max_y - min_y;
    // Two finite bounds can still differ by more than the largest double, so the widths are tested
    // and not just the bounds.
    if (!std::isfinite(wx) || !std::isfinite(wy)) {
        g.status = ExtentOverflow;
        return g;
    }
    // A side s needs M + 2s finite (the margin) and M / s within the index range: with coordinates
    // this close to the largest double no side does both.
    const double M = std::max(std::max(std::fabs(min_x), std::fabs(max_x)), std::max(std::fabs(min_y), std::fabs(max_y)));
    if ((DBL_MAX - M) / 2 < M / (kMaxCellIndex - 3)) {
        g.status = CoordinatesTooLarge;
        return g;
    }
    if (std::isnan(side) || std::isinf(side)) {
        // Stored before returning because message() prints the side as it was given.
        g.side = side;
        g.status = SideNotFinite;
        return g;
    }
    double s;
    if (side > 0) {
        s = side;
    } else {
        // A side of 0 cuts the longer extent into 100 parts, a negative one into |side| parts, and
        // the quotient is cut to a whole number. An extent of 1000 x 400 with side 0 gives max(10,
        // 4) = 10; a longest extent of 250 with side -4 gives 62.5, hence 62; one of 80 with side
        // 0 gives 0.8, hence 0, and ends as ZeroSide.
        double d = side == 0 ? 100.0 : std::fabs(side);
        g.divisor = d;
        double qx = wx / d;
        double qy = wy / d;
        s = std::trunc(qx > qy ? qx : qy);
    }
    g.side = s;
    if (!(s > 0)) {
        g.status = ZeroSide;
        return g;
    }
    const double lo_x = min_x - 2 * s, lo_y = min_y - 2 * s;
    const double hi_x = max_x + 2 * s, hi_y = max_y + 2 * s;
    if (!std::isfinite(lo_x) || !std::isfinite(lo_y) || !std::isfinite(hi_x) || !std::isfinite(hi_y)) {
        g.status = MarginOverflow;
        return g;
    }
    // Two margin cells at each end and one for the partial cell make the 5. For the 1000 x 400
    // extent at side 10 this is 105 columns and 45 rows.
    const double columns = std::floor(wx / s) + 5;
    const double rows = std::floor(wy / s) + 5;
    g.cell_count = columns * rows;
    // The product is kept as a double so that a huge grid compares as too large instead of
    // wrapping an integer.
    if (!(g.cell_count <= static_cast<double>(kMaxGridCells))) {
        g.status = TooLarge;
        return g;
    }
    // With min_x = 0, max_x = 1000 and side 10, first_x is -2, last_x is -2 + 105 - 1 = 102 and
    // corner_x is 102. The corner can lie one past the last column: for x from 5 to 14 at side 10
    // the columns run from -2 to 2 while corner_x is 3.
    g.first_x = std::floor(lo_x / s);
    g.first_y = std::floor(lo_y / s);
    g.last_x = g.first_x + columns - 1;
    g.last_y = g.first_y + rows - 1;
    g.corner_x = std::floor(hi_x / s);
    g.corner_y = std::floor(hi_y / s);
    const double lim = kMaxCellIndex;
    // Checked while still doubles, since casting a double outside the range of int is undefined
    // behaviour.
    for (double v : {g.first_x, g.first_y, g.last_x, g.last_y, g.corner_x, g.corner_y}) {
        if (!(v >= -lim && v <= lim)) {
            g.status = IndexRange;
            return g;
        }
    }
    return g;
}

std::string GridLayout::message() const {
    char buf[1024];
    switch (status) {
        case Ok:
            return std::string();
        case EmptyExtent:
            return "The data set holds no sample, so no grid can be laid over it\n";
        case ZeroSide:
            // Only a derived side can be 0 here, so the divisor has been set by the time it is
            // printed.
            std::snprintf(buf, sizeof buf,
                          "The cell side derived from the extent is 0 (the longer extent divided by %g is "
                          "below 1): give a positive -side\n",
                          divisor);
            return buf;
        case TooLarge:
            // Counts below 1e18 are printed in full, larger finite ones in short form, and an
            // infinite one in words.
            if (std::isfinite(cell_count) && cell_count < 1e18)
                std::snprintf(buf, sizeof buf,
                              "A grid of side %g would need %.0f cells, more than the limit of %lld: choose a "
                              "larger -side\n",
                              side, cell_count, kMaxGridCells);
            else if (std::isfinite(cell_count))
                std::snprintf(buf, sizeof buf,
                              "A grid of side %g would need %.3g cells, more than the limit of %lld: choose a "
                              "larger -side\n",
                              side, cell_count, kMaxGridCells);
            else
                std::snprintf(buf, sizeof buf,
                              "A grid of side %g would need too many cells to count, more than the limit of %lld: "
                              "choose a larger -side\n",
                              side, kMaxGridCells);
            return buf;
        case IndexRange:
            std::snprintf(buf, sizeof buf,
                          "A grid of side %g would need cell indices beyond 32 bits: choose a larger -side\n",
                          side);
            return buf;
        case ExtentOverflow:
            std::snprintf(buf, sizeof buf,
                          "The extent of the data (x from %g to %g, y from %g to %g) is wider than the largest "
                          "number: no grid can be laid over it\n",
                          min_x, max_x, min_y, max_y);
            return buf;
        case SideNotFinite:
            std::snprintf(buf, sizeof buf, "The cell side %g is not a finite number: give a finite -side\n", side);
            return buf;
        case MarginOverflow:
            std::snprintf(buf, sizeof buf,
                          "A grid of side %g would reach beyond the largest number, two cells beyond the extent "
                          "of the data (x from %g to %g, y from %g to %g): choose a smaller -side\n",
                          side, min_x, max_x, min_y, max_y);
            return buf;
        case CoordinatesTooLarge:
            std::snprintf(buf, sizeof buf,
                          "The coordinates of the data (x from %g to %g, y from %g to %g) lie too close to the "
                          "largest number for a grid with its margin of two cells: rescale them\n",
                          min_x, max_x, min_y, max_y);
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
        // With all bounds at 0 and rows at 1, column_of and row_of clamp to 0 and at(0, 0) is the
        // single element.
        first_x_index = first_y_index = max_x_index = max_y_index = 0;
        num_x = num_y = 0;
        rows = 1;
        cells.emplace_back(0, 0);
        return;
    }
    // plan() has checked every index against kMaxCellIndex.
    first_x_index = static_cast<int>(lay.first_x);
    first_y_index = static_cast<int>(lay.first_y);
    max_x_index = static_cast<int>(lay.last_x);
    max_y_index = static_cast<int>(lay.last_y);
    // num_x and num_y are last minus first, one less than the number of columns and rows laid;
    // rows holds the full count.
    num_x = max_x_index - first_x_index;
    num_y = max_y_index - first_y_index;
    rows = num_y + 1;
    cells.reserve(static_cast<size_t>(num_x + 1) * rows);
    // Columns must be the outer loop, because at() computes positions from this order. With first
    // indices -2 and -2 and 45 rows, cell (0, 0) is at 2 * 45 + 2 = 92.
    for (int i = first_x_index; i <= max_x_index; ++i)
        for (int j = first_y_index; j <= max_y_index; ++j) cells.emplace_back(i, j);
}

// Replans the request so that derived sides are compared: over a 1000 x 400 extent, side 0 matches
// a grid of side 10. The comparison is exact, without tolerance.
bool Grid::same_layout(double min_x_, double min_y_, double max_x_, double max_y_, double side_) const {
    GridLayout lay = GridLayout::plan(min_x_, min_y_, max_x_, max_y_, side_);
    return lay.status == GridLayout::Ok && min_x_ == min_x && min_y_ == min_y && max_x_ == max_x &&
           max_y_ == max_y && lay.side == side;
}

int Grid::column_of(double x) const {
    // An outside coordinate moves one side inwards from the border it crossed. For 0 to 1000 at
    // side 10, x = -3 becomes 10 (column 1) and x = 1005 becomes 990 (column 99). The second test
    // sees the result of the first, so in an extent narrower than a side x may move twice;
    // clamp_index then keeps the index on the grid, and takes NaN to the first column.
    if (x < min_x) x = min_x + side;
    if (x > max_x) x = max_x - side;
    return clamp_index(std::floor(x / side), first_x_index, max_x_index);
}

int Grid::row_of(double y) const {
    if (y < min_y) y = min_y + side;
    if (y > max_y) y = max_y - side;
    return clamp_index(std::floor(y / side), first_y_index, max_y_index);
}

// Never null, since both indices are already clamped to the grid; at() itself checks nothing.
Cell* Grid::getCurCell(double x, double y) { return at(column_of(x), row_of(y)); }

// The two ends differ: indices past the last are pulled back to it, those below the first give
// null. A caller needing the exact cell must compare the indices of the result.
Cell* Grid::getCell(int i, int j) {
    if (i > max_x_index) i = max_x_index;
    if (j > max_y_index) j = max_y_index;
    if (i < first_x_index || j < first_y_index) return nullptr;
    return at(i, j);
}

void Grid::compute_density(std::vector<Cell*> list) {
    for (Cell* c : list) {
        Cell* mine = getCell(c->x_index, c->y_index);
        // Without the index comparison, a listed cell beyond the last column or row would be
        // counted in the border cell getCell returns. A cell listed twice counts twice.
        if (mine && mine->x_index == c->x_index && mine->y_index == c->y_index) mine->count += 1;
    }
}

// Cells are matched by index alone, so they cover the same square only when both grids have the
// same side.
void Grid::compute_density(Grid* other) {
    for (const Cell& c : other->cells) {
        if (c.count != 1) continue;
        Cell* mine = getCell(c.x_index, c.y_index);
        if (mine && mine->x_index == c.x_index && mine->y_index == c.y_index) mine->count += 1;
    }
}

// Leaves region_id and check_flag as they are; reset_values sets those back too.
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
    // The ring runs lower left, upper left, upper right, lower right and back to the first corner,
    // as WKT requires a closed ring. Cell (1, -2) at side 10 spans x 10 to 20 and y -20 to -10.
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
    // A null name becomes an empty stem, so the files are then named by their suffixes alone.
    write_grid_files(sink, name ? name : "", layout(), counts());
}

void write_grid_files(FileSink& sink, const std::string& stem, const Preparation& prep,
                      const std::vector<int32_t>& counts) {
    // The records of consecutive blocks of cells are made in parallel and written in cell order, a
    // few blocks at a time, so that a large grid never has its whole text in memory.
    const size_t rows = static_cast<size_t>(prep.last_row - prep.first_row + 1);
    const size_t block = 16384;
    const size_t blocks_at_once = static_cast<size_t>(thread_count());
    for (int full = 0; full < 2; ++full) {
        OutFile f(stem + (full ? "_full_cell.wkt" : "_empty_cell.wkt"), false, sink);
        // A file that cannot be opened is skipped, and the other one is still attempted.
        if (!f.ok()) continue;
        std::vector<std::string> texts(blocks_at_once);
        // With 4 threads a round covers 65536 cells, so 100000 cells take two rounds. In the
        // second, block 3 would start at 114688, past the end, and its loop does not run.
        for (size_t start = 0; start < counts.size(); start += block * blocks_at_once) {
            parallel_for(blocks_at_once, [&](size_t k) {
                std::string& out = texts[k];
                // Needed even for a block with no cells, or its text from the previous round would
                // be written again.
                out.clear();
                const size_t from = start + k * block;
                const size_t to = std::min(counts.size(), from + block);
                for (size_t i = from; i < to; ++i) {
                    const int32_t c = counts[i];
                    // A negative count would appear in neither file.
                    if (full ? c <= 0 : c != 0) continue;
                    // Inverts the position formula of Grid::at: with 45 rows and first indices -2,
                    // position 92 gives column 92 / 45 - 2 = 0 and row 92 % 45 - 2 = 0. The counts
                    // must therefore come from a grid of exactly this layout.
                    append_cell_polygon(out, Cell(prep.first_col + static_cast<int>(i / rows),
                                                   prep.first_row + static_cast<int>(i % rows)),
                                        prep.side);
                }
            });
            // Writing by block number keeps the output independent of which thread finished first.
            for (const std::string& t : texts) f.write(t);
        }
    }
}

}  // namespace untra
