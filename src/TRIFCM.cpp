#include "TRIFCM.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iostream>

#include "db.h"
#include "db/centra.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "db/wkt.h"
#include "grid.h"
#include "regions.h"
#include "similarity3cpp.h"
#include "spread/centra_growth.h"
#include "spread/exchange.h"
#include "Triple.h"
#include "utilities.h"
#include "utilities/ranks.h"
#include "utilities/threads.h"

namespace untra {

uint32_t spread_seed(uint32_t v) {
    // splitmix64's finaliser: nearby seeds (and clock values seconds apart) give unrelated states, so
    // the first draws, which grow slowly with the state, do not choose the same start.
    uint64_t z = static_cast<uint64_t>(v) + 0x9E3779B97F4A7C15ULL;
    // Without the constant added above, a seed of 0 would stay 0 through every shift and
    // multiplication.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z = z ^ (z >> 31);
    return static_cast<uint32_t>(z);
}

// The unsigned multiplication wraps modulo 2^32, which is the generator's modulus. From state 0
// the next state is 2531011, and its bits 16 to 30 give the draw 38.
int Random::next() {
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFF);
}

// Two 15-bit draws form a number below 2^30, which is cut into n equal ranges of length q. For n =
// 10, q is 107374182 and L is 1073741820, so only the top four values are drawn again; keeping
// them would give a quotient of 10, outside the range.
int MyRand(Random& rng, int n) {
    const long long q = 1073741824LL / n;
    const long long L = q * n;
    long long r;
    do {
        // The two draws are separate statements so that their order is fixed. Calling next() twice
        // in one expression would leave it to the compiler, and a seed could give different
        // results.
        const long long d1 = rng.next();
        const long long d2 = rng.next();
        r = d1 * 32768 + d2;
    } while (r >= L);
    return static_cast<int>(r / q);
}

namespace {

// The passes in a row that may leave J above the lowest of the loop before a keep_best loop ends:
// the centroid growth often raises J for a pass or two before it falls further.
constexpr int kPatience = 3;

}  // namespace

// With N = 10, C = 3 and init = 2 the step is 3 and the positions are 2, 5 and 8. An init in [0, N
// / C) keeps the last position below N. With fewer trajectories than clusters the step is 0 and
// all positions equal init.
FcmStart FcmStart::even(int N, int C, int init) {
    FcmStart start;
    const int s = N / C;
    for (int j = 0; j < C; ++j) start.positions.push_back(init + j * s);
    return start;
}

