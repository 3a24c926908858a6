// The budgets of a run: the memory its preparation may take (-max_memory) and the size of the files
// it writes (-max_output), with the estimates they are checked against.
#ifndef UNTRA_RUN_BUDGET_H
#define UNTRA_RUN_BUDGET_H

#include <cstddef>
#include <optional>
#include <string>

#include "untra/options.hpp"
#include "untra/result.hpp"
#include "untra/track.hpp"

namespace untra {

class db;
class Grid;
class Trajectory;
struct GridLayout;

// Options::max_memory, or half the machine's physical memory.
double memory_budget(const Options& o);
// Options::max_output, or kDefaultMaxOutput.
double output_budget(const Options& o);
constexpr double kDefaultMaxOutput = 4e9;

// A number of bytes as people read it: "940 bytes", "12.4 GB".
std::string bytes_text(double bytes);

// What the preparation of a run keeps in memory at its peak: the grids of one layout, the cell
// rectangles of the trajectories, and the uncertain trajectories (a region per time slice, a cell
// pointer per cell of a slice). Every figure is in bytes, in double precision so that no count
// can overflow.
struct MemoryNeed {
    double grids = 0, rectangles = 0, slices = 0, cells = 0;
    double cell_count = 0;       // cells of the uncertain trajectories, all databases together
    bool cells_known = false;    // cell_count is known once the rectangles are made
    size_t trajectories = 0;     // per database
    int tau = 0;
    double total() const { return grids + rectangles + slices + cells; }
};

// The need known before any grid is laid: `grids` grids of the layout, the rectangles that the
// bounds of `d` will make (one per sample without interpolation; else one for the first sample
// and one per grid line crossed), and the slices of `databases` databases of d's trajectories.
MemoryNeed need_before_bounds(const db& d, const GridLayout& layout, int tau, bool interpolate, int grids,
                              int databases);
// The same for the samples of `tracks`.
MemoryNeed need_before_bounds(const Tracks& tracks, const GridLayout& layout, int tau, bool interpolate, int grids,
                              int databases);
// The rectangles a database holds, and `count` rectangles.
double rectangle_bytes(const db& d);
double rectangle_bytes(double count);
// The cells of the uncertain trajectories that db::load_untras will make from d's rectangles: per
// trajectory and slice, the cells of the rectangles in the slice, at most their bounding box.
double slice_cell_count(const db& d, const Grid& g, int tau);
// The cells of the uncertain trajectory that one trajectory's rectangles make, for time slices of
// [min_t, max_t].
double trajectory_slice_cells(const Trajectory& t, const Grid& g, int tau, double min_t, double max_t);
constexpr double kCellPointerBytes = sizeof(void*);

// Throws Error (Status::OutOfMemory) with one line giving the estimate and the budget when the need
// exceeds the budget.
void check_memory(const MemoryNeed& need, double budget);

// The size of the two grid files (every cell's polygon, each number at most as long as the longest
// of the grid's corner coordinates).
double grid_files_bytes(const Preparation& p);
// The line that refuses the grid files STEM_empty_cell.wkt and STEM_full_cell.wkt when they would
// exceed the budget; nothing when they fit.
std::optional<std::string> grid_files_refusal(const Preparation& p, double budget, const std::string& stem);

// The output budget of one run: every file it writes is estimated before it is written and counted
// here, in the order the run writes them; a group of files (the grid files, the centroids' WKT
// files, a picture) that would take more than what is left is not written, and the line that says
// so goes to the error stream. The run then goes on and ends as failed.
class OutputBudget {
public:
    explicit OutputBudget(double budget) : budget_(budget) {}

    // Counts `bytes` for `files` ("The grid files A and B", "The file A"; `plural` picks "they
    // are" or "it is"). Returns nothing when they fit, else the line that refuses them, which gives
    // the estimate, the budget and, when files before took part of it, what was left.
    std::optional<std::string> claim(const std::string& files, bool plural, double bytes);

    double budget() const { return budget_; }
    double used() const { return used_; }
    // Groups refused so far.
    int refusals() const { return refusals_; }

private:
    double budget_;
    double used_ = 0;
    int refusals_ = 0;
};

// The line of a refusal: `files` would take about `bytes`, more than the budget (or, with `used`
// above 0, than what is left of it).
std::string output_refusal(const std::string& files, bool plural, double bytes, double budget, double used);

}  // namespace untra

#endif
