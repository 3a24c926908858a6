#ifndef UNTRA_TRIFCM_H
#define UNTRA_TRIFCM_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db.h"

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

// One fuzzy c-means clustering run of uncertain trajectories, performed inside the constructor:
// Tr-FCM (centroids averaged in place) or RivOv-E-DED (`gfunc` 3, centroid trajectories). It only
// computes; the run's writers make its files and report lines.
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
    int gfunc;
    int dfunc;
    std::vector<double> changes;  // the change of every membership pass after the first
    double cpu_seconds = 0.0;     // processor time of the iterations
    std::vector<int> cluster;     // the final cluster of every trajectory: its first largest membership

    TRIFCM(db* data, Grid* grid, region* gap, int density_threshold, double diff_tol, double delta_sigma, int cl,
           int m, int gfunc, int dfunc, int init, const FcmHooks* hooks = nullptr);
    ~TRIFCM();
    TRIFCM(const TRIFCM&) = delete;
    TRIFCM& operator=(const TRIFCM&) = delete;

    double Used_Distance_Func(UnTra* a, UnTra* b);
    int Is_Example_Centroid(UnTra* t);
    double Update_Umatrix();
    void Update_Centroids();
    void Update_Centroids_Centra(Grid* grid, int density_threshold, double diff_tol, double delta_sigma);

    // The cluster of trajectory i for the centroid updates: the first largest membership above -1.
    int assigned_cluster(size_t i) const;

private:
    std::vector<std::unique_ptr<UnTra>> owned_;  // the centroid objects; `centroids` points to them
};

// A finished clustering's figures in a run's result: the assignment, the memberships, the centroid
// trajectories, the iterations, their changes and the processor time.
void take_clustering(const TRIFCM& fcm, Result& r);

}  // namespace untra

#endif
