// How far two partitions of the same trajectories agree, and the check of a run with restarts whose
// best starts found different partitions.
#ifndef UNTRA_TRIFCM_AGREEMENT_H
#define UNTRA_TRIFCM_AGREEMENT_H

#include <string>
#include <vector>

namespace untra {

// The adjusted Rand index of two partitions given as cluster labels (0 or more) of the same
// positions: 1 for the same partition up to the names of the clusters, about 0 for partitions no
// closer than chance, negative below. With a = sum over label pairs of C(n_ab, 2), b and c the same
// sums over the rows and the columns of the table and e = b c / C(N, 2), it is (a - e) /
// ((b + c) / 2 - e); when that denominator is 0 (both partitions one cluster, or both all
// singletons) it is 1 for equal partitions and 0 otherwise. Counts are summed exactly in integers.
double adjusted_rand_index(const std::vector<int>& a, const std::vector<int>& b);

// One start of a run with restarts: its objective J and its partition.
struct StartPartition {
    double objective;
    const std::vector<int>* assignment;
};

// How far the start of the lowest J agrees with the starts nearest it: the runner-up and every other
// start whose J is within 1 % of the lowest, each compared with the best start alone. The figure is
// the adjusted Rand index that at least half of them reach with it, or the runner-up's if that is
// lower. Starts whose J is not a number are left out. 1 when fewer than two starts are compared.
// `pair` receives the positions (in `starts`) of the best start and the start of the figure, lower
// first.
double best_starts_agreement(const std::vector<StartPartition>& starts, int pair[2]);

// The stability warning of a run with restarts ("warning: ...\n"): when the figure of
// best_starts_agreement is below 0.8, it names the two starts, their J, the index and what
// helps. Empty when they agree or there is one start.
std::string stability_warning(const std::vector<StartPartition>& starts);

}  // namespace untra

#endif
