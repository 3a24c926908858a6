#include "run/warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "TRIFCM.h"

namespace untra {

namespace {

// The shortest decimal v for which the run's threshold ceil(N * v) is exactly h.
std::string support_for(int h, size_t N) {
    long long scale = 1;
    for (int digits = 1; digits <= 9; ++digits) {
        scale *= 10;
        const long long q = static_cast<long long>(h) * scale / static_cast<long long>(N);
        for (long long cand : {q, q - 1}) {
            if (cand <= 0) continue;
            char text[64];
            std::snprintf(text, sizeof text, "%lld.%0*lld", cand / scale, digits, cand % scale);
            if (std::ceil(static_cast<double>(N) * std::atof(text)) == h) {
                std::string s = text;
                while (s.back() == '0') s.pop_back();
                if (s.back() == '.') s.pop_back();
                return s;
            }
        }
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(h) / static_cast<double>(N));
    return text;
}

}  // namespace

std::string density_warning(const Preparation& p, const std::vector<int32_t>& counts) {
    const int d = p.density_threshold;
    int h = 0;
    for (int32_t c : counts) h = std::max(h, static_cast<int>(c));
    if (d <= h || p.trajectories == 0) return "";
    const std::string head = "warning: no cell reaches the density threshold of " + std::to_string(d);
    if (h == 0) return head + ": no trajectory covers any cell\n";
    return head + ": the densest cell is covered by " + std::to_string(h) + (h == 1 ? " trajectory" : " trajectories") +
           ", so the centroid trajectories come out empty; a min_support of " +
           support_for(h, p.trajectories) + " (or -density " + std::to_string(h) + ") would make it dense\n";
}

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

    if (!fcm.changes.empty() && fcm.changes.back() > fcm.tolerance) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "warning: the clustering stopped after its limit of %zu membership passes with the change "
                      "still %g, above its tolerance of %g: the clusters may not have settled\n",
                      fcm.changes.size(), fcm.changes.back(), fcm.tolerance);
        out.push_back(text);
    }
}

}  // namespace untra
