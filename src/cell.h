// A grid cell: its column and row indices and the working values the algorithms keep on it (the
// density count, a visited mark, the region it was put in). Cells live in a Grid, which owns them;
// regions and uncertain trajectories point to them.
#ifndef UNTRA_CELL_H
#define UNTRA_CELL_H

namespace untra {

// One square of a grid. In the main grid `count` is the cell's density (the number of trajectories
// whose rectangles cover it); in scratch grids it serves as a visited mark.
class Cell {
public:
    int x_index = 0;
    int y_index = 0;
    double side = 0.0;
    int count = 0;
    int check_flag = 0;
    int region_id = -1;

    Cell() = default;
    Cell(int i, int j) : x_index(i), y_index(j) {}

    int getX_Index() const { return x_index; }
    int getY_Index() const { return y_index; }
};

}  // namespace untra

#endif
