/*
 * Builds the picture of a run as one SVG text. svg_layout() turns the data's extent into a scale
 * and the places of map and legend; svg_text() then appends elements to an Svg in painting order,
 * from the grid's shades up to the scale bar and the legend. What comes later covers what came
 * before, so moving a block changes the picture. Cells are (column, row) pairs whose corners are
 * multiples of the cell side, and the layout's px() and py() make pixels of map coordinates. The
 * layout's row counts and gaps have to match what the legend draws.
 */
#include "output/svg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace untra {

namespace {

// The first ten are the familiar category colours (without their grey, which the grid's shades
// use); each of the next ten was picked, in turn, as the colour farthest (by CIEDE2000) from those
// before it, from the map's white and greys, among colours of lightness 25 to 75 and chroma 30 and
// more. No two are closer than 16 in CIEDE2000.
const char* const kPalette[kClusterColours] = {
    "#1f77b4", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd", "#17becf", "#e377c2", "#8c564b", "#bcbd22", "#000080",
    "#004b2d", "#786900", "#87005a", "#008778", "#ff8787", "#0f3cff", "#693c00", "#e10078", "#00c396", "#4bb4ff",
};

// The shades of the grid, from the fewest trajectories a cell to the most.
constexpr int kShades = 6;
const char* const kShade[kShades] = {"#e4e8ed", "#d3d9e1", "#bfc7d2", "#a8b2c0", "#8f9aab", "#737f92"};

const char* const kNeutral = "#5b6b80";   // trajectories that belong to no cluster
const char* const kCentra = "#c8102e";
const char* const kTxCentra = "#1d4ed8";
const char* const kSampled = "#e6550d";
const char* const kFont = "DejaVu Sans, Verdana, Arial, sans-serif";

constexpr double kMargin = 16;
constexpr double kHeading = 46;
// The map's largest size in pixels; svg_layout() fits the data inside it with one scale for both
// axes, so one of the two sides usually ends up smaller.
constexpr double kMapWidth = 880;
constexpr double kMapHeight = 660;
constexpr double kLegendWidth = 230;

std::string num(double v, int decimals = 1) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    std::string s = buf;
    // Small negative values round to a signed zero: -0.04 with one decimal prints as "-0.0" and is
    // returned as "0.0".
    if (s == "-0.0" || s == "-0.00" || s == "-0") s = s.substr(1);
    return s;
}

// Works character by character on the input, so the ampersand of a replacement is not itself
// replaced again.
std::string xml(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

// Decides between the two shapes of the picture: tracks coloured by cluster, or all in the neutral
// colour. The layout and the drawing both ask it, which keeps their legends in step.
bool is_clustering(const Result& r) {
    return r.algorithm == Algorithm::TrFCM || r.algorithm == Algorithm::RivOvEDED;
}

const char* algorithm_name(Algorithm a) {
    switch (a) {
        case Algorithm::TrFCM: return "Tr-FCM";
        case Algorithm::RivOvEDED: return "RivOv-E-DED";
        case Algorithm::CenTra: return "CenTra";
        case Algorithm::TXCenTra: return "TX_CenTra";
        case Algorithm::TSampling: return "T_Sampling";
    }
    // Reached just for a value outside the enumeration. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when an algorithm is added.
    return "";
}

// The shade of a cell with `count` trajectories when the densest cell has `max`: classes of equal
// steps of the square root, so that the many sparse cells are not all alike.
int shade_of(int count, int max) {
    // With a densest cell of 100, a count of 1 gives 6 * 0.1 = 0.6, shade 0; 25 gives 6 * 0.5 = 3;
    // 100 gives 6, which the clamp below brings back to 5. `max` must be above 0, as it is the
    // divisor.
    const int k = static_cast<int>(std::floor(kShades * std::sqrt(static_cast<double>(count) / max)));
    return std::min(kShades - 1, std::max(0, k));
}

// 1, 2 or 5 times a power of ten, at most `v`.
double round_length(double v) {
    // The test also catches NaN, for which v > 0 is false. An infinite v has to stop here, since
    // the search for the power of ten would not settle on a useful value.
    if (!(v > 0) || !std::isfinite(v)) return 1;
    // the power of ten at most v, by steps of ten, so that no library function's rounding enters
    double p = 1;
    while (p * 10 <= v) p *= 10;
    while (p > v) p /= 10;
    // Tried from the largest down, so the first that fits is the answer: 730 has p = 100 and gives
    // 500; 0.03 has p = 0.01 and gives 0.02.
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= v) return m * p;
    return p;
}