TRIFCM::TRIFCM(const FcmSettings& s, const FcmStart& start_rule, const FcmHooks* hooks)
    : data(s.data),
      grid(s.grid),
      gap(s.gap),
      num_clusters(s.clusters),
      num_slices(s.data->tau),
      num_trajectories(static_cast<int>(s.place.spread() ? s.place.total : s.data->trajectories.size())),
      tolerance(1.0),
      fuzzifier(s.m),
      iterations(0),
      side(s.grid->side),
      distance(s.distance),
      region_distance(s.region_distance),
      max_passes(s.max_passes),
      keep_best(s.keep_best),
      squares(s.squares),
      scatter(s.scatter),
      growth_limit(s.growth_limit),
      place_(s.place) {
    const int N = num_trajectories;
    const int C = num_clusters;
    U.assign(static_cast<size_t>(N), std::vector<double>(static_cast<size_t>(C), 0.0));
    gap->bound();
    const std::clock_t start = std::clock();

    // With the medoid search every distance is one of the pairs', computed by the run's first start.
    if (s.medoids && s.pairs) {
        if (s.pairs->n == 0) pair_distances(*s.pairs);
        known_ = s.pairs.get();
    }
    // Initial centroids: copies of data trajectories that share their regions, evenly spaced or
    // spread over the data.
    start_positions = start_rule.spread ? Spread_Start(*start_rule.spread) : start_rule.positions;
    for (int k : start_positions) {
        std::unique_ptr<UnTra> c = copy_of(k);
        centroids.push_back(c.get());
        owned_.push_back(std::move(c));
    }
    copies_ = start_positions;

    Update_Umatrix();
    double e = 2 * tolerance;
    // Inside the loop a centroid left without members may be re-seeded; the final update is kept as
    // it comes, since no membership pass follows it.
    auto update_centroids = [&](bool reseed) {
        std::vector<int> members;
        if (reseed) members = member_counts();
        if (distance == TrajectoryDistance::ERP || distance == TrajectoryDistance::DTW)
            Update_Centroids_Centra(grid, s.density_threshold, s.diff_tol, s.delta_sigma);
        else
            Update_Centroids();
        if (reseed) Reseed_Empty_Centroids(members, iterations);
    };
    // With keep_best: the best of the loop's passes (the fewest clusters without members, then the
    // lowest J), with the memberships and distances it came from, and the J of every pass, whose
    // return means the passes have come round to a partition seen before.
    double best_J = 0.0;
    int best_empty = 0;
    std::vector<std::vector<double>> best_U;
    std::vector<double> best_D;
    std::vector<double> seen;
    int stale = 0;
    if (known_) {
        Medoid_Passes(*known_, hooks);
        known_ = nullptr;
        e = 0.0;
    }
    while (e > tolerance && iterations < max_passes) {
        ++iterations;
        update_centroids(start_rule.reseed_empty);
        e = Update_Umatrix();
        changes.push_back(e);
        if (hooks && hooks->on_iteration) hooks->on_iteration(iterations, e);
        if (!keep_best) continue;
        const double J = objective();
        const bool again = std::find(seen.begin(), seen.end(), J) != seen.end();
        seen.push_back(J);
        const std::vector<int> members = member_counts();
        const int empty = static_cast<int>(std::count(members.begin(), members.end(), 0));
        if (best_pass == 0 || empty < best_empty || (empty == best_empty && J < best_J)) {
            best_J = J;
            best_empty = empty;
            best_U = U;
            best_D = distances;
            best_pass = iterations;
            stale = 0;
        } else if (again || ++stale >= kPatience) {
            stalled = true;
            break;
        }
    }
    if (keep_best && best_pass != 0 && best_pass != iterations) {
        U = std::move(best_U);
        distances = std::move(best_D);
    }
    update_centroids(false);
    ++iterations;
    const std::clock_t end = std::clock();
    cpu_seconds = static_cast<double>(end - start) / CLOCKS_PER_SEC;

    // The cluster of every trajectory: the first largest membership.
    cluster.assign(static_cast<size_t>(N), 0);
    for (int i = 0; i < N; ++i) {
        int b = 0;
        double best = U[static_cast<size_t>(i)][0];
        for (int j = 1; j < C; ++j) {
            if (U[static_cast<size_t>(i)][static_cast<size_t>(j)] > best) {
                best = U[static_cast<size_t>(i)][static_cast<size_t>(j)];
                b = j;
            }
        }
        cluster[static_cast<size_t>(i)] = b;
    }
}

TRIFCM::~TRIFCM() { centroids.clear(); }

double TRIFCM::Used_Distance_Func(UnTra* a, UnTra* b) {
    switch (distance) {
        case TrajectoryDistance::Euclidean:
            return a->EuclideanDistance(b, side, grid->max_cell_distance);
        case TrajectoryDistance::Combined: {
            const double E = a->ERPDistance(b, gap, side, region_distance, grid->max_cell_distance);
            std::vector<Triple> A(static_cast<size_t>(num_slices)), B(static_cast<size_t>(num_slices));
            for (int k = 0; k < num_slices; ++k) {
                A[static_cast<size_t>(k)].set_all(1.0, a->Mem[static_cast<size_t>(k)], a->NonMem[static_cast<size_t>(k)],
                                                  a->Hes[static_cast<size_t>(k)]);
                B[static_cast<size_t>(k)].set_all(1.0, b->Mem[static_cast<size_t>(k)], b->NonMem[static_cast<size_t>(k)],
                                                  b->Hes[static_cast<size_t>(k)]);
            }
            const double S = sim_N1(A.data(), B.data(), num_slices);
            return 0.8 * (1 - S) + 0.2 * E;
        }
        case TrajectoryDistance::ERP:
            return a->ERPDistance(b, gap, side, region_distance, grid->max_cell_distance);
        case TrajectoryDistance::DTW:
            return a->DTWDistance(b, side, region_distance, squares);
        case TrajectoryDistance::NormalizedEuclidean:
            return a->NormalizedEuclideanDistance(b, side, grid->max_cell_distance);
    }
    // A value outside the enumeration has no distance.
    return -1.0;
}

