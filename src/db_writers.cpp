// WKT files of uncertain trajectories.
#include "db.h"
#include "utilities.h"

namespace untra {

void print_UnTra_jump_Split(const std::string& prefix, Grid* grid, UnTra* u) {
    const double s = grid->side;
    int k = 1;
    for (region* r : u->regions) {
        const std::string tau_name = prefix + "_Tau_" + std::to_string(k) + ".wkt";
        const std::string dir_name = prefix + "_Dir_" + std::to_string(k) + ".wkt";
        ++k;
        std::string dir_text, tau_text;
        if (!r->cells.empty()) {
            const Cell* f = r->cells.front();
            const Cell* l = r->cells.back();
            std::string line = "LINESTRING (";
            append_fixed6(line, s / 2 + f->x_index * s);
            line += ' ';
            append_fixed6(line, s / 2 + f->y_index * s);
            line += ", ";
            append_fixed6(line, s / 2 + l->x_index * s);
            line += ' ';
            append_fixed6(line, s / 2 + l->y_index * s);
            line += ")\n\n";
            for (const Cell* c : r->cells) {
                dir_text += line;
                tau_text += cell_polygon(*c, s);
            }
        }
        OutFile tau_file(tau_name, false);
        OutFile dir_file(dir_name, false);
        dir_file.write(dir_text);
        tau_file.write(tau_text);
    }
}

}  // namespace untra
