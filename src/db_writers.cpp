// WKT files of uncertain trajectories.
#include "db.h"
#include "utilities.h"

namespace untra {

// Writes two WKT files per sample, numbered from 1: the polygons of its cells, and a line from the
// first listed cell's centre to the last one's, repeated once for each cell. Each parallel step
// fills only its own slot k, so the texts need no lock. A region without cells still gets both
// files, with empty texts.
void print_UnTra_jump_Split(const std::string& prefix, Grid* grid, UnTra* u) {
    const double s = grid->side;
    const size_t n = u->regions.size();
    // The texts of the samples are made in parallel; the files are written in sample order.
    std::vector<std::string> tau_text(n), dir_text(n);
    parallel_for(n, [&](size_t k) {
        const region* r = u->regions[k];
        if (r->cells.empty()) return;
        const Cell* f = r->cells.front();
        const Cell* l = r->cells.back();
        std::string line = "LINESTRING (";
        // Half a side leads to the cell's centre: with side 10, index 3 gives 35.
        append_fixed6(line, s / 2 + f->x_index * s);
        line += ' ';
        append_fixed6(line, s / 2 + f->y_index * s);
        line += ", ";
        append_fixed6(line, s / 2 + l->x_index * s);
        line += ' ';
        append_fixed6(line, s / 2 + l->y_index * s);
        line += ")\n\n";
        for (const Cell* c : r->cells) {
            dir_text[k] += line;
            append_cell_polygon(tau_text[k], *c, s);
        }
    });
    for (size_t k = 0; k < n; ++k) {
        const std::string number = std::to_string(k + 1);
        OutFile tau_file(prefix + "_Tau_" + number + ".wkt", false);
        OutFile dir_file(prefix + "_Dir_" + number + ".wkt", false);
        dir_file.write(dir_text[k]);
        tau_file.write(tau_text[k]);
    }
}

}  // namespace untra