std::string length_text(double length, const SvgStyle& style) {
    char buf[96];
    // Metres turn to kilometres from 1000 on: 500 gives "500 m" and 2000 gives "2 km". Other units
    // keep their full number, with its digits grouped.
    if (style.unit_metres == 1.0 || style.unit == "metre" || style.unit == "meter") {
        if (length >= 1000)
            std::snprintf(buf, sizeof buf, "%g km", length / 1000);
        else
            std::snprintf(buf, sizeof buf, "%g m", length);
    } else {
        std::snprintf(buf, sizeof buf, "%.15g", length);
        // thousands apart by a thin space: "2 000 000"
        std::string digits = buf, grouped;
        // Grouping is for the digits before a decimal point or an exponent; the rest is appended
        // unchanged.
        const size_t end = digits.find_first_of(".e");
        const size_t whole = end == std::string::npos ? digits.size() : end;
        for (size_t k = 0; k < whole; ++k) {
            // A space goes in where the digits left are a multiple of three: 1234.5 has four whole
            // digits, so it falls before the second and gives "1 234.5". The bytes are the thin
            // space in UTF-8.
            if (k > 0 && (whole - k) % 3 == 0) grouped += "\xe2\x80\x89";
            grouped += digits[k];
        }
        grouped += digits.substr(whole);
        return grouped + " " + (style.unit.empty() ? "units" : style.unit);
    }
    return buf;
}

