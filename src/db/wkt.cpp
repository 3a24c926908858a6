// WKT files of uncertain trajectories.
#include "db/wkt.h"

#include <algorithm>

#include "db/untra.h"
#include "files/sink.h"
#include "grid.h"
#include "regions.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

// Turns an uncertain trajectory into a pair of WKT texts per sample and predicts their size.
// to_public replaces the grid's cells by plain indices, so the writer and the size estimate need
// only the cell side. uncertain_trajectory_bytes knows the written format only as character
// counts, so a change to the text in write_uncertain_trajectory has to be matched there.
UncertainTrajectory to_public(const UnTra& u) {
    UncertainTrajectory out;
    out.id = u.id;
    out.slices.resize(u.regions.size());
    for (size_t k = 0; k < u.regions.size(); ++k) {
        SliceRegion& s = out.slices[k];
        const region* r = u.regions[k];
        s.cells.reserve(r->cells.size());
        for (const Cell* c : r->cells) s.cells.push_back({c->x_index, c->y_index});
        // The columns may be shorter than the regions: SymbolicUnTra, for one, fills regions and
        // times but no intuitionistic values. Such fields keep their defaults.
        if (k < u.times.size()) s.time = u.times[k];
        if (k < u.Mem.size()) s.mem = u.Mem[k];
        if (k < u.NonMem.size()) s.non_mem = u.NonMem[k];
        if (k < u.Hes.size()) s.hes = u.Hes[k];
    }
    return out;
}

void print_UnTra_jump_Split(const std::string& prefix, Grid* grid, UnTra* u, FileSink& sink) {
    write_uncertain_trajectory(sink, prefix, grid->side, to_public(*u));
}

double uncertain_trajectory_bytes(double s, const UncertainTrajectory& u) {
    double bytes = 0;
    for (const SliceRegion& slice : u.slices) {
        if (slice.cells.empty()) continue;
        int lo_col = slice.cells.front().col, hi_col = lo_col, lo_row = slice.cells.front().row, hi_row = lo_row;
        for (const CellIndex& c : slice.cells) {
            lo_col = std::min(lo_col, c.col), hi_col = std::max(hi_col, c.col);
            lo_row = std::min(lo_row, c.row), hi_row = std::max(hi_row, c.row);
        }
        size_t longest = 0;
        // All coordinates written for the slice, the centres included, lie between these corners.
        // Both ends are needed, as a negative low corner can be longer than the high one.
        for (double v : {lo_col * s, (hi_col + 1.0) * s, lo_row * s, (hi_row + 1.0) * s})
            longest = std::max(longest, fixed6_length(v));
        // a cell's polygon: ten numbers and 27 other characters; its line: four numbers and 19
        const double per_cell = 27.0 + 10.0 * longest + 19.0 + 4.0 * longest;
        bytes += per_cell * static_cast<double>(slice.cells.size());
    }
    return bytes;
}

void write_uncertain_trajectory(FileSink& sink, const std::string& prefix, double s, const UncertainTrajectory& u) {
    const size_t n = u.slices.size();
    // The texts of the samples are made in parallel; the files are written in sample order.
    std::vector<std::string> tau_text(n), dir_text(n);
    parallel_for(n, [&](size_t k) {
        const std::vector<CellIndex>& cells = u.slices[k].cells;
        // The texts of a sample without cells stay empty, but its two files are still opened
        // below, so file numbers keep matching sample numbers.
        if (cells.empty()) return;
        const CellIndex& f = cells.front();
        const CellIndex& l = cells.back();
        std::string line = "LINESTRING (";
        // Cell centre: with s = 2, column 3 spans 6 to 8 and gives 1 + 6 = 7.
        append_fixed6(line, s / 2 + f.col * s);
        line += ' ';
        append_fixed6(line, s / 2 + f.row * s);
        line += ", ";
        append_fixed6(line, s / 2 + l.col * s);
        line += ' ';
        append_fixed6(line, s / 2 + l.row * s);
        line += ")\n\n";
        for (const CellIndex& c : cells) {
            // Repeating the line gives the Dir file one entry for each polygon in the Tau file, in
            // the same order.
            dir_text[k] += line;
            append_cell_polygon(tau_text[k], Cell(c.col, c.row), s);
        }
    });
    for (size_t k = 0; k < n; ++k) {
        const std::string number = std::to_string(k + 1);
        OutFile tau_file(prefix + "_Tau_" + number + ".wkt", false, sink);
        OutFile dir_file(prefix + "_Dir_" + number + ".wkt", false, sink);
        dir_file.write(dir_text[k]);
        tau_file.write(tau_text[k]);
    }
}

}  // namespace untra
