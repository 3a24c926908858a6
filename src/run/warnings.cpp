/*
 * Turns a preparation's cell counts into one warning line, searching for the shortest min_support
 * decimal that would bring the threshold down to the highest count.
 */
#include "run/warnings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>


namespace untra {

namespace {

// The shortest decimal v for which the run's threshold ceil(N * v) is exactly h.
std::string support_for(int h, size_t N) {
    long long scale = 1;
    for (int digits = 1; digits <= 9; ++digits) {
        scale *= 10;
        const long long q = static_cast<long long>(h) * scale / static_cast<long long>(N);
        // q is h/N rounded down to this many places; q - 1 is the fallback if rounding in N * v
        // lifts the ceiling past h. For h = 3, N = 40, one place gives 0 and is skipped, two give
        // 0.07, and ceil(2.8) = 3.
        for (long long cand : {q, q - 1}) {
            if (cand <= 0) continue;
            char text[64];
            std::snprintf(text, sizeof text, "%lld.%0*lld", cand / scale, digits, cand % scale);
            if (std::ceil(static_cast<double>(N) * std::atof(text)) == h) {
                std::string s = text;
                while (s.back() == '0') s.pop_back();
                // With h = N, "1.0" becomes "1".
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
    // A count equal to the threshold is already dense. Returning on zero trajectories also keeps
    // support_for from dividing by zero.
    if (d <= h || p.trajectories == 0) return "";
    const std::string head = "warning: no cell reaches the density threshold of " + std::to_string(d);
    if (h == 0) return head + ": no trajectory covers any cell\n";
    return head + ": the densest cell is covered by " + std::to_string(h) + (h == 1 ? " trajectory" : " trajectories") +
           ", so the centroid trajectories come out empty; a min_support of " +
           support_for(h, p.trajectories) + " (or -density " + std::to_string(h) + ") would make it dense\n";
}

}  // namespace untra
