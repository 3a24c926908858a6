#include "TRIFCM/warnings.h"

#include <cmath>
#include <cstdio>

#include "TRIFCM.h"

namespace untra {

void clustering_warnings(const TRIFCM& fcm, std::vector<std::string>& out) {
    const int N = fcm.num_trajectories;
    const int C = fcm.num_clusters;
    std::vector<int> members(static_cast<size_t>(C), 0);
    for (int b : fcm.cluster) ++members[static_cast<size_t>(b)];
    const auto full = std::find(members.begin(), members.end(), N);
    if (C > 1 && N > 1 && full != members.end()) {
        out.push_back("warning: all " + std::to_string(N) + " trajectories are in one cluster (cluster " +
                      std::to_string(full - members.begin()) + " of " + std::to_string(C) + ")\n");
    } else {
        std::string empty;
        int n = 0;
        for (int j = 0; j < C; ++j) {
            if (members[static_cast<size_t>(j)] != 0) continue;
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
    if (finite > 0 && 2 * zeros > finite) {
        char share[32];
        std::snprintf(share, sizeof share, "%.1f%%", 100.0 * static_cast<double>(zeros) / static_cast<double>(finite));
        out.push_back(std::string("warning: ") + share +
                      " of the trajectory-centroid distances are exactly 0, and a trajectory at distance 0 "
                      "goes to the lowest such cluster: rescaling every trajectory's times to one range, a "
                      "smaller tau or -no_interpolate helps\n");
    }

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
