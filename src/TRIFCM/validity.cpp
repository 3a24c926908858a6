/*
 * Scores a finished clustering by how tight and well separated its clusters are, and picks one
 * score row out of several. validity_of fills a distance table, gets the separation from
 * closest_centroids, then walks the trajectories once, summing the objective and the silhouette
 * side by side. When it returns early, both indices stay infinite, and choose_clusters passes over
 * such rows. coinciding_centroids_warning uses the same centroid search to report a separation of
 * 0.
 */
#include "TRIFCM/validity.h"

#include <cmath>
#include <limits>
#include <vector>

#include "TRIFCM.h"
#include "db/untra.h"
#include "utilities/ranks.h"
#include "utilities/threads.h"

namespace untra {

namespace {

bool has_samples(const UnTra* c) {
    // A null region counts as one without cells.
    for (const region* r : c->regions)
        if (r && !r->cells.empty()) return true;
    return false;
}

}  // namespace

CentroidPair closest_centroids(TRIFCM& fcm) {
    const int C = fcm.num_clusters;
    CentroidPair best;
    for (int j = 0; j < C; ++j) {
        UnTra* a = fcm.centroids[static_cast<size_t>(j)];
        if (!has_samples(a)) continue;
        for (int k = j + 1; k < C; ++k) {
            UnTra* b = fcm.centroids[static_cast<size_t>(k)];
            if (!has_samples(b)) continue;
            // fmin ignores a NaN in one direction when the other direction gives a number.
            const double d = std::fmin(fcm.Used_Distance_Func(a, b), fcm.Used_Distance_Func(b, a));
            // The first pair is taken at whatever distance, even an infinite one; after that the
            // strict comparison keeps the earlier pair on a tie.
            if (best.first < 0 || d < best.distance) best = {j, k, d};
        }
    }
    return best;
}

std::string coinciding_centroids_warning(TRIFCM& fcm) {
    const CentroidPair close = closest_centroids(fcm);
    // The test of first is needed because distance defaults to 0, so finding no pair would
    // otherwise read as coinciding centroids.
    if (close.first < 0 || close.distance != 0.0) return "";
    return "warning: the centroids of clusters " + std::to_string(close.first) + " and " +
           std::to_string(close.second) +
           " are at distance 0 from each other, so the distance cannot tell their trajectories apart: a smaller "
           "-side, another tau or a lower -cl helps\n";
}

ValidityRow validity_of(TRIFCM& fcm) {
    const int N = fcm.num_trajectories;
    const int C = fcm.num_clusters;
    const double inf = std::numeric_limits<double>::infinity();
    ValidityRow row;
    row.clusters = C;
    row.xie_beni = inf;
    row.silhouette = -inf;
    row.objective = inf;

    std::vector<double> D(static_cast<size_t>(N) * static_cast<size_t>(C));
    fcm.centroid_distances(D);

    const CentroidPair close = closest_centroids(fcm);
    // Past this return C is at least 2, which the choice of a second cluster b below relies on.
    if (close.first < 0) return row;
    const double S = close.distance;

    // With fuzzifier 2, p is -1: distances 1 and 3 give powers 1 and 1/3, hence memberships 0.75
    // and 0.25. An infinite distance gives power 0 and so membership 0.
    const double p = 1.0 / (1 - fcm.fuzzifier);
    std::vector<double> u(static_cast<size_t>(C));
    double J = 0.0, weighted = 0.0, weights = 0.0;
    for (int i = 0; i < N; ++i) {
        const double* Di = &D[static_cast<size_t>(i) * static_cast<size_t>(C)];
        int zero = -1;
        bool reached = false;
        for (int j = 0; j < C; ++j) {
            if (std::isfinite(Di[j])) reached = true;
            if (zero < 0 && Di[j] == 0.0) zero = j;
        }
        if (!reached) return row;
        // A distance of 0 has an infinite power, so it is handled apart; among several zeros the
        // lowest cluster takes the whole membership.
        if (zero >= 0) {
            for (int j = 0; j < C; ++j) u[static_cast<size_t>(j)] = j == zero ? 1.0 : 0.0;
        } else {
            double sum = 0.0;
            for (int j = 0; j < C; ++j)
                if (Di[j] > 0) sum += std::pow(Di[j], p);
            for (int j = 0; j < C; ++j) u[static_cast<size_t>(j)] = std::pow(Di[j], p) / sum;
        }
        int a = 0;
        for (int j = 1; j < C; ++j)
            if (u[static_cast<size_t>(j)] > u[static_cast<size_t>(a)]) a = j;
        int b = a == 0 ? 1 : 0;
        for (int j = 0; j < C; ++j)
            if (j != a && u[static_cast<size_t>(j)] > u[static_cast<size_t>(b)]) b = j;
        double nearest_other = inf;
        for (int j = 0; j < C; ++j)
            if (j != a && Di[j] < nearest_other) nearest_other = Di[j];
        for (int j = 0; j < C; ++j) {
            const double w = u[static_cast<size_t>(j)];
            // Membership 0 is skipped because 0 times an infinite distance would make J NaN.
            if (w == 0.0) continue;
            double wm = 1.0;
            for (int k = 0; k < fcm.fuzzifier; ++k) wm *= w;
            J += wm * Di[j];
        }
        const double own = Di[a];
        const double top = std::fmax(own, nearest_other);
        double s = 0.0;
        // Infinite distances are settled before the division, which would give NaN for them.
        // Finite ones such as own 1 and nearest other 3 give (3 - 1) / 3, about 0.67.
        if (!std::isfinite(own)) s = -1.0;
        else if (!std::isfinite(nearest_other)) s = 1.0;
        else if (top > 0) s = (nearest_other - own) / top;
        const double w = u[static_cast<size_t>(a)] - u[static_cast<size_t>(b)];
        weighted += w * s;
        weights += w;
    }
    row.objective = J;
    // At S = 0 Xie-Beni stays infinite, yet the silhouette is still set, so the row can be chosen
    // by one index and not by the other.
    if (S > 0 && std::isfinite(S)) row.xie_beni = J / (static_cast<double>(N) * S);
    row.silhouette = weights > 0 ? weighted / weights : 0.0;
    return row;
}

int choose_clusters(const std::vector<ValidityRow>& rows, ClusterIndex index) {
    int best = -1;
    for (size_t k = 0; k < rows.size(); ++k) {
        const double v = index == ClusterIndex::XieBeni ? rows[k].xie_beni : rows[k].silhouette;
        if (!std::isfinite(v)) continue;
        if (best < 0) {
            best = static_cast<int>(k);
            continue;
        }
        const double b = index == ClusterIndex::XieBeni ? rows[static_cast<size_t>(best)].xie_beni
                                                        : rows[static_cast<size_t>(best)].silhouette;
        // Strict comparisons keep the earlier row on a tie: Xie-Beni values 0.4, infinity, 0.3,
        // 0.3 choose position 2.
        if (index == ClusterIndex::XieBeni ? v < b : v > b) best = static_cast<int>(k);
    }
    return best;
}

}  // namespace untra
