// The memory and output budgets of a run and the estimates checked against them.
#include "run/budget.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "db.h"
#include "db/trajectory.h"
#include "grid.h"
#include "regions.h"
#include "untra/run.hpp"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

namespace {

// What one piece of the preparation takes on the heap, with the allocator's header of 16 bytes and
// the slack of vectors grown by doubling (half their size on average).
constexpr double kHeap = 16;
constexpr double kSlack = 1.5;
// A grid's cells lie side by side in one array, so a cell is charged its bare size, without a heap
// header or growth slack.
constexpr double kGridCellBytes = sizeof(Cell);
// A rectangle: its pointer and time in the trajectory's vectors, the rectangle on the heap.
constexpr double kRectangleBytes = kSlack * (sizeof(void*) + sizeof(double)) + sizeof(bound) + kHeap;
// A time slice of an uncertain trajectory: its region on the heap, the region's two pointers
// (owned and listed) and the slice's time, Mem, NonMem and Hes.
constexpr double kSliceBytes = sizeof(region) + kHeap + kSlack * (2 * sizeof(void*) + 4 * sizeof(double));

// Gives infinity when the system does not report its pages. Half of infinity is still infinity, so
// the default budget then refuses nothing.
double physical_memory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return std::numeric_limits<double>::infinity();
    // Multiplied as doubles, because the product in bytes may not fit a 32-bit long.
    return static_cast<double>(pages) * static_cast<double>(page);
}

// Index ranges include both ends, hence the + 1. Columns 3..5 on a grid ending at column 4 give 4
// - 3 + 1 = 2. A rectangle beside the grid gets a width or height of 0 or less; both are tested,
// since two negative sides would multiply to a positive count.
double cells_of(const bound& b, const Grid& g) {
    const double w = std::min(b.x_hi, g.max_x_index) - std::max(b.x_lo, g.first_x_index) + 1.0;
    const double h = std::min(b.y_hi, g.max_y_index) - std::max(b.y_lo, g.first_y_index) + 1.0;
    return w > 0 && h > 0 ? w * h : 0.0;
}

// The cells of a group of rectangles: their sum, at most the cells of their bounding box.
class CellGroup {
public:
    void add(const bound& b, const Grid& g) {
        const double c = cells_of(b, g);
        // A rectangle off the grid must leave the bounding box alone, or its clipped, inverted
        // range would stretch it.
        if (c == 0) return;
        sum_ += c;
        lo_x_ = std::min(lo_x_, std::max(b.x_lo, g.first_x_index));
        hi_x_ = std::max(hi_x_, std::min(b.x_hi, g.max_x_index));
        lo_y_ = std::min(lo_y_, std::max(b.y_lo, g.first_y_index));
        hi_y_ = std::max(hi_y_, std::min(b.y_hi, g.max_y_index));
    }
    // The sum counts overlaps twice and the box counts gaps, so the smaller is the closer bound.
    // Two 3 x 3 rectangles one column apart: sum 18, box 4 * 3 = 12, result 12. Single cells at
    // (0,0) and (9,9): sum 2, box 100, result 2. An empty group returns before its box, still at
    // the inverted start limits, is used.
    double cells() const {
        if (sum_ == 0) return 0;
        return std::min(sum_, (double(hi_x_) - lo_x_ + 1) * (double(hi_y_) - lo_y_ + 1));
    }

private:
    double sum_ = 0;
    int lo_x_ = std::numeric_limits<int>::max(), hi_x_ = std::numeric_limits<int>::min();
    int lo_y_ = std::numeric_limits<int>::max(), hi_y_ = std::numeric_limits<int>::min();
};

}  // namespace

double memory_budget(const Options& o) { return o.max_memory ? *o.max_memory : physical_memory() / 2; }

double output_budget(const Options& o) { return o.max_output ? *o.max_output : kDefaultMaxOutput; }

std::string bytes_text(double bytes) {
    char buf[64];
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    // Written as a negation so that a NaN also ends here and does not reach the unit table.
    if (!(bytes >= 1000)) {
        std::snprintf(buf, sizeof buf, "%.0f bytes", bytes);
        return buf;
    }
    double v = bytes;
    int u = -1;
    // 12400000000 is divided three times, to 12.4 with u = 2, and prints as "12.4 GB". The bound
    // on u keeps the index within the six units.
    while (v >= 1000 && u < 5) {
        v /= 1000;
        ++u;
    }
    // Still 1000 or more after the last unit, infinity included: print the plain byte count, in
    // exponent form.
    if (v >= 1000)
        std::snprintf(buf, sizeof buf, "%.3g bytes", bytes);
    else
        std::snprintf(buf, sizeof buf, "%.3g %s", v, units[u]);
    return buf;
}

