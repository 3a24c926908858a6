/*
 * Reduces a track to one number by sorting sample indices by time, collecting a scaled squared
 * residual per inner sample and converting their median to a deviation.
 */
#include "db/scatter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace untra {

double own_scatter(const Track& track) {
    const auto& s = track.samples;
    if (s.size() < 3) return 0.0;
    std::vector<size_t> order(s.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return s[a].t < s[b].t; });
    std::vector<double> r;
    r.reserve(s.size() - 2);
    for (size_t i = 1; i + 1 < order.size(); ++i) {
        const Track::Sample& p0 = s[order[i - 1]];
        const Track::Sample& p1 = s[order[i]];
        const Track::Sample& p2 = s[order[i + 1]];
        const double span = p2.t - p0.t;
        // A zero span means all three times are equal, so 0.5 avoids 0/0.
        const double a = span > 0 ? (p1.t - p0.t) / span : 0.5;
        const double ex = p1.x - (p0.x + (p2.x - p0.x) * a);
        const double ey = p1.y - (p0.y + (p2.y - p0.y) * a);
        const double c = 1 + a * a + (1 - a) * (1 - a);
        const double v = (ex * ex + ey * ey) / c;
        // A NaN would break the ordering that nth_element relies on.
        if (std::isfinite(v)) r.push_back(v);
    }
    if (r.empty()) return 0.0;
    // The median: the middle value, or the mean of the two middle ones.
    const size_t m = r.size() / 2;
    std::nth_element(r.begin(), r.begin() + m, r.end());
    double median = r[m];
    // nth_element leaves the m smallest values in front, so their maximum is the lower middle: {4,
    // 1, 3, 2} gives (3 + 2) / 2 = 2.5.
    if (r.size() % 2 == 0) median = (median + *std::max_element(r.begin(), r.begin() + m)) / 2;
    return std::sqrt(median / (2 * std::log(2.0)));
}

}  // namespace untra