// Returns the lowest-numbered centroid at distance exactly 0 from t, or -1 if there is none; no
// tolerance is applied.
int TRIFCM::Is_Example_Centroid(UnTra* t) {
    for (int j = 0; j < num_clusters; ++j)
        if (Used_Distance_Func(t, centroids[static_cast<size_t>(j)]) == 0.0) return j;
    return -1;
}

std::vector<double> TRIFCM::coverage() {
    std::vector<double> out(static_cast<size_t>(num_trajectories) * 2, 0.0);
    agree(place_, [&] {
        parallel_for(count_held(), [&](size_t l) {
            const size_t i = first_held() + l;
            const UnTra* t = data->untras[l].get();
            int covered = 0;
            double span = 0.0;
            for (const region* r : t->regions) {
                if (!r || r->cells.empty()) continue;
                ++covered;
                span += std::max(r->max_x - r->min_x + 1, r->max_y - r->min_y + 1);
            }
            out[2 * i] = covered;
            out[2 * i + 1] = covered > 0 ? span / covered : 0.0;
        });
    });
    gather_rows(place_, out, 2);
    return out;
}

void TRIFCM::centroid_distances(std::vector<double>& D) {
    const size_t C = static_cast<size_t>(num_clusters);
    D.assign(static_cast<size_t>(num_trajectories) * C, 0.0);
    agree(place_, [&] {
        parallel_for(count_held(), [&](size_t l) {
            const size_t i = first_held() + l;
            UnTra* a = data->untras[l].get();
            for (size_t j = 0; j < C; ++j) D[i * C + j] = Used_Distance_Func(a, centroids[j]);
        });
    });
    gather_rows(place_, D, C);
}

double TRIFCM::Update_Umatrix() {
    const int N = num_trajectories;
    const int C = num_clusters;
    const double p = 1.0 / (1 - fuzzifier);
    // Every distance of the pass, computed once and in parallel; the sums below run in the serial
    // order. Spread over processes, each computes the rows of its trajectories and all share them.
    std::vector<double>& D = distances;
    D.resize(static_cast<size_t>(N) * C);
    agree(place_, [&] {
        parallel_for(count_held(), [&](size_t l) {
            const size_t i = first_held() + l;
            UnTra* a = data->untras[l].get();
            if (known_) {
                for (int j = 0; j < C; ++j)
                    D[i * C + j] = known_->at[static_cast<size_t>(copies_[static_cast<size_t>(j)]) * known_->n + i];
                return;
            }
            for (int j = 0; j < C; ++j) D[i * C + j] = Used_Distance_Func(a, centroids[static_cast<size_t>(j)]);
        });
    });
    gather_rows(place_, D, static_cast<size_t>(C));
    // The memberships of a block of rows are computed in parallel, each row from its own distances;
    // the change adds up their squared differences in the serial order, row after row.
    long double E = 0;
    const size_t rows = static_cast<size_t>(N);
    const size_t block = 1024 * static_cast<size_t>(std::max(1, thread_count()));
    std::vector<double> terms;
    std::vector<char> counted;
    for (size_t from = 0; from < rows; from += block) {
        const size_t n = std::min(block, rows - from);
        terms.assign(n * static_cast<size_t>(C), 0.0);
        counted.assign(n, 0);
        parallel_for(n, [&](size_t r) {
            const size_t i = from + r;
            const double* Di = &D[i * C];
            std::vector<double>& Ui = U[i];
            int k = -1;
            for (int j = 0; j < C && k == -1; ++j)
                if (Di[j] == 0.0) k = j;
            if (k != -1) {
                for (int j = 0; j < C; ++j) Ui[static_cast<size_t>(j)] = j == k ? 1.0 : 0.0;
                return;
            }
            long double S = 0;
            for (int j = 0; j < C; ++j)
                if (Di[j] > 0) S += static_cast<long double>(std::pow(Di[j], p));
            double* t = &terms[r * C];
            for (int j = 0; j < C; ++j) {
                const double d = Di[j];
                double u;
                if (S != 0)
                    u = static_cast<double>(static_cast<long double>(std::pow(d, p)) / S);
                else
                    u = d;
                const double diff = Ui[static_cast<size_t>(j)] - u;
                t[j] = diff * diff;
                Ui[static_cast<size_t>(j)] = u;
            }
            counted[r] = 1;
        });
        for (size_t r = 0; r < n; ++r) {
            if (!counted[r]) continue;
            for (int j = 0; j < C; ++j) E += static_cast<long double>(terms[r * C + static_cast<size_t>(j)]);
        }
    }
    return static_cast<double>(E);
}

