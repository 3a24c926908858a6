/*
 * Turns the state of a finished clustering into warning lines for the user. clustering_warnings
 * runs three independent checks, on cluster sizes, on the share of zero distances and on whether
 * the passes settled, and appends a line for each that fails. When zeros dominate, it asks
 * zero_distance_cause for the likely reason, which is judged from the grid size and from how much
 * of the time slices and of the grid the trajectories cover.
 */
#include "TRIFCM/warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "TRIFCM.h"

namespace untra {

// Picks one explanation by testing the causes in a fixed order, the first match winning, so a
// coarse grid hides the later ones. With 100 cells across and 20 slices, a mean of 9 covered
// slices blames differing times; with 15 covered, a mean span of 25 cells or more blames
// overlapping regions, and a smaller span blames the cell size.
std::string zero_distance_cause(TRIFCM& fcm) {
    // Two values per trajectory: the number of slices in which it has cells, then the span of its
    // regions in cells.
    const std::vector<double> c = fcm.coverage();
    const size_t N = c.size() / 2;
    double covered = 0.0, span = 0.0;
    size_t spanned = 0;
    for (size_t i = 0; i < N; ++i) {
        covered += c[2 * i];
        // Trajectories without any cells lower the mean coverage but are kept out of the mean
        // span, which they would pull towards 0.
        if (c[2 * i] > 0) {
            span += c[2 * i + 1];
            ++spanned;
        }
    }
    const double mean_covered = N > 0 ? covered / static_cast<double>(N) : 0.0;
    const double mean_span = spanned > 0 ? span / static_cast<double>(spanned) : 0.0;
    const int across = std::max(fcm.grid->num_x, fcm.grid->num_y) + 1;
    char text[400];
    if (across < 10) {
        std::snprintf(text, sizeof text,
                      "the grid is %d cells of side %g across, so coarse that the trajectories share their cells: a "
                      "smaller -side helps",
                      across, fcm.side);
    } else if (mean_covered < 0.5 * fcm.num_slices) {
        std::snprintf(text, sizeof text,
                      "the trajectories have cells in %.1f of the %d time slices on average, so that they run at "
                      "different times and a slice without cells costs nothing: rescaling every trajectory's "
                      "times to one range, a smaller tau or -no_interpolate helps",
                      mean_covered, fcm.num_slices);
    } else if (mean_span >= 0.25 * across) {
        std::snprintf(text, sizeof text,
                      "a slice's region spans %.1f of the grid's %d cells across on average, so that the regions "
                      "overlap: a larger tau helps",
                      mean_span, across);
    } else {
        std::snprintf(text, sizeof text,
                      "with cells of side %g (%d across the grid) the trajectories share their cells (a slice's "
                      "region spans %.1f cells on average): a smaller -side helps",
                      fcm.side, across, mean_span);
    }
    return text;
}

void clustering_warnings(TRIFCM& fcm, std::vector<std::string>& out) {
    const int N = fcm.num_trajectories;
    const int C = fcm.num_clusters;
    std::vector<int> members(static_cast<size_t>(C), 0);
    // Labels index the array unchecked, so each must lie between 0 and C - 1.
    for (int b : fcm.cluster) ++members[static_cast<size_t>(b)];
    const auto full = std::find(members.begin(), members.end(), N);
    // With one cluster or one trajectory a full cluster is unavoidable, so it is not reported.
    // When it is reported, the list of empty clusters is dropped, since all the others are empty
    // anyway.
    if (C > 1 && N > 1 && full != members.end()) {
        out.push_back("warning: all " + std::to_string(N) + " trajectories are in one cluster (cluster " +
                      std::to_string(full - members.begin()) + " of " + std::to_string(C) + ")\n");
    } else {
        std::string empty;
        int n = 0;
        for (int j = 0; j < C; ++j) {
            if (members[static_cast<size_t>(j)] != 0) continue;
            // The separator goes before every entry but the first, so empty clusters 1 and 4 read
            // "1, 4"; n ends as their count.
            empty += (n++ ? ", " : "") + std::to_string(j);
        }
        if (n > 0)
            out.push_back("warning: " + std::to_string(n) + " of " + std::to_string(C) +
                          " clusters are left without members: " + empty + "\n");
    }

    // Distances to a centroid without samples are infinite; they are left out, so that a cluster
    // emptied by zero distances does not hide them.
    size_t zeros = 0, finite = 0;
    for (double d : fcm.distances) {
        if (!std::isfinite(d)) continue;
        ++finite;
        if (d == 0.0) ++zeros;
    }
    // More than half must be zero: 50 of 100 finite distances stay silent, 51 warn. The test on
    // finite also keeps the percentage from dividing by 0.
    if (finite > 0 && 2 * zeros > finite) {
        char share[32];
        std::snprintf(share, sizeof share, "%.1f%%", 100.0 * static_cast<double>(zeros) / static_cast<double>(finite));
        out.push_back(std::string("warning: ") + share +
                      " of the trajectory-centroid distances are exactly 0, and a trajectory at distance 0 "
                      "goes to the lowest such cluster; " + zero_distance_cause(fcm) + "\n");
    }

    // A stalled search has ended by itself, so a large last change is no sign of trouble there.
    // The empty test must come before back(), which needs at least one recorded pass.
    if (!fcm.stalled && !fcm.changes.empty() && fcm.changes.back() > fcm.tolerance) {
        char text[320];
        std::snprintf(text, sizeof text,
                      "warning: the clustering stopped after its limit of %zu membership passes (-max_iter %d) with "
                      "the change still %g, above its tolerance of %g: the clusters may not have settled; a higher "
                      "-max_iter%s helps\n",
                      fcm.changes.size(), fcm.max_passes, fcm.changes.back(), fcm.tolerance,
                      fcm.keep_best ? "" : " or -keep_best");
        out.push_back(text);
    }
}

}  // namespace untra
