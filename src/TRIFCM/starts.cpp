// The start of a clustering run and what makes its result one a user can trust: the spread start,
// the re-seeding of centroids left without members, the objective J and the restarts kept by it.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "db/untra.h"
#include "spread/exchange.h"
#include "TRIFCM.h"
#include "TRIFCM/agreement.h"
#include "TRIFCM/validity.h"
#include "TRIFCM/warnings.h"
#include "untra/run.hpp"
#include "utilities.h"
#include "utilities/ranks.h"
#include "utilities/threads.h"

namespace untra {

std::unique_ptr<UnTra> TRIFCM::copy_of(int k) const {
    if (place_.spread()) {
        // The process holding k sends it; every process then has a copy with regions of its own.
        const size_t at = static_cast<size_t>(k);
        int from = 0;
        while (from + 1 < place_.size() && block_start(place_.total, place_.size(), from + 1) <= at) ++from;
        // The message starts with whether the copy could be made, so that a failure there stops
        // every process instead of leaving the others waiting.
        std::string bytes;
        if (from == place_.rank()) {
            try {
                const UnTra* src = held(at);
                UnTra c;
                c.id = k;
                for (int r = 0; r < num_slices; ++r) {
                    c.regions.push_back(src->regions[static_cast<size_t>(r)]);
                    c.times.push_back(src->times[static_cast<size_t>(r)]);
                    c.Mem.push_back(src->Mem[static_cast<size_t>(r)]);
                    c.NonMem.push_back(src->NonMem[static_cast<size_t>(r)]);
                    c.Hes.push_back(src->Hes[static_cast<size_t>(r)]);
                }
                Packer p;
                p.put<char>(1);
                pack_untra(p, c);
                bytes = std::move(p.bytes);
            } catch (const std::bad_alloc&) {
                bytes.assign(1, '\0');
            }
        }
        place_.ranks->broadcast(bytes, from);
        Unpacker u(bytes);
        if (!u.get<char>()) throw Error(Status::OutOfMemory, "The run ran out of memory\n");
        return unpack_untra(u, data->scratch_grids.back().get());
    }
    const UnTra* src = data->untras[static_cast<size_t>(k)].get();
    auto c = std::make_unique<UnTra>();
    c->id = k;
    for (int r = 0; r < num_slices; ++r) {
        c->regions.push_back(src->regions[static_cast<size_t>(r)]);
        c->times.push_back(src->times[static_cast<size_t>(r)]);
        c->Mem.push_back(src->Mem[static_cast<size_t>(r)]);
        c->NonMem.push_back(src->NonMem[static_cast<size_t>(r)]);
        c->Hes.push_back(src->Hes[static_cast<size_t>(r)]);
    }
    return c;
}

// The spread rule: k-means++ under the run's own trajectory distance.
//
// The first position is MyRand(rng, N). Before every further one, n_i is the distance of trajectory
// i to its nearest chosen centroid: Used_Distance_Func of the trajectory and the chosen centroid's
// copy, one value per trajectory computed in parallel and kept as the minimum (a distance that is
// not a number is passed over). An infinite n_i counts as M, the largest finite n_i of the unchosen
// trajectories (0 if there is none). The weight of an unchosen trajectory is (n_i / M)^2 when its
// n_i (so counted) is above 0, and every other weight is 0; dividing by M leaves the proportions as
// they are and keeps every weight within [0, 1]. The weights are summed in position order in
// double precision, W_i = w_0 + ... + w_i.
// - If W_{N-1} > 0: a draw r = MyRand(rng, 2^29) gives the target t = (r / 2^29) * W_{N-1}, and the
//   position is the lowest i with w_i > 0 and W_i > t (the last i with w_i > 0 if rounding leaves
//   none): i is picked with probability w_i / W_{N-1}.
// - Otherwise (every unchosen trajectory at distance 0): r = MyRand(rng, number of unchosen), and
//   the position is the r-th unchosen one (counted from 0) in position order.
// Each step is a fixed sequence of double operations on values that do not depend on the thread
// count, so a seed picks the same positions on every machine.
std::vector<int> TRIFCM::Spread_Start(Random& rng) {
    const int N = num_trajectories;
    const int C = num_clusters;
    const int kRange = 1 << 29;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<int> chosen;
    std::vector<char> taken(static_cast<size_t>(N), 0);
    std::vector<double> nearest(static_cast<size_t>(N), inf);
    std::vector<double> w(static_cast<size_t>(N)), sum(static_cast<size_t>(N));
    int pick = MyRand(rng, N);
    while (true) {
        chosen.push_back(pick);
        taken[static_cast<size_t>(pick)] = 1;
        if (static_cast<int>(chosen.size()) >= C) break;
        const std::unique_ptr<UnTra> c = copy_of(pick);
        agree(place_, [&] {
            parallel_for(count_held(), [&](size_t l) {
                const size_t i = first_held() + l;
                const double d = known_ ? known_->at[static_cast<size_t>(pick) * known_->n + i]
                                        : Used_Distance_Func(data->untras[l].get(), c.get());
                if (d < nearest[i]) nearest[i] = d;
            });
        });
        gather_rows(place_, nearest, 1);
        double M = 0.0;
        for (int i = 0; i < N; ++i) {
            const double n = nearest[static_cast<size_t>(i)];
            if (!taken[static_cast<size_t>(i)] && std::isfinite(n) && n > M) M = n;
        }
        double W = 0.0;
        for (int i = 0; i < N; ++i) {
            const size_t k = static_cast<size_t>(i);
            double v = std::isinf(nearest[k]) ? M : nearest[k];
            w[k] = !taken[k] && v > 0 ? (v / M) * (v / M) : 0.0;
            W += w[k];
            sum[k] = W;
        }
        pick = -1;
        if (W > 0) {
            const double target = static_cast<double>(MyRand(rng, kRange)) / kRange * W;
            for (int i = 0; i < N && pick < 0; ++i)
                if (w[static_cast<size_t>(i)] > 0 && sum[static_cast<size_t>(i)] > target) pick = i;
            for (int i = N - 1; i >= 0 && pick < 0; --i)
                if (w[static_cast<size_t>(i)] > 0) pick = i;
        } else {
            int r = MyRand(rng, N - static_cast<int>(chosen.size()));
            for (int i = 0; i < N && pick < 0; ++i)
                if (!taken[static_cast<size_t>(i)] && r-- == 0) pick = i;
        }
    }
    return chosen;
}

std::vector<int> TRIFCM::member_counts() const {
    std::vector<int> count(static_cast<size_t>(num_clusters), 0);
    for (int i = 0; i < num_trajectories; ++i) {
        const int b = assigned_cluster(static_cast<size_t>(i));
        if (b >= 0) ++count[static_cast<size_t>(b)];
    }
    return count;
}

// The nearest centroid of a trajectory is taken among the centroids that kept members and those
// already re-seeded, so that two emptied clusters become copies of two different trajectories. An
// infinite distance is the farthest; a distance that is not a number is passed over.
void TRIFCM::Reseed_Empty_Centroids(const std::vector<int>& members, int iteration) {
    const int N = num_trajectories;
    const int C = num_clusters;
    std::vector<int> emptied;
    for (int j = 0; j < C; ++j)
        if (members[static_cast<size_t>(j)] == 0) emptied.push_back(j);
    if (emptied.empty()) return;
    std::vector<char> live(static_cast<size_t>(C), 1);
    for (int j : emptied) live[static_cast<size_t>(j)] = 0;
    std::vector<double> nearest(static_cast<size_t>(N), std::numeric_limits<double>::infinity());
    agree(place_, [&] {
        parallel_for(count_held(), [&](size_t l) {
            const size_t i = first_held() + l;
            for (int j = 0; j < C; ++j) {
                if (!live[static_cast<size_t>(j)]) continue;
                const double d = Used_Distance_Func(data->untras[l].get(), centroids[static_cast<size_t>(j)]);
                if (d < nearest[i]) nearest[i] = d;
            }
        });
    });
    gather_rows(place_, nearest, 1);
    for (int j : emptied) {
        int far = 0;
        double best = -std::numeric_limits<double>::infinity();
        for (int i = 0; i < N; ++i) {
            if (nearest[static_cast<size_t>(i)] > best) {
                best = nearest[static_cast<size_t>(i)];
                far = i;
            }
        }
        std::unique_ptr<UnTra> c = copy_of(far);
        centroids[static_cast<size_t>(j)] = c.get();
        owned_[static_cast<size_t>(j)] = std::move(c);
        reseeds.push_back({iteration, j, far});
        UnTra* fresh = centroids[static_cast<size_t>(j)];
        agree(place_, [&] {
            parallel_for(count_held(), [&](size_t l) {
                const size_t i = first_held() + l;
                const double d = Used_Distance_Func(data->untras[l].get(), fresh);
                if (d < nearest[i]) nearest[i] = d;
            });
        });
        gather_rows(place_, nearest, 1);
    }
}

// Summed in double precision in the order i, then j.
double TRIFCM::objective() const {
    const size_t C = static_cast<size_t>(num_clusters);
    double J = 0.0;
    for (size_t i = 0; i < U.size(); ++i) {
        for (size_t j = 0; j < C; ++j) {
            const double u = U[i][j];
            if (u == 0.0 || i * C + j >= distances.size()) continue;
            double um = 1.0;
            for (int k = 0; k < fuzzifier; ++k) um *= u;
            J += um * distances[i * C + j];
        }
    }
    return J;
}

namespace {

// a is a better objective than b: lower, or a number where b is none.
bool lower(double a, double b) { return a < b || (std::isnan(b) && !std::isnan(a)); }

}  // namespace

// The starts run one after another, each with all the run's threads: a start's spread draws
// follow the previous start's, and the centroid growth keeps working values in the data
// trajectories' regions, so two starts cannot share the data at once.
void cluster_with_restarts(const FcmSettings& given, Random& rng, const FcmHooks* hooks, Result& r) {
    const int N = static_cast<int>(given.place.spread() ? given.place.total : given.data->trajectories.size());
    FcmSettings s = given;
    if (s.medoids) {
        if (s.place.spread())
            throw Error(Status::InvalidOption, "-medoids cannot be spread over processes; run it in one process\n");
        if (N > kMaxMedoidTrajectories)
            throw Error(Status::InvalidOption, "-medoids keeps the distance of every pair of trajectories and takes at most " +
                                                   std::to_string(kMaxMedoidTrajectories) + "; there are " +
                                                   std::to_string(N) + "\n");
        // The distances of every pair, computed by the first start and reused by the others.
        if (!s.pairs) s.pairs = std::make_shared<PairDistances>();
    }
    const int C = s.clusters;
    r.start_inits.clear();
    r.start_objectives.clear();
    r.start_iterations.clear();
    std::unique_ptr<TRIFCM> kept;
    double kept_J = 0.0;
    // Every start's partition, for the check that the best starts agree.
    std::vector<std::vector<int>> partitions;
    for (int k = 0; k < std::max(1, s.restarts); ++k) {
        FcmStart start;
        if (s.init == Init::Spread) {
            start.spread = &rng;
            start.reseed_empty = true;
        } else {
            const unsigned int step = static_cast<unsigned int>(N) / static_cast<unsigned int>(C);
            start = FcmStart::even(N, C, MyRand(rng, static_cast<int>(step)));
        }
        auto fcm = std::make_unique<TRIFCM>(s, start, hooks);
        const double J = fcm->objective();
        r.start_inits.push_back(fcm->start_positions.front());
        r.start_objectives.push_back(J);
        r.start_iterations.push_back(fcm->iterations);
        if (s.restarts > 1) partitions.push_back(fcm->cluster);
        if (!kept || lower(J, kept_J)) {
            kept = std::move(fcm);
            kept_J = J;
            r.kept_start = k;
        }
    }
    take_clustering(*kept, r);
    clustering_warnings(*kept, r.warnings);
    if (s.validity) r.validity.push_back(validity_of(*kept));
    if (s.restarts > 1) {
        std::vector<StartPartition> starts;
        for (size_t k = 0; k < partitions.size(); ++k) starts.push_back({r.start_objectives[k], &partitions[k]});
        int pair[2];
        r.start_agreement = best_starts_agreement(starts, pair);
        const std::string w = stability_warning(starts);
        if (!w.empty()) r.warnings.push_back(w);
        const std::string same = coinciding_centroids_warning(*kept);
        if (!same.empty()) r.warnings.push_back(same);
    }
}

}  // namespace untra