std::string plural(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Of n trajectories, every drawing_step(n)-th of a cluster is drawn.
constexpr size_t kMostDrawn = 2000;
// Divides rounding up, so that no more than kMostDrawn of n remain: 2000 gives step 1, 2001 gives
// 2, and 5000 gives 3, which draws 1667.
size_t drawing_step(size_t n) { return n <= kMostDrawn ? 1 : (n + kMostDrawn - 1) / kMostDrawn; }

// The outline of a set of cells: the sides they do not share with one another.
std::string outline_path(const std::set<std::pair<int, int>>& cells, const SvgLayout& L, double s) {
    // A side is written when the neighbour across it is not in the set. Two cells side by side
    // give six segments and not eight, because each sees the other. The segments are separate
    // strokes in no joined order, so the path suits stroking and not filling.
    std::string d;
    auto edge = [&](double x0, double y0, double x1, double y1) {
        d += "M" + num(L.px(x0)) + " " + num(L.py(y0)) + "L" + num(L.px(x1)) + " " + num(L.py(y1));
    };
    for (const auto& c : cells) {
        const int i = c.first, j = c.second;
        const double x0 = i * s, x1 = (i + 1) * s, y0 = j * s, y1 = (j + 1) * s;
        if (!cells.count({i, j - 1})) edge(x0, y0, x1, y0);
        if (!cells.count({i, j + 1})) edge(x0, y1, x1, y1);
        if (!cells.count({i - 1, j})) edge(x0, y0, x0, y1);
        if (!cells.count({i + 1, j})) edge(x1, y0, x1, y1);
    }
    return d;
}

// One closed rectangle per cell, all in one path. Neighbouring cells compute their common side
// from the same product, so it rounds to the same text and the two meet without a gap.
std::string cells_path(const std::set<std::pair<int, int>>& cells, const SvgLayout& L, double s) {
    std::string d;
    for (const auto& c : cells) {
        const std::string x0 = num(L.px(c.first * s)), x1 = num(L.px((c.first + 1) * s));
        const std::string y0 = num(L.py((c.second + 1) * s)), y1 = num(L.py(c.second * s));
        d += "M" + x0 + " " + y0 + "H" + x1 + "V" + y1 + "H" + x0 + "Z";
    }
    return d;
}

// Joins the cells of all slices; the set keeps a cell once even if several slices cover it, so its
// fill and outline are not drawn twice.
std::set<std::pair<int, int>> cells_of(const UncertainTrajectory& u) {
    std::set<std::pair<int, int>> cells;
    for (const SliceRegion& s : u.slices)
        for (const CellIndex& c : s.cells) cells.insert({c.col, c.row});
    return cells;
}

// The track's path in pixels, leaving out the samples within 0.75 pixel of the last one kept.
std::string track_path(const Track& t, const SvgLayout& L) {
    std::string d;
    double lx = 0, ly = 0;
    size_t kept = 0;
    const size_t n = t.samples.size();
    for (size_t k = 0; k < n; ++k) {
        const double X = L.px(t.samples[k].x), Y = L.py(t.samples[k].y);
        // The distance is taken from the last sample kept, not from the one before, so that slow
        // movement still adds up: in steps of 0.5 pixel along a line, the sample at 0.5 is left
        // out and the one at 1.0 is kept. The first and the last sample are kept in any case, so
        // the track's ends stay exact.
        if (k > 0 && k + 1 < n && (X - lx) * (X - lx) + (Y - ly) * (Y - ly) < 0.75 * 0.75) continue;
        // After the "L" further pairs need no letter, since SVG reads them as more line ends:
        // "M1.0 2.0L3.0 4.0 5.0 6.0".
        d += (kept == 0 ? "M" : kept == 1 ? "L" : " ") + num(X) + " " + num(Y);
        ++kept;
        lx = X, ly = Y;
    }
    return d;
}

// Collects the elements in `text`, in the order they are painted. Attribute strings are inserted
// as given, so callers must pass them ready for XML; label() escapes the text it shows. An empty
// path is left out.
class Svg {
public:
    std::string text;

    void line(const std::string& s) { text += s + "\n"; }
    void path(const std::string& d, const std::string& attributes) {
        if (!d.empty()) line("<path d=\"" + d + "\" " + attributes + "/>");
    }
    void rect(double x, double y, double w, double h, const std::string& attributes) {
        line("<rect x=\"" + num(x) + "\" y=\"" + num(y) + "\" width=\"" + num(w) + "\" height=\"" + num(h) + "\" " +
             attributes + "/>");
    }
    void label(double x, double y, const std::string& s, double size, const std::string& extra = "") {
        line("<text x=\"" + num(x) + "\" y=\"" + num(y) + "\" font-size=\"" + num(size) + "\"" +
             (extra.empty() ? "" : " " + extra) + ">" + xml(s) + "</text>");
    }

};

}  // namespace

// The remainder is taken twice because that of a negative number is negative in C++: -1 gives the
// last colour. From kClusterColours on, the colours repeat.
const char* cluster_colour(int j) { return kPalette[((j % kClusterColours) + kClusterColours) % kClusterColours]; }

SvgLayout svg_layout(const Result& r) {
    const Preparation& p = r.preparation;
    SvgLayout L;
    double dx = p.max_x - p.min_x, dy = p.max_y - p.min_y;
    // The margin is one cell side or 3 percent of the larger extent, whichever is more. An extent
    // of 1000 by 400 with side 20 gets 30 all round, hence 1060 by 460; the scale is then 880 /
    // 1060 = 0.83 and the map 880 by about 382 pixels. If all are zero, 0.5 is used, so that the
    // scale has no zero divisor.
    const double pad = std::max(p.side, 0.03 * std::max(dx, dy));
    double min_x = p.min_x - (pad > 0 ? pad : 0.5), max_x = p.max_x + (pad > 0 ? pad : 0.5);
    double min_y = p.min_y - (pad > 0 ? pad : 0.5), max_y = p.max_y + (pad > 0 ? pad : 0.5);
    dx = max_x - min_x;
    dy = max_y - min_y;
    L.scale = std::min(kMapWidth / dx, kMapHeight / dy);
    L.map_width = dx * L.scale;
    L.map_height = dy * L.scale;
    L.min_x = min_x;
    L.max_y = max_y;
    L.map_left = kMargin;
    L.map_top = kMargin + kHeading;
    L.legend_left = L.map_left + L.map_width + 28;
    L.legend_top = L.map_top + 26;
    // The legend's first part: a row per cluster and one for the outline, or the CenTra rows and
    // the one for the plain tracks, or two rows for a sampling. It must follow the swatches
    // svg_text() draws.
    int rows = 0;
    if (is_clustering(r))
        rows = r.clusters + 1;
    else
        rows = r.algorithm == Algorithm::TXCenTra ? 3 : 2;
    // All shades are counted although the legend leaves out those without a count, so the space is
    // enough in any case. The 36 is the same step that svg_text() puts before the second heading.
    const double legend_height = 26 + rows * L.legend_row + 36 + kShades * L.legend_row + 40;
    L.width = L.legend_left + kLegendWidth + kMargin;
    L.height = L.map_top + std::max(L.map_height, legend_height) + kMargin;
    return L;
}

