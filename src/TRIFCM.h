// Fuzzy c-means over uncertain trajectories (Tr-FCM and RivOv-E-DED): the clustering object
// TRIFCM, the random generator of a run and its starts, and the restarts that keep the best start.
//
// A run alternates two updates from C initial centroids (copies of trajectories) until the change
// of the memberships is at most the tolerance (1.0) or max_passes (-max_iter, 10) passes are done:
// - the membership pass computes the N x C distances D (-gfunc, over the region distance -dfunc)
//   and sets u_ij = D_ij^p / sum_k D_ik^p with p = 1 / (1 - m); at m = 2 the distances (1, 3) of
//   one trajectory give the memberships (1/1, 1/3) / (4/3) = (0.75, 0.25), and a distance 0 takes
//   membership 1 alone. The change is the sum of the squared differences to the pass before.
// - the centroid update averages the members' slices in place (Tr-FCM) or grows one centroid
//   trajectory per cluster from the dense cells of its members (RivOv-E-DED, db/centra.h).
//
// The centroid growth does not always lower J = sum u_ij^m D_ij, and its passes can cycle through a
// few partitions until the limit. With keep_best the loop keeps the memberships and distances of the
// best pass: the one that leaves the fewest clusters without members and, among those, has the
// lowest J (the initial centroids, copies of trajectories, do not count; a J that falls because
// clusters emptied is no better partition). It ends once three passes in a row have not bettered it, or at once when a pass's J is one seen before (the
// passes have come round to an earlier partition); the kept pass's memberships then make the final
// centroids.
//
// Cost: a membership pass is N x C distances of O(tau^2) each (ERP's table), spread over the
// run's threads; the centroid growth is O(c^2) region distances per slice for c candidates.
#ifndef UNTRA_TRIFCM_H
#define UNTRA_TRIFCM_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db.h"
#include "db/untra.h"
#include "grid.h"
#include "TRIFCM/medoids.h"
#include "regions.h"
#include "untra/options.hpp"
#include "utilities/ranks.h"

namespace untra {

// The generator's starting state for a seed value (splitmix64's finaliser, low 32 bits).
uint32_t spread_seed(uint32_t v);

// The random generator of one run: a 32-bit linear congruential generator whose draws are
// (state >> 16) & 0x7FFF after state = state * 214013 + 2531011.
struct Random {
    uint32_t state = 0;

    Random() = default;
    // A generator seeded with the value v: its state starts at spread_seed(v).
    static Random seeded(uint32_t v) { return Random{spread_seed(v)}; }
    explicit Random(uint32_t raw_state) : state(raw_state) {}

    // The next draw, in [0, 32767].
    int next();
};

// A uniformly distributed integer in [0, n), for 1 <= n < 1073741823, from two draws of `rng` per
// try (tries above the largest multiple of n are drawn again).
int MyRand(Random& rng, int n);

// Called after every iteration of a clustering with its number and the change of its membership
// pass; it may throw to stop the run.
struct FcmHooks {
    std::function<void(int iteration, double change)> on_iteration;
};

// How a clustering run starts: the positions of its initial centroids, given or drawn by the spread
// rule, and whether a centroid that an update leaves without members is re-seeded.
struct FcmStart {
    std::vector<int> positions;  // one per cluster; used when `spread` is null
    Random* spread = nullptr;    // when set, the positions are drawn by the spread rule from it
    bool reseed_empty = false;

    // Today's rule: positions init, init + N / C, ..., init + (C - 1) (N / C).
    static FcmStart even(int N, int C, int init);
};

// A centroid replaced during the iterations because the update before had left it without members.
struct FcmReseed {
    int iteration;  // the loop pass whose update left it empty
    int cluster;
    int position;   // the trajectory it became a copy of
};

// The settings of a clustering run, as the run passes them to every start: the data, and the
// numbers and choices of the command line. The defaults are those of a RivOv-E-DED run of one
// cluster with the program's fuzzifier, region distance and start.
struct FcmSettings {
    db* data = nullptr;
    Grid* grid = nullptr;
    region* gap = nullptr;
    int density_threshold = 0;  // the count from which a cell is dense, for the centroid growth
    double diff_tol = 0.0;      // -diff: a sample grows a centroid when more of its cells are dense
    double delta_sigma = 0.0;   // -delta_sigma: the largest change of spread a merge may make
    int clusters = 1;           // -cl
    int m = 2;                  // the fuzzifier
    TrajectoryDistance distance = TrajectoryDistance::ERP;                  // -gfunc
    RegionDistance region_distance = RegionDistance::ExtentDissimilarity;  // -dfunc
    Init init = Init::Even;     // -init: how the starts of cluster_with_restarts are drawn
    int restarts = 1;           // -restarts: the starts of cluster_with_restarts
    int max_passes = 10;        // -max_iter: the loop's membership passes at most
    bool validity = false;      // whether cluster_with_restarts adds the kept start's ValidityRow
    bool keep_best = false;     // -keep_best: end at the pass of the lowest J (see TRIFCM)
    // -medoids: the passes move medoids (TRIFCM/medoids.h) over the distances of every pair, which
    // the first start computes into `pairs` (when empty) and the later starts reuse; the centroid
    // trajectories are grown once, from the final memberships.
    bool medoids = false;
    std::shared_ptr<PairDistances> pairs;
    bool squares = false;       // -squares: -gfunc 4 adds the squares of its region distances