namespace {

// These overloads let rectangles_of read a database's points and a track's samples with the same
// code.
double x_of(const std::unique_ptr<point>& p) { return p->x; }
double y_of(const std::unique_ptr<point>& p) { return p->y; }
double x_of(const Track::Sample& s) { return s.x; }
double y_of(const Track::Sample& s) { return s.y; }

// The rectangles the bounding makes of one trajectory's samples: one per sample without
// interpolation; else one for the first sample and one per grid line crossed.
template <class Samples>
double rectangles_of(const Samples& pts, const GridLayout& layout, bool interpolate) {
    if (!interpolate) return static_cast<double>(pts.size());
    // Interpolation works on pairs of samples, so a shorter trajectory counts for nothing.
    if (pts.size() < 2) return 0;
    const double s = layout.side;
    const int first_x = static_cast<int>(layout.first_x), last_x = static_cast<int>(layout.last_x);
    const int first_y = static_cast<int>(layout.first_y), last_y = static_cast<int>(layout.last_y);
    double rectangles = 1;
    for (size_t k = 0; k + 1 < pts.size(); ++k) {
        const double i1 = clamp_index(std::floor(x_of(pts[k]) / s), first_x, last_x);
        const double i2 = clamp_index(std::floor(x_of(pts[k + 1]) / s), first_x, last_x);
        const double j1 = clamp_index(std::floor(y_of(pts[k]) / s), first_y, last_y);
        const double j2 = clamp_index(std::floor(y_of(pts[k + 1]) / s), first_y, last_y);
        // Lines crossed count alike in both directions. With side 10, going from (5,5) to (25,15)
        // moves 2 columns and 1 row, which adds 3 to the first sample's 1.
        rectangles += std::fabs(i2 - i1) + std::fabs(j2 - j1);
    }
    return rectangles;
}

}  // namespace

// Leaves the cells at 0 and cells_known false, since they depend on rectangles not made yet; the
// total is therefore only a part of the final need.
MemoryNeed need_before_bounds(const db& d, const GridLayout& layout, int tau, bool interpolate, int grids,
                              int databases) {
    MemoryNeed need;
    need.tau = tau;
    need.trajectories = d.trajectories.size();
    need.grids = grids * layout.cell_count * kGridCellBytes;
    double rectangles = 0;
    for (const auto& t : d.trajectories) rectangles += rectangles_of(t->points, layout, interpolate);
    need.rectangles = databases * rectangles * kRectangleBytes;
    // The trajectory count is cast first, so the whole product is formed in double. Each
    // trajectory is charged for tau slices, with or without samples in them.
    need.slices = databases * static_cast<double>(d.trajectories.size()) * tau * kSliceBytes;
    return need;
}

MemoryNeed need_before_bounds(const Tracks& tracks, const GridLayout& layout, int tau, bool interpolate, int grids,
                              int databases) {
    MemoryNeed need;
    need.tau = tau;
    need.trajectories = tracks.size();
    need.grids = grids * layout.cell_count * kGridCellBytes;
    double rectangles = 0;
    for (const Track& t : tracks) rectangles += rectangles_of(t.samples, layout, interpolate);
    need.rectangles = databases * rectangles * kRectangleBytes;
    need.slices = databases * static_cast<double>(tracks.size()) * tau * kSliceBytes;
    return need;
}

double rectangle_bytes(double count) { return count * kRectangleBytes; }

double rectangle_bytes(const db& d) {
    double n = 0;
    for (const auto& t : d.trajectories) n += static_cast<double>(t->bounds.size());
    return n * kRectangleBytes;
}

// Gives each record a slice by its time, sorts the records by slice, and adds up one CellGroup per
// slice that has records.
double trajectory_slice_cells(const Trajectory& t, const Grid& g, int tau, double min_t, double max_t) {
    const double w = (max_t - min_t) / tau;
    // Slices narrower than the times' precision: every rectangle may fall into every slice.
    const bool every_slice = !(w > 0) || !std::isfinite(w) || min_t + w == min_t;
    const size_t records = std::min(t.bounds.size(), t.times.size());
    if (every_slice) {
        CellGroup all;
        for (size_t j = 0; j < records; ++j) all.add(*t.bounds[j], g);
        // One group over all records, charged once per slice; with tau 0 this gives 0.
        return all.cells() * tau;
    }
    std::vector<std::pair<int, size_t>> in;  // (slice, record)
    in.reserve(records);
    for (size_t j = 0; j < records; ++j) {
        const double q = std::floor((t.times[j] - min_t) / w);
        // The negated tests also drop a NaN, and they run before the cast to int, which needs a
        // value in range.
        if (!(q >= -2.0) || !(q <= tau + 2.0)) continue;  // in no slice, as load_untras finds
        // Quotients just outside are moved to the nearest slice. For times 0..10 and tau 5, w is
        // 2: time 3 gives slice 1, and time 10 gives 5, which becomes the last slice, 4.
        in.emplace_back(static_cast<int>(std::min(std::max(q, 0.0), tau - 1.0)), j);
    }
    // The loop below finds a slice's records as one adjacent run, which needs this order.
    std::sort(in.begin(), in.end());
    double cells = 0;
    for (size_t a = 0; a < in.size();) {
        CellGroup group;
        size_t b = a;
        for (; b < in.size() && in[b].first == in[a].first; ++b) group.add(*t.bounds[in[b].second], g);
        cells += group.cells();
        a = b;
    }
    return cells;
}

