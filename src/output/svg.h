// A picture of a run (-svg FILE): the map of the trajectories over the grid's densities, as SVG
// text made here. The cells that trajectories cover are shaded by their count; a clustering's
// trajectories are coloured by cluster, its centroid trajectories drawn as the outline of their cells
// and a line through their slices; CenTra, TX_CenTra and the sampled trajectories stand out over the
// others in the other algorithms. A legend gives the colours with the cluster sizes and the shades'
// counts, a scale bar the data's units. The same run gives the same bytes.
#ifndef UNTRA_OUTPUT_SVG_H
#define UNTRA_OUTPUT_SVG_H

#include <string>

#include "files/sink.h"
#include "untra/result.hpp"
#include "untra/track.hpp"
#include "utilities.h"

namespace untra {

// What the picture says besides the run.
struct SvgStyle {
    std::string title;        // the first line of the heading (e.g. the input's name)
    std::string unit;         // the coordinates' unit ("metre"); empty: unknown
    double unit_metres = 0;   // its length in metres, when known
};

// Where the picture puts things: data coordinates to pixels, and the legend's swatches.
struct SvgLayout {
    double width = 0, height = 0;          // of the whole picture, in pixels
    double map_left = 0, map_top = 0;      // the map's frame
    double map_width = 0, map_height = 0;
    double min_x = 0, max_y = 0;           // the data coordinates at the frame's upper left corner
    double scale = 1;                      // pixels per data unit
    double legend_left = 0, legend_top = 0;  // the first swatch's upper left corner
    double swatch = 14, legend_row = 20;     // a swatch's side and the distance between rows

    double px(double x) const { return map_left + (x - min_x) * scale; }
    double py(double y) const { return map_top + (max_y - y) * scale; }
    // The centre of the legend's swatch in row `row` (0: the first cluster).
    double swatch_x() const { return legend_left + swatch / 2; }
    double swatch_y(int row) const { return legend_top + row * legend_row + swatch / 2; }
};

// The colour of cluster j as "#rrggbb": 20 colours, told apart on the light map; beyond 20 they repeat.
const char* cluster_colour(int j);
constexpr int kClusterColours = 20;

SvgLayout svg_layout(const Result& r);

// The picture's text.
std::string svg_text(const Tracks& tracks, const Result& r, const SvgStyle& style);

// Writes the picture to `file`; a failure is reported to `sink`.
void write_svg(FileSink& sink, const std::string& file, const Tracks& tracks, const Result& r, const SvgStyle& style);

}  // namespace untra

#endif
