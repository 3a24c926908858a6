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
    size_t near = 2;
    while (near < order.size() &&
           starts[static_cast<size_t>(order[near])].objective <= lowest + kNear * std::fabs(lowest))
        ++near;
    // Every start near the best is compared with the best start only: with many restarts some other
    // partition nearly always comes within 1 % of the lowest J, and what tells whether the best is
    // found again is whether the starts nearest it found the same.
    const std::vector<int>& kept = *starts[static_cast<size_t>(order[0])].assignment;
    std::vector<std::pair<double, int>> against;  // index with the best, start
    for (size_t x = 1; x < near; ++x)
        against.push_back({adjusted_rand_index(kept, *starts[static_cast<size_t>(order[x])].assignment), order[x]});
    const std::pair<double, int> runner_up = against.front();
    // The figure that at least half of the compared starts reach, highest first, equal figures in
    // the order of J.
    std::stable_sort(against.begin(), against.end(),
                     [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first > b.first; });
    std::pair<double, int> figure = against[(against.size() + 1) / 2 - 1];
    // The runner-up counts on its own: a best partition that the second-best start does not find
    // again was found by one start. It is also the start named when its figure is that one.
    if (runner_up.first <= figure.first) figure = runner_up;
    pair[0] = std::min(order[0], figure.second);
    pair[1] = std::max(order[0], figure.second);
    return figure.first;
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