double slice_cell_count(const db& d, const Grid& g, int tau) {
    std::vector<double> per(d.trajectories.size(), 0.0);
    // Each task writes only its own entry, so no lock is needed; the sum is taken afterwards in
    // trajectory order.
    parallel_for(d.trajectories.size(), [&](size_t n) {
        per[n] = trajectory_slice_cells(*d.trajectories[n], g, tau, d.min_t, d.max_t);
    });
    double total = 0;
    for (double c : per) total += c;
    return total;
}

void check_memory(const MemoryNeed& need, double budget) {
    const double total = need.total();
    // A need equal to the budget passes.
    if (!(total > budget)) return;
    const double untras = need.slices + need.cells;
    const char* advice = "choose a larger -side";
    // The advice follows the largest part. On a tie the slices come before the cells, and both
    // before the grids and rectangles, which keep the -side advice.
    if (need.slices >= need.cells && need.slices >= need.grids && need.slices >= need.rectangles)
        advice = "choose a smaller tau";
    else if (need.cells >= need.grids && need.cells >= need.rectangles)
        advice = "choose a smaller -epsilon or a larger -side";
    char cells[64] = "";
    if (need.cells_known) std::snprintf(cells, sizeof cells, " (about %.3g cells)", need.cell_count);
    char buf[1024];
    std::snprintf(buf, sizeof buf,
                  "The run would need about %s of memory, more than the budget of %s (-max_memory): %s for the "
                  "uncertain trajectories of %zu trajectories in %d time slices%s, %s for the grids and %s for "
                  "the cell rectangles; %s, or raise -max_memory\n",
                  bytes_text(total).c_str(), bytes_text(budget).c_str(), bytes_text(untras).c_str(),
                  need.trajectories, need.tau, cells, bytes_text(need.grids).c_str(),
                  bytes_text(need.rectangles).c_str(), advice);
    throw Error(Status::OutOfMemory, buf);
}

double grid_files_bytes(const Preparation& p) {
    // First and last indices both belong to the grid, hence the + 1; the casts come first so that
    // the differences cannot overflow.
    const double cells = (double(p.last_col) - p.first_col + 1) * (double(p.last_row) - p.first_row + 1);
    size_t longest = 0;
    // The outer edges of the grid; the far edge of the last cell is at index + 1. With a longest
    // text of 9 characters, a cell takes 27 + 90 = 117 bytes.
    for (double v : {p.first_col * p.side, (p.last_col + 1.0) * p.side, p.first_row * p.side,
                     (p.last_row + 1.0) * p.side}) {
        std::string text;
        append_fixed6(text, v);
        longest = std::max(longest, text.size());
    }
    // "POLYGON ((a b, a d, c d, c b, a b))" and an empty line: ten numbers and 27 other characters.
    return cells * (27.0 + 10.0 * static_cast<double>(longest));
}

std::string output_refusal(const std::string& files, bool plural, double bytes, double budget, double used) {
    std::string line = files + " would take about " + bytes_text(bytes) + ", more than ";
    // Names the remainder only when it is the reason. With 3 GB of 4 GB used, 2 GB is refused
    // against "the 1 GB left of" the budget, but 5 GB against the budget itself.
    if (used > 0 && !(bytes > budget)) line += "the " + bytes_text(std::max(0.0, budget - used)) + " left of ";
    line += "the budget of " + bytes_text(budget) + " (-max_output)";
    line += plural ? ": they are not written\n" : ": it is not written\n";
    return line;
}

std::optional<std::string> grid_files_refusal(const Preparation& p, double budget, const std::string& stem) {
    const double size = grid_files_bytes(p);
    if (!(size > budget)) return std::nullopt;
    // Passes 0 as used: this check takes the budget as a whole and counts nothing against it.
    return output_refusal("The grid files " + stem + "_empty_cell.wkt and " + stem + "_full_cell.wkt", true, size,
                          budget, 0);
}

std::optional<std::string> OutputBudget::claim(const std::string& files, bool plural, double bytes) {
    // A refused group is not added to used_, so a smaller one may still fit later. With a budget
    // of 10, claims of 6, 5 and 4 are accepted, refused and accepted, ending at used_ = 10.
    if (!(bytes <= budget_ - used_)) {
        ++refusals_;
        return output_refusal(files, plural, bytes, budget_, used_);
    }
    used_ += bytes;
    return std::nullopt;
}

}  // namespace untra
