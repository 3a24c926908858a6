#include "TRIFCM/agreement.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numeric>
#include <utility>

namespace untra {

namespace {

// C(n, 2) as a double; the sums below stay exact up to 2^53.
double pairs(uint64_t n) { return static_cast<double>(n * (n - 1) / 2); }

// The agreement below which the best starts are taken to have found different partitions.
constexpr double kAgree = 0.8;
// The share of the lowest J within which a start counts among the best.
constexpr double kNear = 0.01;

}  // namespace

double adjusted_rand_index(const std::vector<int>& a, const std::vector<int>& b) {
    const size_t N = std::min(a.size(), b.size());
    if (N < 2) return 1.0;
    std::map<std::pair<int, int>, uint64_t> table;
    std::map<int, uint64_t> rows, cols;
    for (size_t i = 0; i < N; ++i) {
        ++table[{a[i], b[i]}];
        ++rows[a[i]];
        ++cols[b[i]];
    }
    uint64_t sum_ab = 0, sum_a = 0, sum_b = 0;
    for (const auto& t : table) sum_ab += t.second * (t.second - 1) / 2;
    for (const auto& r : rows) sum_a += r.second * (r.second - 1) / 2;
    for (const auto& c : cols) sum_b += c.second * (c.second - 1) / 2;
    const double total = pairs(N);
    const double expected = static_cast<double>(sum_a) * static_cast<double>(sum_b) / total;
    const double top = 0.5 * (static_cast<double>(sum_a) + static_cast<double>(sum_b));
    if (top - expected == 0.0) return sum_ab == sum_a && sum_ab == sum_b ? 1.0 : 0.0;
    return (static_cast<double>(sum_ab) - expected) / (top - expected);
}

double best_starts_agreement(const std::vector<StartPartition>& starts, int pair[2]) {
    std::vector<int> order;
    for (size_t k = 0; k < starts.size(); ++k)
        if (!std::isnan(starts[k].objective)) order.push_back(static_cast<int>(k));
    // Lowest J first; equal J in the order of the starts.
    std::stable_sort(order.begin(), order.end(),
                     [&](int x, int y) { return starts[static_cast<size_t>(x)].objective < starts[static_cast<size_t>(y)].objective; });
    pair[0] = pair[1] = -1;
    if (order.size() < 2) return 1.0;
    const double lowest = starts[static_cast<size_t>(order[0])].objective;
    size_t best = 2;
    while (best < order.size() &&
           starts[static_cast<size_t>(order[best])].objective <= lowest + kNear * std::fabs(lowest))
        ++best;
    double worst = 2.0;
    for (size_t x = 0; x < best; ++x)
        for (size_t y = x + 1; y < best; ++y) {
            const StartPartition& p = starts[static_cast<size_t>(order[x])];
            const StartPartition& q = starts[static_cast<size_t>(order[y])];
            const double ari = adjusted_rand_index(*p.assignment, *q.assignment);
            if (ari < worst) {
                worst = ari;
                pair[0] = std::min(order[x], order[y]);
                pair[1] = std::max(order[x], order[y]);
            }
        }
    return worst;
}

std::string stability_warning(const std::vector<StartPartition>& starts) {
    int pair[2];
    const double ari = best_starts_agreement(starts, pair);
    if (!(ari < kAgree) || pair[0] < 0) return "";
    const double j0 = starts[static_cast<size_t>(pair[0])].objective;
    const double j1 = starts[static_cast<size_t>(pair[1])].objective;
    const double low = std::min(j0, j1);
    const double apart = low != 0.0 ? 100.0 * std::fabs(j0 - j1) / std::fabs(low) : 0.0;
    char text[400];
    std::snprintf(text, sizeof text,
                  "warning: the best starts found different clusters: starts %d and %d of %zu (J %.6f and %.6f, "
                  "%.2f%% apart) agree only at an adjusted Rand index of %.2f, below 0.8: the clusters depend on "
                  "the start and may not be the data's; another -cl, more -restarts or -keep_best may help\n",
                  pair[0] + 1, pair[1] + 1, starts.size(), j0, j1, apart, ari);
    return text;
}

}  // namespace untra