std::string svg_text(const Tracks& tracks, const Result& r, const SvgStyle& style) {
    const SvgLayout L = svg_layout(r);
    const Preparation& p = r.preparation;
    const double s = p.side;
    const bool clustering = is_clustering(r);
    Svg out;
    out.line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    out.line("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(L.width, 0) + "\" height=\"" + num(L.height, 0) +
             "\" viewBox=\"0 0 " + num(L.width, 0) + " " + num(L.height, 0) + "\" font-family=\"" + kFont + "\">");
    out.rect(0, 0, L.width, L.height, "fill=\"#ffffff\"");

    // heading
    std::string sub = algorithm_name(r.algorithm);
    if (clustering) sub += " · " + plural(static_cast<size_t>(r.clusters), "cluster", "clusters");
    sub += " · " + plural(tracks.size(), "trajectory", "trajectories");
    if (drawing_step(tracks.size()) > 1) sub += " (1 in " + std::to_string(drawing_step(tracks.size())) + " drawn)";
    sub += " · cell side " + length_text(s, style);
    // The title goes through label(), which escapes it.
    out.label(L.map_left, kMargin + 17, style.title, 18, "font-weight=\"bold\" fill=\"#1d232b\"");
    out.label(L.map_left, kMargin + 36, sub, 12.5, "fill=\"#4a5563\"");

    // the map, clipped to its frame
    out.line("<defs><clipPath id=\"map\"><rect x=\"" + num(L.map_left) + "\" y=\"" + num(L.map_top) + "\" width=\"" +
             num(L.map_width) + "\" height=\"" + num(L.map_height) + "\"/></clipPath></defs>");
    out.rect(L.map_left, L.map_top, L.map_width, L.map_height, "fill=\"#f8f9fa\"");
    // Opens the clipped group that holds the whole map content up to the scale bar; it is closed
    // after that bar.
    out.line("<g clip-path=\"url(#map)\">");

    // the grid's densities
    int max_count = 0;
    // Zero after this loop means there is nothing to shade. The legend tests the same value, and
    // shade_of() is not called then.
    for (int32_t c : r.cell_counts) max_count = std::max(max_count, static_cast<int>(c));
    if (max_count > 0) {
        // Sorting the cells by shade first lets each shade be one path. The counts are stored
        // column after column: with 3 rows, index 7 is column first_col + 2 and row first_row + 1.
        // Cells with no count keep the background.
        std::vector<std::set<std::pair<int, int>>> shade(kShades);
        const size_t rows = static_cast<size_t>(p.last_row - p.first_row + 1);
        for (size_t i = 0; i < r.cell_counts.size(); ++i)
            if (r.cell_counts[i] > 0)
                shade[static_cast<size_t>(shade_of(r.cell_counts[i], max_count))].insert(
                    {p.first_col + static_cast<int>(i / rows), p.first_row + static_cast<int>(i % rows)});
        // Without crispEdges, smoothing along the sides of touching cells could show as thin
        // seams.
        out.line("<g shape-rendering=\"crispEdges\">");
        for (int k = 0; k < kShades; ++k) out.path(cells_path(shade[static_cast<size_t>(k)], L, s), std::string("fill=\"") + kShade[k] + "\"");
        out.line("</g>");
    }

    // the centroids' cells, faintly, under the trajectories
    std::vector<std::pair<const UncertainTrajectory*, const char*>> centres;
    // `centres` points into `r` and copies nothing. Its order sets the colours, so centroid j has
    // the colour of cluster j. For a sampling it stays empty, and both loops over it draw nothing.
    if (clustering) {
        for (size_t j = 0; j < r.centroids.size(); ++j) centres.push_back({&r.centroids[j], cluster_colour(static_cast<int>(j))});
    } else if (r.algorithm == Algorithm::CenTra || r.algorithm == Algorithm::TXCenTra) {
        centres.push_back({&r.centra, kCentra});
        if (r.algorithm == Algorithm::TXCenTra) centres.push_back({&r.tx_centra, kTxCentra});
    }
    // Worked out once and used twice, for the faint fill below the tracks and the outline above
    // them.
    std::vector<std::set<std::pair<int, int>>> centre_cells;
    for (const auto& c : centres) centre_cells.push_back(cells_of(*c.first));
    for (size_t k = 0; k < centres.size(); ++k)
        out.path(cells_path(centre_cells[k], L, s), std::string("fill=\"") + centres[k].second + "\" fill-opacity=\"0.1\"");

    // the trajectories, a clustering's by cluster. Of many, every step-th of each cluster is drawn
    // (at most about kMostDrawn), thinner and fainter the more they are, so that the picture stays
    // readable, small and quick to render.
    const size_t step = drawing_step(tracks.size());
    // The number of tracks after thinning sets the style. Up to 100 give the full width of 1.5 and
    // fade 1; 400 give crowd 0.5, so width 0.8 (its lower limit, as 0.75 is less) and fade 0.5.
    // The fade stops at 0.25. The lower limit of 1 in the divisor covers a run without tracks.
    const size_t drawn = (tracks.size() + step - 1) / step;
    const double crowd = std::sqrt(100.0 / static_cast<double>(std::max<size_t>(drawn, 1)));
    const double width = std::min(1.5, std::max(0.8, 1.5 * crowd));
    const double fade = std::min(1.0, std::max(0.25, crowd));
    const std::string line_style = "fill=\"none\" stroke-width=\"" + num(width, 2) +
                                   "\" stroke-linejoin=\"round\" stroke-linecap=\"round\"";
    // One path a trajectory: where trajectories overlap the colour deepens, and a renderer strokes
    // each line alone (one path of many thousand crossing lines takes it minutes).
    auto draw_tracks = [&](const std::vector<size_t>& rows, const char* colour, double opacity) {
        std::string lines, dots;
        // The step comes from the number of all tracks, not from this list, so clusters are
        // thinned in the same proportion. Position 0 is taken in each list, so a small cluster is
        // not skipped whole. Tracks without samples draw nothing, and single samples become dots,
        // as they have no line to stroke.
        for (size_t k = 0; k < rows.size(); k += step) {
            const Track& t = tracks[rows[k]];
            if (t.samples.size() == 1)
                dots += "<circle cx=\"" + num(L.px(t.samples[0].x)) + "\" cy=\"" + num(L.py(t.samples[0].y)) + "\" r=\"1.8\"/>\n";
            else if (t.samples.size() > 1)
                lines += "<path d=\"" + track_path(t, L) + "\"/>\n";
        }
        const std::string op = num(opacity, 2);
        if (!lines.empty())
            out.text += std::string("<g stroke=\"") + colour + "\" stroke-opacity=\"" + op + "\" " + line_style + ">\n" + lines + "</g>\n";
        if (!dots.empty()) out.text += std::string("<g fill=\"") + colour + "\" fill-opacity=\"" + op + "\">\n" + dots + "</g>\n";
    };
    std::vector<size_t> sizes;
    if (clustering) {
        std::vector<std::vector<size_t>> members(static_cast<size_t>(std::max(0, r.clusters)));
        // Assignments outside the range of clusters are passed over, here and so also in the
        // legend's counts.
        for (size_t i = 0; i < r.assignment.size() && i < tracks.size(); ++i)
            if (r.assignment[i] >= 0 && r.assignment[i] < r.clusters) members[static_cast<size_t>(r.assignment[i])].push_back(i);
        for (const auto& m : members) sizes.push_back(m.size());
        // the largest cluster first, so that the smaller ones stay in sight over it
        std::vector<size_t> order(members.size());
        for (size_t j = 0; j < order.size(); ++j) order[j] = j;
        // A stable sort keeps clusters of equal size in number order, so the same result gives the
        // same picture: sizes 3, 8, 3 are drawn as 1, 0, 2.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sizes[a] > sizes[b]; });
        for (size_t j : order) draw_tracks(members[j], cluster_colour(static_cast<int>(j)), 0.9 * fade);
    } else {
        std::vector<size_t> all(tracks.size());
        for (size_t i = 0; i < all.size(); ++i) all[i] = i;
        draw_tracks(all, kNeutral, (r.algorithm == Algorithm::TSampling ? 0.45 : 0.6) * fade);
    }

    // the outlines of the centroids' cells on top
    for (size_t k = 0; k < centres.size(); ++k)
        out.path(outline_path(centre_cells[k], L, s),
                 std::string("fill=\"none\" stroke=\"") + centres[k].second +
                     "\" stroke-width=\"1.2\" stroke-linecap=\"square\" stroke-opacity=\"0.9\"");

    // the sampled trajectories, in pick order
    if (r.algorithm == Algorithm::TSampling) {
        std::string lines, dots;
        // No thinning here: the sampled tracks are all drawn, joined into one path. The
        // identifiers index `tracks` directly.
        for (int id : r.sampled) {
            const Track& t = tracks[static_cast<size_t>(id)];
            if (t.samples.size() == 1)
                dots += "<circle cx=\"" + num(L.px(t.samples[0].x)) + "\" cy=\"" + num(L.py(t.samples[0].y)) + "\" r=\"3.2\"/>";
            else if (t.samples.size() > 1)
                lines += track_path(t, L);
        }
        // The same path is stroked twice, white at width 5 and then in colour at 2.4, which leaves
        // a white rim of 1.3 pixels on either side. As the white of all tracks comes first, it
        // cannot cut through another sampled track.
        out.path(lines, "fill=\"none\" stroke=\"#ffffff\" stroke-opacity=\"0.9\" stroke-width=\"5\" stroke-linejoin=\"round\" "
                        "stroke-linecap=\"round\"");
        out.path(lines, std::string("stroke=\"") + kSampled + "\" fill=\"none\" stroke-width=\"2.4\" stroke-linejoin=\"round\" "
                                                              "stroke-linecap=\"round\"");
        if (!dots.empty()) out.line(std::string("<g fill=\"") + kSampled + "\" stroke=\"#ffffff\">" + dots + "</g>");
    }

    // the scale bar, in the lower left corner of the map
    {
        // Aims at a quarter of the map's width in map units. A map 1060 units wide gives 265,
        // rounded down to 200, and at scale 0.83 the bar is 166 pixels long.
        const double length = round_length(0.25 * L.map_width / L.scale);
        const double w = length * L.scale;
        const double x = L.map_left + 14, y = L.map_top + L.map_height - 22;
        const std::string text = length_text(length, style);
        // The background allows about 7 pixels a character. size() counts bytes, so a thin space
        // counts three times and the box comes out wider, not narrower.
        out.rect(x - 8, y - 20, std::max(w, 7.0 * static_cast<double>(text.size())) + 16 + 34, 34,
                 "fill=\"#ffffff\" fill-opacity=\"0.85\" rx=\"3\"");
        // Four equal pieces, dark and white in turn, beginning with dark.
        for (int k = 0; k < 4; ++k)
            out.rect(x + k * w / 4, y, w / 4, 5, std::string("fill=\"") + (k % 2 ? "#ffffff" : "#1d232b") + "\" stroke=\"#1d232b\" stroke-width=\"0.8\"");
        out.label(x, y - 6, "0", 10.5, "fill=\"#1d232b\"");
        out.label(x + w, y - 6, text, 10.5, "fill=\"#1d232b\" text-anchor=\"middle\"");
    }
    // Ends the clipping before the frame is drawn, since half the width of the frame's stroke lies
    // outside the map and would be cut off.
    out.line("</g>");
    out.rect(L.map_left, L.map_top, L.map_width, L.map_height, "fill=\"none\" stroke=\"#9aa3ae\" stroke-width=\"1\"");

    // the legend
    const double lx = L.legend_left;
    // The running position of the legend: swatch() moves it down one row, while heading() writes 9
    // pixels above it and leaves it alone, so a heading belongs to the row that comes next.
    double y = L.legend_top;
    auto swatch = [&](const char* colour, const std::string& text, const std::string& extra) {
        out.rect(lx, y, L.swatch, L.swatch, std::string("fill=\"") + colour + "\"" + (extra.empty() ? "" : " " + extra));
        out.label(lx + L.swatch + 8, y + L.swatch - 2.5, text, 12.5, "fill=\"#1d232b\"");
        y += L.legend_row;
    };
    auto heading = [&](const std::string& text) { out.label(lx, y - 9, text, 13, "font-weight=\"bold\" fill=\"#1d232b\""); };
    if (clustering) {
        heading("Clusters");
        for (size_t j = 0; j < sizes.size(); ++j)
            swatch(cluster_colour(static_cast<int>(j)), "cluster " + std::to_string(j) + ": " + plural(sizes[j], "trajectory", "trajectories"), "");
        swatch("#ffffff", "outline: the cells of its centroid", "fill-opacity=\"0\" stroke=\"#4a5563\" stroke-width=\"1.2\"");
    } else if (r.algorithm == Algorithm::TSampling) {
        heading("Trajectories");
        swatch(kSampled, "sampled: " + std::to_string(r.sampled.size()), "");
        // The min() keeps the unsigned subtraction from wrapping round should there be more
        // sampled identifiers than tracks.
        swatch(kNeutral, "others: " + std::to_string(tracks.size() - std::min(tracks.size(), r.sampled.size())), "fill-opacity=\"0.6\"");
    } else {
        heading("Centroid trajectories");
        swatch(kCentra, "CenTra: " + plural(r.centra.slices.size(), "slice", "slices"), "");
        if (r.algorithm == Algorithm::TXCenTra) swatch(kTxCentra, "TX_CenTra: " + plural(r.tx_centra.slices.size(), "slice", "slices"), "");
        swatch(kNeutral, plural(tracks.size(), "trajectory", "trajectories"), "fill-opacity=\"0.6\"");
    }
    y += 36;
    heading("Trajectories a cell");
    if (max_count > 0) {
        // the counts of every shade, from its lowest to its highest
        std::vector<int> lo(kShades, 0), hi(kShades, 0);
        // Runs shade_of() over the possible counts instead of inverting its formula, so the legend
        // cannot disagree with the map. With a maximum of 4, count 1 has shade 3, 2 has shade 4,
        // and 3 and 4 have shade 5: the rows read "1", "2" and "3–4".
        for (int c = 1; c <= max_count; ++c) {
            const size_t k = static_cast<size_t>(shade_of(c, max_count));
            // Counts begin at 1, so a zero in `lo` means that the shade has no count yet; such
            // shades get no row below.
            if (!lo[k]) lo[k] = c;
            hi[k] = c;
        }
        for (int k = 0; k < kShades; ++k) {
            if (!lo[static_cast<size_t>(k)]) continue;
            const std::string range = lo[static_cast<size_t>(k)] == hi[static_cast<size_t>(k)]
                                          ? std::to_string(lo[static_cast<size_t>(k)])
                                          : std::to_string(lo[static_cast<size_t>(k)]) + "–" + std::to_string(hi[static_cast<size_t>(k)]);
            swatch(kShade[k], range, "stroke=\"#9aa3ae\" stroke-width=\"0.6\"");
        }
    } else {
        out.label(lx, y + L.swatch - 2.5, "no cell counted", 12.5, "fill=\"#4a5563\"");
    }
    out.line("</svg>");
    return out.text;
}

void write_svg(FileSink& sink, const std::string& file, const Tracks& tracks, const Result& r, const SvgStyle& style) {
    write_file(sink, file, svg_text(tracks, r, style), false);
}

}  // namespace untra