// Returns -1 when no membership compares above -1, as with -1 throughout or values that are not
// numbers. Both centroid updates and member_counts skip such a trajectory.
int TRIFCM::assigned_cluster(size_t i) const {
    double best = -1.0;
    int b = -1;
    for (int j = 0; j < num_clusters; ++j) {
        if (U[i][static_cast<size_t>(j)] > best) {
            best = U[i][static_cast<size_t>(j)];
            b = j;
        }
    }
    return b;
}

// Sets each centroid to the plain mean of its members, slice by slice. Only Mem, NonMem and Hes
// change; the regions and times stay those of the trajectory the centroid was copied from.
void TRIFCM::Update_Centroids() {
    const int C = num_clusters;
    const int R = num_slices;
    std::vector<int> count(static_cast<size_t>(C), 0);
    for (UnTra* c : centroids) {
        for (int r = 0; r < R; ++r) {
            c->Mem[static_cast<size_t>(r)] = 0.0;
            c->NonMem[static_cast<size_t>(r)] = 0.0;
            c->Hes[static_cast<size_t>(r)] = 0.0;
        }
    }
    // Spread over processes, the sums run through the processes in order: each receives the sums of
    // the positions before its own, adds its members and passes them on; the last shares them.
    auto pack_sums = [&] {
        // The order written here, counts first and then three values per slice of each centroid,
        // must match the order unpack_sums reads.
        Packer p;
        p.put_array(count.data(), count.size());
        for (UnTra* c : centroids)
            for (int r = 0; r < R; ++r) {
                p.put<double>(c->Mem[static_cast<size_t>(r)]);
                p.put<double>(c->NonMem[static_cast<size_t>(r)]);
                p.put<double>(c->Hes[static_cast<size_t>(r)]);
            }
        return p.bytes;
    };
    auto unpack_sums = [&](const std::string& bytes) {
        Unpacker u(bytes);
        count = u.get_array<int>();
        for (UnTra* c : centroids)
            for (int r = 0; r < R; ++r) {
                c->Mem[static_cast<size_t>(r)] = u.get<double>();
                c->NonMem[static_cast<size_t>(r)] = u.get<double>();
                c->Hes[static_cast<size_t>(r)] = u.get<double>();
            }
    };
    const int K = place_.size();
    // Passing running sums along, rather than adding up separate partial sums, keeps the additions
    // in position order, so rounding matches a single process. With three processes, 0 sends to 1,
    // 1 adds and sends to 2, and 2 broadcasts the totals.
    if (place_.spread() && place_.rank() > 0) unpack_sums(place_.ranks->receive(place_.rank() - 1));
    for (size_t l = 0; l < count_held(); ++l) {
        const size_t i = first_held() + l;
        const int b = assigned_cluster(i);
        if (b < 0) continue;
        UnTra* c = centroids[static_cast<size_t>(b)];
        const UnTra* t = data->untras[l].get();
        for (int r = 0; r < R; ++r) {
            c->Mem[static_cast<size_t>(r)] += t->Mem[static_cast<size_t>(r)];
            c->NonMem[static_cast<size_t>(r)] += t->NonMem[static_cast<size_t>(r)];
            c->Hes[static_cast<size_t>(r)] += t->Hes[static_cast<size_t>(r)];
        }
        ++count[static_cast<size_t>(b)];
    }
    if (place_.spread()) {
        if (place_.rank() < K - 1) place_.ranks->send(pack_sums(), place_.rank() + 1);
        std::string sums;
        if (place_.rank() == K - 1) sums = pack_sums();
        place_.ranks->broadcast(sums, K - 1);
        // The last process already holds the totals; the others replace their partial sums and
        // counts before anyone divides.
        if (place_.rank() != K - 1) unpack_sums(sums);
    }
    for (int j = 0; j < C; ++j) {
        UnTra* c = centroids[static_cast<size_t>(j)];
        const int n = count[static_cast<size_t>(j)];
        for (int r = 0; r < R; ++r) {
            // Two members with Mem 0.2 and 0.6 give 0.4. A cluster without members cannot be
            // divided by its count and gets the fixed values 0, 1, 0 in every slice.
            if (n >= 1) {
                c->Mem[static_cast<size_t>(r)] /= n;
                c->NonMem[static_cast<size_t>(r)] /= n;
                c->Hes[static_cast<size_t>(r)] /= n;
            } else {
                c->Mem[static_cast<size_t>(r)] = 0.0;
                c->NonMem[static_cast<size_t>(r)] = 1.0;
                c->Hes[static_cast<size_t>(r)] = 0.0;
            }
        }
    }
}