    Placement place;            // where `data`'s trajectories lie among all of them
    // -growth_scatter: with a scatter per trajectory of `data` (db/scatter.h), the centroid growth
    // of a cluster leaves out its members whose scatter exceeds growth_limit (in the data's units),
    // unless that would leave it none. Null: every member grows the centroid.
    const std::vector<double>* scatter = nullptr;
    double growth_limit = 0.0;
};

// One fuzzy c-means clustering run of uncertain trajectories, performed inside the constructor:
// Tr-FCM (centroids averaged in place) or RivOv-E-DED (the ERP distance, centroid trajectories). It
// only computes; the run's writers make its files and report lines.
class TRIFCM {
public:
    std::vector<UnTra*> centroids;
    std::vector<std::vector<double>> U;  // U[i][j]: membership of trajectory i in cluster j
    db* data;
    Grid* grid;
    region* gap;
    int num_clusters;
    int num_slices;
    int num_trajectories;
    double tolerance;
    int fuzzifier;
    int iterations;
    double side;
    TrajectoryDistance distance;
    RegionDistance region_distance;
    std::vector<double> changes;  // the change of every membership pass after the first
    int max_passes;               // the loop's limit of membership passes
    bool keep_best;               // whether the loop keeps the pass of the lowest J
    bool squares;                 // -squares: DTW adds the squares of its region distances
    // With keep_best: the loop pass whose memberships were kept, and whether the loop ended because
    // J had stopped falling (with -medoids: because the centres settled or J stopped falling).
    int best_pass = 0;
    bool stalled = false;
    double cpu_seconds = 0.0;     // processor time of the iterations
    std::vector<int> cluster;     // the final cluster of every trajectory: its first largest membership

    std::vector<int> start_positions;  // the positions the initial centroids were copied from
    std::vector<double> distances;     // N x C, row-major: the distances of the last membership pass
    std::vector<FcmReseed> reseeds;    // in the order they happened
    const std::vector<double>* scatter = nullptr;  // FcmSettings::scatter
    double growth_limit = 0.0;

    // The run of `settings` from `start` (its init and restarts are those of cluster_with_restarts
    // and not read here). With a placement spread over processes, `settings.data` holds this
    // process's block of the trajectories; U, the distances and the centroids are those of all of
    // them on every process.
    TRIFCM(const FcmSettings& settings, const FcmStart& start, const FcmHooks* hooks = nullptr);
    ~TRIFCM();
    TRIFCM(const TRIFCM&) = delete;
    TRIFCM& operator=(const TRIFCM&) = delete;

    double Used_Distance_Func(UnTra* a, UnTra* b);
    int Is_Example_Centroid(UnTra* t);
    double Update_Umatrix();
    // Per trajectory, N x 2 row-major on every process: the number of its slices that have cells, and
    // the mean larger side (in cells) of those slices' region extents (0 without any).
    std::vector<double> coverage();
    // The N x C distances (row-major) of every trajectory to the current centroids, on every process.
    void centroid_distances(std::vector<double>& D);
    void Update_Centroids();
    void Update_Centroids_Centra(Grid* grid, int density_threshold, double diff_tol, double delta_sigma);

    // The passes of the medoid search from the start positions (TRIFCM/medoids.h), after the first
    // membership pass; the centroids are then copies of the final medoids.
    void Medoid_Passes(const PairDistances& pairs, const FcmHooks* hooks);
    // Fills `pairs` with the distances of every pair of the run's trajectories (not spread over
    // processes).
    void pair_distances(PairDistances& pairs);
    std::vector<int> medoids;  // with -medoids: the positions of the final medoids

    // The cluster of trajectory i for the centroid updates: the first largest membership above -1.
    int assigned_cluster(size_t i) const;

    // The initial positions by the spread rule (TRIFCM/starts.cpp explains the draw).
    std::vector<int> Spread_Start(Random& rng);
    // Replaces every centroid whose cluster has no member in `members` (the member counts the last
    // update was made from) by a copy of the trajectory farthest from its nearest centroid.
    void Reseed_Empty_Centroids(const std::vector<int>& members, int iteration);
    // The number of trajectories of every cluster by assigned_cluster.
    std::vector<int> member_counts() const;
    // J = sum over i and j of U[i][j]^m * D(i, j), with the memberships and the distances of the last
    // membership pass; a term whose membership is 0 adds nothing, even at an infinite distance.
    double objective() const;

private:
    // A centroid that copies trajectory k: its id is k and it shares k's sample regions. When the
    // trajectories are spread, the process holding k sends the copy to all.
    std::unique_ptr<UnTra> copy_of(int k) const;
    // The trajectory at position i, which this process holds.
    UnTra* held(size_t i) const { return data->untras[i - place_.first].get(); }
    // The positions this process holds: first_ .. first_ + data->untras.size() - 1.
    size_t first_held() const { return place_.first; }
    size_t count_held() const { return data->untras.size(); }

    Placement place_;
    // During the medoid search: the distances of every pair, and the position every centroid is a
    // copy of, so that the start and the membership passes look their distances up.
    const PairDistances* known_ = nullptr;
    std::vector<int> copies_;

    std::vector<std::unique_ptr<UnTra>> owned_;  // the centroid objects; `centroids` points to them
};

// `s.restarts` starts drawn one after another from `rng` (Init::Even: init = MyRand(N / C) each;
// Init::Spread: the spread rule, with empty centroids re-seeded), each run to its end; the start
// with the lowest objective is kept (ties and non-numbers to the earlier start). Fills `r` with the
// kept start's clustering, every start's figures and the kept start's warnings.
void cluster_with_restarts(const FcmSettings& s, Random& rng, const FcmHooks* hooks, Result& r);

// A finished clustering's figures in a run's result: the assignment, the memberships, the centroid
// trajectories, the iterations, their changes and the processor time.
void take_clustering(const TRIFCM& fcm, Result& r);

}  // namespace untra

#endif
