// Fuzzy validity indices of a finished clustering under the run's own trajectory distance, for
// choosing the number of clusters (-cl auto, -cl FROM:TO).
//
// Both are taken at the final centroids V (those of the run's result): D_ij is the distance of
// trajectory i to centroid j (Used_Distance_Func), and u_ij the memberships one more membership pass
// would give from D (a distance 0 takes membership 1 alone, as in the passes).
// - Xie-Beni: XB = J / (N * S) with J = sum u_ij^m D_ij and S the smallest distance between two
//   centroids (both directions taken, the lower kept). Lower is better.
// - Fuzzy silhouette (on the centroids): with p and q the clusters of i's two largest memberships,
//   a_i = D_ip, b_i = the smallest D_ik over k != p, s_i = (b_i - a_i) / max(a_i, b_i) (0 when both
//   are 0), FS = sum (u_ip - u_iq) s_i / sum (u_ip - u_iq) (0 when that sum is 0). Higher is better.
// A clustering with fewer than two centroids that have samples, or with a trajectory at an
// infinite or undefined distance from every centroid, gets XB = +inf and FS = -inf, so that it is
// never chosen. Sums run in double precision in the order i, then j.
//
// Cost: N x C distances and C^2 centroid distances, one more membership pass.
#ifndef UNTRA_TRIFCM_VALIDITY_H
#define UNTRA_TRIFCM_VALIDITY_H

#include <string>

#include "untra/result.hpp"

namespace untra {

class TRIFCM;

// The two centroids with samples nearest each other (both directions taken, the lower kept; the
// lower pair first on ties) and their distance; first = -1 when fewer than two have samples.
struct CentroidPair {
    int first = -1;
    int second = -1;
    double distance = 0.0;
};
CentroidPair closest_centroids(TRIFCM& fcm);

// With restarts: when two centroids of the kept start are at distance 0 from each other, the line
// that says the distance cannot tell their clusters apart ("warning: ...\n"); empty otherwise.
std::string coinciding_centroids_warning(TRIFCM& fcm);

// The row of `fcm`'s number of clusters: J at the final centroids and both indices.
ValidityRow validity_of(TRIFCM& fcm);

// The position in `rows` of the row the index chooses: the lowest Xie-Beni or the highest
// silhouette, ties to the fewer clusters (the earlier row). -1 when none is finite.
int choose_clusters(const std::vector<ValidityRow>& rows, ClusterIndex index);

}  // namespace untra

#endif