void TRIFCM::Update_Centroids_Centra(Grid* g, int density_threshold, double diff_tol, double delta_sigma) {
    const int C = num_clusters;
    std::vector<std::vector<UnTra*>> members(static_cast<size_t>(C));
    for (size_t l = 0; l < count_held(); ++l) {
        const int b = assigned_cluster(first_held() + l);
        if (b >= 0) members[static_cast<size_t>(b)].push_back(data->untras[l].get());
    }
    if (scatter) {
        // -growth_scatter: each cluster's centroid grows from its members whose own scatter is at most
        // growth_limit; a cluster none of whose members is that certain on any process grows from all
        // of them.
        const double most = growth_limit;
        std::vector<std::vector<UnTra*>> certain(static_cast<size_t>(C));
        for (size_t l = 0; l < count_held() && l < scatter->size(); ++l) {
            const int b = assigned_cluster(first_held() + l);
            if (b >= 0 && (*scatter)[l] <= most) certain[static_cast<size_t>(b)].push_back(data->untras[l].get());
        }
        for (size_t j = 0; j < certain.size(); ++j)
            if (any_rank(place_, !certain[j].empty())) members[j] = std::move(certain[j]);
    }
    // One CenTra per cluster; the clusters share no member, so they are grown together.
    std::vector<std::unique_ptr<UnTra>> fresh = CenTra_lists_ranks(members, data, g, num_slices,
                                                                   static_cast<float>(delta_sigma), density_threshold,
                                                                   diff_tol, region_distance, place_);
    centroids.clear();
    for (auto& c : fresh) centroids.push_back(c.get());
    // The previous centroids are no longer referred to; the regions they shared with data
    // trajectories belong to those trajectories and stay.
    owned_ = std::move(fresh);
}

// Expects a finished run and copies its figures into r, so r does not depend on fcm's lifetime for
// the memberships or assignment.
void take_clustering(const TRIFCM& fcm, Result& r) {
    const int N = fcm.num_trajectories;
    const int C = fcm.num_clusters;
    r.clusters = C;
    r.assignment = fcm.cluster;
    r.memberships.resize(static_cast<size_t>(N) * static_cast<size_t>(C));
    // Memberships are flattened row by row: with three clusters, trajectory 2 and cluster 1 land
    // at index 7.
    for (int i = 0; i < N; ++i)
        for (int j = 0; j < C; ++j)
            r.memberships[static_cast<size_t>(i) * C + j] = fcm.U[static_cast<size_t>(i)][static_cast<size_t>(j)];
    // Cleared first so that a result filled before does not keep its old centroids.
    r.centroids.clear();
    for (const UnTra* c : fcm.centroids) r.centroids.push_back(to_public(*c));
    r.iterations = fcm.iterations;
    r.changes = fcm.changes;
    r.cpu_seconds = fcm.cpu_seconds;
    r.initial_centroids = fcm.start_positions;
    r.init = fcm.start_positions.empty() ? 0 : fcm.start_positions.front();
    // The objective pairs U with the distances it was computed from, not with distances to the
    // centroids stored above, which were updated once more afterwards.
    r.objective = fcm.objective();
    r.preparation.side = fcm.side;
}

}  // namespace untra
