// The square grid laid over a data set's extent: the layout rule (GridLayout, which checks a layout
// before a single cell is allocated), the cells in column-major order, the cell of a coordinate, the
// density counts and the grid's two WKT files.
//
// A cell is 32 bytes and the lookup of a coordinate's cell is O(1): a grid of 1000 x 1000 cells takes
// 32 MB, the reason the run checks kMaxGridCells before it lays one.
#ifndef UNTRA_GRID_H
#define UNTRA_GRID_H

#include <cstdint>
#include <string>
#include <vector>

#include "cell.h"
#include "untra/result.hpp"

namespace untra {

class FileSink;

// Largest grid the system lays. A run keeps at most two grids of one layout alive at once (the main
// grid and a scratch grid of its database), 32 bytes a cell.
constexpr long long kMaxGridCells = 100000000LL;

// Cell indices stay inside +-kMaxCellIndex, well inside 32 bits, so that the index arithmetic of
// the region distances cannot wrap.
constexpr int kMaxCellIndex = 1073741823;

// A rounded-down index as an int, held inside [lo, hi]; NaN gives lo. Every conversion of a
// coordinate to a cell index goes through a range check like this one.
inline int clamp_index(double q, int lo, int hi) {
    if (!(q >= lo)) return lo;
    if (q > hi) return hi;
    return static_cast<int>(q);
}

// The layout a grid would have over an extent, computed without laying any cell. The driver checks
// it before it builds a grid, so that a grid that cannot be laid is reported instead of allocated.
struct GridLayout {
    double side = 0.0;      // derived side
    double divisor = 0.0;   // d of the side rule when the side was derived, else 0
    double first_x = 0.0, first_y = 0.0, last_x = 0.0, last_y = 0.0;  // index bounds, as doubles
    double corner_x = 0.0, corner_y = 0.0;  // the cell two sides beyond the extent's upper corner
    double cell_count = 0.0;
    // The extent, for the messages.
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;

    // Every number a grid derives from its extent and side is checked here: the extent's width, the
    // side, the margin of two cells around the extent, the cell count and the cell indices. A layout
    // with status Ok converts to 32-bit indices without overflow anywhere.
    enum Status {
        Ok,
        EmptyExtent,
        ZeroSide,
        TooLarge,
        IndexRange,
        ExtentOverflow,  // max - min of an axis is not a finite number
        SideNotFinite,   // the side given (or derived from such an extent) is infinite or NaN
        MarginOverflow,  // two sides beyond the extent lie beyond the largest double
        CoordinatesTooLarge  // no side keeps both the margin finite and the indices inside 32 bits
    };
    Status status = Ok;

    static GridLayout plan(double min_x, double min_y, double max_x, double max_y, double side);
    // One clear line saying why the grid cannot be laid (empty for Ok).
    std::string message() const;
};

// Appends the WKT polygon record of a cell of side s, with its empty line.
void append_cell_polygon(std::string& out, const Cell& c, double s);

class Grid {
public:
    // Every cell of the grid, column after column, and within a column row after row: the order of
    // an ordered map keyed by (x index, y index). Cell (i, j) lives at
    // (i - first_x_index) * rows + (j - first_y_index).
    std::vector<Cell> cells;
    double side = 0.0;
    int max_x_index = 0;
    int max_y_index = 0;
    int num_y = 0;
    int num_x = 0;
    double min_x = 0.0, min_y = 0.0, max_x = 0.0, max_y = 0.0;
    double max_cell_distance = 0.0;
    int first_x_index = 0;
    int first_y_index = 0;
    int rows = 0;  // number of rows laid

    Grid(double min_x, double min_y, double max_x, double max_y, double side);
    Grid(const Grid&) = delete;
    Grid& operator=(const Grid&) = delete;

    double getSide() const { return side; }

    // Column and row of a coordinate after the clamping of getCurCell.
    int column_of(double x) const;
    int row_of(double y) const;

    Cell* getCurCell(double x, double y);
    // The cell (min(i, max_x_index), min(j, max_y_index)); no cell below the first column or row.
    Cell* getCell(int i, int j);

    // Adds 1 to the count of this grid's cell with the indices of every listed cell.
    void compute_density(std::vector<Cell*> list);
    // Adds 1 to this grid's cell for every cell of `other` whose count is exactly 1.
    void compute_density(Grid* other);
    void reset();
    void reset_values();

    // Writes "<name>_empty_cell.wkt" and "<name>_full_cell.wkt" (write_grid_files).
    void print(const char* name, FileSink& sink);

    // The layout fields of a run's preparation figures, and every cell's count in cell order.
    Preparation layout() const;
    std::vector<int32_t> counts() const;

    bool same_layout(double min_x, double min_y, double max_x, double max_y, double side) const;

private:
    Cell* at(int i, int j) { return &cells[static_cast<size_t>(i - first_x_index) * rows + (j - first_y_index)]; }
};

// "STEM_empty_cell.wkt" and "STEM_full_cell.wkt": the squares of the cells no trajectory covers and
// of those at least one covers, in cell order, for a grid of layout `prep` and cell counts `counts`.
void write_grid_files(FileSink& sink, const std::string& stem, const Preparation& prep,
                      const std::vector<int32_t>& counts);

}  // namespace untra

#endif
