// Everything a run computes, before anything is written: the preparation figures, the grid's cell
// counts, the memberships and assignment of a clustering, its centroid trajectories, the centroid
// trajectory of the whole data set and its folded form, and the sampled trajectories.
//
//   untra::Result r = untra::run(tracks, options);
//   for (size_t i = 0; i < r.assignment.size(); ++i)
//       std::cout << i << " -> " << r.assignment[i] << " (" << r.membership(i, r.assignment[i]) << ")\n";
#ifndef UNTRA_RESULT_HPP
#define UNTRA_RESULT_HPP

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "untra/options.hpp"

namespace untra {

// A grid cell by its column and row: it covers x from col * side to (col + 1) * side, y likewise.
struct CellIndex {
    int col = 0;
    int row = 0;
};

// One time slice of an uncertain (centroid) trajectory: its cells in their order and the
// intuitionistic-fuzzy membership, non-membership and hesitation of the slice.
struct SliceRegion {
    std::vector<CellIndex> cells;
    double time = 0.0;
    double mem = 0.0;
    double non_mem = 0.0;
    double hes = 0.0;
};

struct UncertainTrajectory {
    int id = 0;  // the position of the trajectory it came from, where it came from one
    std::vector<SliceRegion> slices;
};

// The grid laid over the data and its extent.
struct Preparation {
    std::size_t trajectories = 0;
    double min_x = 0, min_y = 0, min_t = 0, max_x = 0, max_y = 0, max_t = 0;
    double side = 0;           // the cell side used
    int first_col = 0, first_row = 0, last_col = 0, last_row = 0;  // the cells laid
    int num_x = 0, num_y = 0;  // last minus first column (row)
    int density_threshold = 0;
    double max_cell_distance = 0;
    // The report's corner figures: the grid corners one margin beyond the extent, and the extents
    // (in cell indices) of the corner cells' regions.
    int corner_lo_x = 0, corner_lo_y = 0, corner_hi_x = 0, corner_hi_y = 0;
    int gap_min_x = 0, gap_min_y = 0, gap_max_x = 0, gap_max_y = 0;
    int top_min_x = 0, top_min_y = 0, top_max_x = 0, top_max_y = 0;
    // Numbers of the report are written in fixed-point notation from the bounding on: true when the
    // trajectories were bounded with interpolation and one of them has a segment.
    bool fixed_notation = false;
};

// One number of clusters tried by -cl auto or FROM:TO: J and the validity indices at its final
// centroids (TRIFCM/validity.h explains them); an index that cannot be taken is +inf (Xie-Beni) or
// -inf (silhouette).
struct ValidityRow {
    int clusters = 0;
    double objective = 0.0;
    double xie_beni = 0.0;
    double silhouette = 0.0;
};

struct Result {
    Algorithm algorithm = Algorithm::TrFCM;
    Preparation preparation;

    // The density of every cell laid, column after column and within a column row after row
    // (first_col..last_col by first_row..last_row): the number of trajectories whose cells cover it.
    std::vector<int32_t> cell_counts;

    // Clustering (Tr-FCM, RivOv-E-DED).
    int clusters = 0;
    int init = 0;                       // the first initial centroid's position
    std::vector<int> assignment;        // cluster of every trajectory, in input order
    std::vector<double> memberships;    // N x C, row-major: memberships[i * clusters + j]
    std::vector<UncertainTrajectory> centroids;  // one per cluster; no slices for a cluster left empty
    int iterations = 0;
    std::vector<double> changes;        // the change of every membership pass after the first
    double cpu_seconds = 0.0;           // processor time of the clustering, all threads together
    std::vector<int> initial_centroids; // the positions the initial centroids were copied from
    // The fuzzy c-means objective J = sum over i, j of u_ij^2 * d_ij, with the final memberships and
    // the distances they were computed from; a membership of 0 adds nothing, even at an infinite
    // distance. A run with restarts keeps the start of the lowest J.
    double objective = 0.0;
    // Every start, in the order they were drawn (one entry without restarts): its first initial
    // centroid, J and iteration count; kept_start indexes the one kept.
    std::vector<int> start_inits;
    std::vector<double> start_objectives;
    std::vector<int> start_iterations;
    int kept_start = 0;
    // With restarts: how far the start of the lowest J agrees with the starts nearest it (the
    // runner-up and every start within 1 % of the lowest J): the adjusted Rand index that at least
    // half of them reach with the best start, or the runner-up's if lower; 1 when they found the same
    // partition, and without restarts. Below 0.8 the run warns.
    double start_agreement = 1.0;
    // With -cl auto or FROM:TO: one row per number of clusters tried, in increasing order; `clusters`
    // and everything above are those of the one chosen (chosen_row indexes it). Empty otherwise.
    std::vector<ValidityRow> validity;
    int chosen_row = -1;

    // CenTra and TX_CenTra.
    UncertainTrajectory centra;
    UncertainTrajectory tx_centra;
    float tx_delta_sigma = 160.0f;

    // T_Sampling: the positions of the picked trajectories, in the order they were picked.
    std::vector<int> sampled;

    // Signs of a degenerate run (no dense cell, one cluster for everything, clusters left empty,
    // distances mostly 0, no convergence; with restarts, best starts that disagree and centroids at
    // distance 0 from each other): one line each, "warning: ...\n", in the order found.
    std::vector<std::string> warnings;

    double membership(std::size_t i, std::size_t j) const {
        return memberships[i * static_cast<std::size_t>(clusters) + j];
    }
    int cell_count(int col, int row) const {
        return cell_counts[static_cast<std::size_t>(col - preparation.first_col) *
                               static_cast<std::size_t>(preparation.last_row - preparation.first_row + 1) +
                           static_cast<std::size_t>(row - preparation.first_row)];
    }
};

}  // namespace untra

#endif
