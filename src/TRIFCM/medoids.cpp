// The medoid search of a clustering; TRIFCM/medoids.h describes it.
#include "TRIFCM/medoids.h"

#include <limits>
#include <memory>

#include "TRIFCM.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

void TRIFCM::pair_distances(PairDistances& pairs) {
    const size_t N = static_cast<size_t>(num_trajectories);
    pairs.n = N;
    pairs.at.assign(N * N, 0.0);
    // A centre that is trajectory k has k's regions, so the distance to it is the distance to k.
    parallel_for(N, [&](size_t k) {
        UnTra* centre = data->untras[k].get();
        double* column = &pairs.at[k * N];
        for (size_t i = 0; i < N; ++i) column[i] = Used_Distance_Func(data->untras[i].get(), centre);
    });
}

void TRIFCM::Medoid_Passes(const PairDistances& pairs, const FcmHooks* hooks) {
    const size_t N = static_cast<size_t>(num_trajectories);
    const int C = num_clusters;
    medoids = start_positions;
    double J = objective();
    std::vector<double> cost(N * static_cast<size_t>(C));
    std::vector<double> weight(N * static_cast<size_t>(C));
    while (iterations < max_passes) {
        // The weights u_ij^m of the memberships the centres are chosen with.
        for (size_t i = 0; i < N; ++i)
            for (int j = 0; j < C; ++j) {
                const double u = U[i][static_cast<size_t>(j)];
                double um = 1.0;
                for (int k = 0; k < fuzzifier; ++k) um *= u;
                weight[static_cast<size_t>(j) * N + i] = um;
            }
        // The cost of every trajectory as the centre of every cluster, each sum in the order of i; a
        // term of weight 0 adds nothing, even at an infinite distance.
        parallel_for(N, [&](size_t k) {
            const double* d = &pairs.at[k * N];
            for (int j = 0; j < C; ++j) {
                const double* w = &weight[static_cast<size_t>(j) * N];
                double sum = 0.0;
                for (size_t i = 0; i < N; ++i)
                    if (w[i] != 0.0) sum += w[i] * d[i];
                cost[static_cast<size_t>(j) * N + k] = sum;
            }
        });
        // Each cluster's new centre: the trajectory of the lowest cost, the current centre kept on a
        // tie, then the lowest position; a trajectory already chosen by an earlier cluster is passed
        // over, so that no two centres coincide.
        std::vector<int> next = medoids;
        std::vector<char> taken(N, 0);
        for (int j = 0; j < C; ++j) {
            const double* cj = &cost[static_cast<size_t>(j) * N];
            const size_t current = static_cast<size_t>(medoids[static_cast<size_t>(j)]);
            size_t choice = current;
            double best = taken[current] ? std::numeric_limits<double>::infinity() : cj[current];
            for (size_t k = 0; k < N; ++k) {
                if (taken[k]) continue;
                if (cj[k] < best || (taken[choice] && k != choice)) {
                    best = cj[k];
                    choice = k;
                }
            }
            next[static_cast<size_t>(j)] = static_cast<int>(choice);
            taken[choice] = 1;
        }
        // Centres that no longer move, like a J that no longer falls, end the search before its
        // limit: the clusters have settled whatever the last change of the memberships was.
        if (next == medoids) {
            stalled = true;
            break;
        }
        // The memberships of the new centres; a pass that does not lower J (rounding, or centres
        // that have come round again) ends the search at the pass before it.
        std::vector<std::vector<double>> before_U = U;
        std::vector<double> before_D = distances;
        std::vector<std::unique_ptr<UnTra>> before_owned = std::move(owned_);
        std::vector<UnTra*> before_centroids = centroids;
        const std::vector<int> before_copies = copies_;
        copies_ = next;
        owned_.clear();
        centroids.clear();
        for (int k : next) {
            std::unique_ptr<UnTra> c = copy_of(k);
            centroids.push_back(c.get());
            owned_.push_back(std::move(c));
        }
        ++iterations;
        const double e = Update_Umatrix();
        const double after = objective();
        if (!(after < J)) {
            U = std::move(before_U);
            distances = std::move(before_D);
            owned_ = std::move(before_owned);
            centroids = before_centroids;
            copies_ = before_copies;
            --iterations;
            stalled = true;
            break;
        }
        changes.push_back(e);
        if (hooks && hooks->on_iteration) hooks->on_iteration(iterations, e);
        medoids = std::move(next);
        J = after;
    }
}

}  // namespace untra
