// Microbenchmarks of the kernels on real objects: the data are loaded and prepared by the library's
// own classes (db, Grid, interpolation, locations and densities, load_untras, compute_Uncertainty),
// exactly as a clustering run prepares them, and the kernels are then timed on those objects.
//
// Data (copied into a scratch folder first, because the loader writes an echo file beside its input):
//   UNTRA_BENCH_DATA       kernels, ERP, membership update, CenTra
//                          (default: the shared hurricanes_large_tn.txt, else examples/hurricanes_small_tn.txt)
//   UNTRA_BENCH_PREP_DATA  preparation stage (default: the shared geolife_large_tn.txt, else the example)
//   UNTRA_BENCH_SIDE       -side of the grid (default -100: 1/100 of the longer extent)
// Any file in the input format serves, e.g. one written by bench/gen_synthetic.py.
//
// Counters: time_per_cell is the time per ERP table cell, time_per_distance the time per region
// distance or per trajectory distance. Multi-threaded cases are timed in wall-clock time (real_time).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "db.h"
#include "db/centra.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "TRIFCM.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace fs = std::filesystem;
using namespace untra;

namespace {

// The region distance of the benchmarks that do not vary it: -dfunc 2.
constexpr RegionDistance kMbr = RegionDistance::ExtentDissimilarity;

// ---- data -------------------------------------------------------------------------------------

std::string g_scratch;  // scratch folder for the copies of the inputs

std::string env_or(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::string(v) : fallback;
}

std::string first_existing(std::initializer_list<std::string> paths) {
    for (const auto& p : paths)
        if (fs::exists(p)) return p;
    return std::string();
}

// A copy of `path` in the scratch folder (made once).
std::string scratch_copy(const std::string& path) {
    if (g_scratch.empty()) {
        char tmpl[] = "/tmp/untra_bench_XXXXXX";
        const char* d = ::mkdtemp(tmpl);
        if (!d) throw std::runtime_error("cannot make a scratch folder");
        g_scratch = d;
    }
    const std::string copy = g_scratch + "/" + fs::path(path).filename().string();
    if (!fs::exists(copy)) fs::copy_file(path, copy);
    return copy;
}

struct StageTimes {
    double load = 0, bounds = 0, density = 0, untras = 0, uncertainty = 0;
};

// A data set prepared as the clustering and centroid runs prepare it.
struct Prepared {
    std::unique_ptr<db> work;
    std::unique_ptr<Grid> grid;
    std::unique_ptr<region> gap, top;
    int density_threshold = 0;
    int tau = 0;
    double side = 0;
    size_t samples = 0;
};

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The preparation of a clustering run: two loads (reference and working database), the grid, the
// interpolated bounds, the cell densities, the uncertain trajectories of both and the uncertainty
// values. `copy` is a file in the scratch folder.
std::unique_ptr<Prepared> prepare(const std::string& copy, int tau, double side, double epsilon, double min_support,
                                  StageTimes* times = nullptr) {
    StageTimes local;
    StageTimes& st = times ? *times : local;
    auto p = std::make_unique<Prepared>();
    p->tau = tau;

    auto t0 = std::chrono::steady_clock::now();
    auto ref = std::make_unique<db>(copy.c_str());
    p->work = std::make_unique<db>(copy.c_str());
    st.load += seconds_since(t0);
    db& work = *p->work;
    if (!work.load_error.empty() || work.trajectories.empty())
        throw std::runtime_error(copy + ": cannot be loaded: " + work.load_error);
    GridLayout lay = GridLayout::plan(work.min_x, work.min_y, work.max_x, work.max_y, side);
    if (lay.status != GridLayout::Ok) throw std::runtime_error(lay.message());
    ref->side = side;
    work.side = side;
    const int N = static_cast<int>(work.trajectories.size());
    p->density_threshold = static_cast<int>(std::ceil(N * min_support));
    for (auto& t : work.trajectories) p->samples += t->points.size();

    t0 = std::chrono::steady_clock::now();
    p->grid = std::make_unique<Grid>(work.min_x, work.min_y, work.max_x, work.max_y, work.side);
    Grid& grid = *p->grid;
    ref->interpolation(&grid, 0.0, p->density_threshold, 1);
    work.interpolation(&grid, epsilon, p->density_threshold, 1);
    st.bounds += seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    {
        Grid traversal(work.min_x, work.min_y, work.max_x, work.max_y, work.side);
        for (auto& t : work.trajectories) {
            std::vector<Cell*> L = t->locations(&traversal);
            grid.compute_density(L);
            for (Cell* c : L) c->count = 0;
        }
    }
    st.density += seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    ref->load_untras(tau, &grid);
    work.load_untras(tau, &grid);
    st.untras += seconds_since(t0);

    t0 = std::chrono::steady_clock::now();
    work.compute_Uncertainty(ref.get(), &grid);
    st.uncertainty += seconds_since(t0);
    ref.reset();

    // The gap and top corner regions and the maximal cell distance, as the run driver lays them.
    const double s = grid.side;
    p->side = s;
    const int x0 = static_cast<int>(std::floor((grid.min_x - 2 * s) / s));
    const int y0 = static_cast<int>(std::floor((grid.min_y - 2 * s) / s));
    const int x1 = static_cast<int>(std::floor((grid.max_x + 2 * s) / s));
    const int y1 = static_cast<int>(std::floor((grid.max_y + 2 * s) / s));
    p->gap = std::make_unique<region>(std::vector<Cell*>{grid.getCell(x0, y0)});
    p->top = std::make_unique<region>(std::vector<Cell*>{grid.getCell(x1, y1)});
    p->gap->bound();
    p->top->bound();
    grid.max_cell_distance = p->gap->min_distance(p->top.get(), s);
    return p;
}

std::string g_data, g_prep_data;
double g_side = -100;

// Prepared data sets, made once per (file, tau) for the whole process.
Prepared& prepared(const std::string& path, int tau) {
    static std::map<std::pair<std::string, int>, std::unique_ptr<Prepared>> cache;
    auto& slot = cache[{path, tau}];
    if (!slot) slot = prepare(scratch_copy(path), tau, g_side, 0.0, 0.05);
    return *slot;
}

// A fixed pseudo-random sequence for picking pairs.
struct Lcg {
    uint64_t s;
    explicit Lcg(uint64_t seed) : s(seed) {}
    size_t below(size_t n) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<size_t>((s >> 33) % n);
    }
};

std::vector<region*> real_regions(Prepared& p) {
    std::vector<region*> out;
    for (auto& u : p.work->untras)
        for (region* r : u->regions)
            if (r->id != -1 && !r->cells.empty()) out.push_back(r);
    return out;
}

// A counter of the time per unit of work (a table cell, a distance): shown as e.g. "7.5ns", written
// in seconds to the JSON and CSV reports.
void set_time_per(benchmark::State& state, const char* name, double units_per_iteration) {
    state.counters[name] = benchmark::Counter(units_per_iteration,
                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- region distances ---------------------------------------------------------------------------

enum RegionKind { kMinExtent, kMbrExtent, kDir, kMinRecompute, kMbrRecompute };

void BM_RegionDistance(benchmark::State& state, RegionKind kind) {
    Prepared& p = prepared(g_data, 32);
    std::vector<region*> rs = real_regions(p);
    if (rs.size() < 2) {
        state.SkipWithError("no sample regions");
        return;
    }
    // Pairs drawn from a pool of 128 regions of the data set, so that the kernel, not the memory
    // latency of scattered regions, is timed.
    constexpr size_t kPool = 128, kPairs = 4096;
    Lcg rng(12345);
    std::vector<region*> pool;
    for (size_t k = 0; k < kPool; ++k) pool.push_back(rs[rng.below(rs.size())]);
    std::vector<std::pair<region*, region*>> pairs;
    double cells = 0;
    for (size_t k = 0; k < kPairs; ++k) {
        pairs.emplace_back(pool[rng.below(kPool)], pool[rng.below(kPool)]);
        cells += pairs.back().first->cells.size();
    }
    const double side = p.side;
    for (auto _ : state) {
        double sum = 0;
        for (auto& [a, b] : pairs) {
            switch (kind) {
                case kMinExtent: sum += a->min_distance_extent(*b, side); break;
                case kMbrExtent: sum += a->mbr_distance_extent(*b, side); break;
                case kDir: sum += a->dir_distance(b, side); break;
                case kMinRecompute: sum += a->min_distance(b, side); break;
                case kMbrRecompute: sum += a->mbr_distance(b, side); break;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    set_time_per(state, "time_per_distance", static_cast<double>(kPairs));
    state.counters["cells_per_region"] = cells / kPairs;
}

// ---- ERP ----------------------------------------------------------------------------------------

// ERPDistance over pairs of uncertain trajectories of tau regions (state.range(0) = tau,
// state.range(1) = dfunc: 1 minimum distance, 2 MBR distance).
void BM_ERP(benchmark::State& state) {
    const int tau = static_cast<int>(state.range(0));
    const RegionDistance dfunc = static_cast<RegionDistance>(state.range(1));
    Prepared& p = prepared(g_data, tau);
    auto& us = p.work->untras;
    if (us.size() < 2) {
        state.SkipWithError("fewer than two trajectories");
        return;
    }
    constexpr size_t kPairs = 256;
    std::vector<std::pair<UnTra*, UnTra*>> pairs;
    Lcg rng(777);
    size_t real = 0, all = 0;
    for (size_t k = 0; k < kPairs; ++k) {
        size_t i = rng.below(us.size()), j = rng.below(us.size() - 1);
        if (j >= i) ++j;
        pairs.emplace_back(us[i].get(), us[j].get());
        for (region* r : us[i]->regions) {
            if (r->id != -1) ++real;
            ++all;
        }
    }
    const double mcd = p.grid->max_cell_distance;
    size_t k = 0;
    for (auto _ : state) {
        auto& pr = pairs[k];
        k = (k + 1) % kPairs;
        double d = pr.first->ERPDistance(pr.second, p.gap.get(), p.side, dfunc, mcd);
        benchmark::DoNotOptimize(d);
    }
    set_time_per(state, "time_per_cell", static_cast<double>(tau) * tau);
    state.counters["real_regions"] = static_cast<double>(real) / static_cast<double>(all);
}

// For comparison: a tight scalar dynamic-programming kernel with the same costs (MBR distance,
// empty regions free), on flat arrays of extents made once. Not the library's code: it shows what
// this machine does per cell when nothing but the table is computed.
struct Extent {
    int min_x, max_x, min_y, max_y;
    double w, h;  // width and height in metres
    bool real;
};

inline double mbr_cost(const Extent& a, const Extent& b, double side) {
    const double W = (double(std::max(a.max_x, b.max_x)) - std::min(a.min_x, b.min_x)) * side;
    const double H = (double(std::max(a.max_y, b.max_y)) - std::min(a.min_y, b.min_y)) * side;
    if (W == 0 && H == 0) return 0;
    if (W == 0) return 1 - ((a.h + b.h) / (4 * H) + 0.5);
    if (H == 0) return 1 - ((a.w + b.w) / (4 * W) + 0.5);
    return 1 - ((a.w + b.w) / (4 * W) + (a.h + b.h) / (4 * H));
}

void BM_ERP_ScalarReference(benchmark::State& state) {
    const int tau = static_cast<int>(state.range(0));
    Prepared& p = prepared(g_data, tau);
    auto& us = p.work->untras;
    const double side = p.side;
    constexpr size_t kPairs = 256;
    auto extent = [&](const region& r) {
        return Extent{r.min_x, r.max_x, r.min_y, r.max_y, (double(r.max_x) - r.min_x) * side,
                      (double(r.max_y) - r.min_y) * side, r.id != -1};
    };
    auto extents = [&](const UnTra& u) {
        std::vector<Extent> e;
        for (region* r : u.regions) e.push_back(extent(*r));
        return e;
    };
    std::vector<std::pair<std::vector<Extent>, std::vector<Extent>>> pairs;
    Lcg rng(777);
    for (size_t k = 0; k < kPairs; ++k) {
        size_t i = rng.below(us.size()), j = rng.below(us.size() - 1);
        if (j >= i) ++j;
        pairs.emplace_back(extents(*us[i]), extents(*us[j]));
    }
    const Extent gap = extent(*p.gap);
    std::vector<double> prev(static_cast<size_t>(tau) + 1), row(static_cast<size_t>(tau) + 1),
        left(static_cast<size_t>(tau) + 1);
    size_t k = 0;
    for (auto _ : state) {
        const auto& [A, B] = pairs[k];
        k = (k + 1) % kPairs;
        const size_t n = A.size(), m = B.size();
        for (size_t j = 1; j <= m; ++j) left[j] = B[j - 1].real ? mbr_cost(gap, B[j - 1], side) : 0.0;
        std::fill(prev.begin(), prev.end(), 0.0);
        row[0] = 0;
        for (size_t i = 1; i <= n; ++i) {
            const Extent& a = A[i - 1];
            const double up = a.real ? mbr_cost(a, gap, side) : 0.0;
            for (size_t j = 1; j <= m; ++j) {
                const Extent& b = B[j - 1];
                const bool both = a.real && b.real;
                double best = prev[j] + up;
                const double d = prev[j - 1] + (both ? mbr_cost(a, b, side) : 0.0);
                if (best > d) best = d;
                const double l = row[j - 1] + left[j];
                if (best > l) best = l;
                row[j] = best;
            }
            std::swap(prev, row);
        }
        benchmark::DoNotOptimize(prev[m]);
    }
    set_time_per(state, "time_per_cell", static_cast<double>(tau) * tau);
}

// ---- membership update --------------------------------------------------------------------------

// Centroids of a first clustering step: copies of C evenly spaced data trajectories (as the
// clustering starts), or the CenTra centroids of the clusters these give (as every later step).
struct Centroids {
    std::vector<std::unique_ptr<UnTra>> owned;
    std::vector<UnTra*> list;
};

void distance_matrix(Prepared& p, const std::vector<UnTra*>& cents, std::vector<double>& D) {
    const size_t C = cents.size();
    const double mcd = p.grid->max_cell_distance;
    parallel_for(p.work->untras.size(), [&](size_t i) {
        UnTra* a = p.work->untras[i].get();
        for (size_t j = 0; j < C; ++j) D[i * C + j] = a->ERPDistance(cents[j], p.gap.get(), p.side, kMbr, mcd);
    });
}

Centroids initial_centroids(Prepared& p, int C) {
    Centroids c;
    const int N = static_cast<int>(p.work->untras.size());
    const int s = N / C;
    for (int j = 0; j < C; ++j) {
        const UnTra* src = p.work->untras[static_cast<size_t>(j * s)].get();
        auto u = std::make_unique<UnTra>();
        u->id = j * s;
        u->regions = src->regions;
        u->times = src->times;
        u->Mem = src->Mem;
        u->NonMem = src->NonMem;
        u->Hes = src->Hes;
        c.list.push_back(u.get());
        c.owned.push_back(std::move(u));
    }
    return c;
}

std::vector<std::vector<UnTra*>> nearest_clusters(Prepared& p, const std::vector<UnTra*>& cents) {
    const size_t N = p.work->untras.size(), C = cents.size();
    std::vector<double> D(N * C);
    distance_matrix(p, cents, D);
    std::vector<std::vector<UnTra*>> members(C);
    for (size_t i = 0; i < N; ++i) {
        size_t b = 0;
        for (size_t j = 1; j < C; ++j)
            if (D[i * C + j] < D[i * C + b]) b = j;
        members[b].push_back(p.work->untras[i].get());
    }
    return members;
}

Centroids centra_centroids(Prepared& p, int C) {
    Centroids init = initial_centroids(p, C);
    auto members = nearest_clusters(p, init.list);
    Centroids c;
    for (auto& m : members) {
        c.owned.push_back(CenTra(m, p.work.get(), p.grid.get(), p.tau, 0.5f, p.density_threshold, 0.0, kMbr));
        c.list.push_back(c.owned.back().get());
    }
    return c;
}

// One membership update's distances: N data trajectories x C centroids of ERP (MBR cost), spread
// over the worker threads as the clustering does. range(0) threads, range(1) tau, range(2) 0 for the
// initial centroids, 1 for CenTra centroids.
void BM_MembershipUpdate(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int tau = static_cast<int>(state.range(1));
    const bool centra = state.range(2) != 0;
    constexpr int C = 8;
    Prepared& p = prepared(g_data, tau);
    ThreadScope scope(threads);
    Centroids c = centra ? centra_centroids(p, C) : initial_centroids(p, C);
    const size_t N = p.work->untras.size();
    std::vector<double> D(N * C);
    double cells = 0;
    for (auto& u : p.work->untras)
        for (UnTra* v : c.list) cells += static_cast<double>(u->regions.size()) * v->regions.size();
    for (auto _ : state) {
        distance_matrix(p, c.list, D);
        benchmark::DoNotOptimize(D.data());
        benchmark::ClobberMemory();
    }
    set_time_per(state, "time_per_cell", cells);
    set_time_per(state, "time_per_distance", static_cast<double>(N) * C);
    state.counters["N"] = static_cast<double>(N);
}

// ---- CenTra -------------------------------------------------------------------------------------

// CenTra over the whole data set (as -alg 3 and 4 do), range(0) threads, range(1) tau.
void BM_CenTra_All(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int tau = static_cast<int>(state.range(1));
    Prepared& p = prepared(g_data, tau);
    ThreadScope scope(threads);
    std::vector<UnTra*> all;
    for (auto& u : p.work->untras) all.push_back(u.get());
    for (auto _ : state) {
        auto c = CenTra(all, p.work.get(), p.grid.get(), tau, 0.5f, p.density_threshold, 0.0, kMbr);
        benchmark::DoNotOptimize(c.get());
    }
    state.counters["N"] = static_cast<double>(all.size());
}

// One centroid update of RivOv-E-DED: CenTra of each of 8 clusters (the nearest-centroid clusters of
// the initial centroids), all at once, as the centroid update grows them. range(0) threads, range(1) tau.
void BM_CenTra_Clusters(benchmark::State& state) {
    const int threads = static_cast<int>(state.range(0));
    const int tau = static_cast<int>(state.range(1));
    Prepared& p = prepared(g_data, tau);
    ThreadScope scope(threads);
    Centroids init = initial_centroids(p, 8);
    auto members = nearest_clusters(p, init.list);
    // As the RivOv-E-DED update makes them: all clusters' centroid trajectories at once.
    for (auto _ : state) {
        auto c = CenTra_lists(members, p.work.get(), p.grid.get(), tau, 0.5f, p.density_threshold, 0.0, kMbr);
        benchmark::DoNotOptimize(c.data());
    }
}

// ---- preparation --------------------------------------------------------------------------------

// The whole preparation of a run (two loads, bounds with interpolation, densities, uncertain
// trajectories, uncertainty), with the mean time of each stage as counters. range(0) tau.
void BM_Preparation(benchmark::State& state, std::string path) {
    const int tau = static_cast<int>(state.range(0));
    const std::string copy = scratch_copy(path);
    StageTimes st;
    size_t samples = 0;
    for (auto _ : state) {
        auto p = prepare(copy, tau, g_side, 0.0, 0.05, &st);
        samples = p->samples;
        benchmark::DoNotOptimize(p.get());
        p.reset();  // the release of the objects is part of a run too
    }
    using C = benchmark::Counter;
    state.counters["load_s"] = C(st.load, C::kAvgIterations);
    state.counters["bounds_s"] = C(st.bounds, C::kAvgIterations);
    state.counters["density_s"] = C(st.density, C::kAvgIterations);
    state.counters["untras_s"] = C(st.untras, C::kAvgIterations);
    state.counters["uncert_s"] = C(st.uncertainty, C::kAvgIterations);
    state.counters["samples"] = static_cast<double>(samples);
}

std::vector<int64_t> thread_counts() {
    const int hw = std::max(1u, std::thread::hardware_concurrency());
    std::vector<int64_t> t;
    for (int n = 1; n < hw; n *= 2) t.push_back(n);
    t.push_back(hw);
    return t;
}

void register_all() {
    const std::string data_name = fs::path(g_data).stem().string();
    const std::string prep_name = fs::path(g_prep_data).stem().string();
    benchmark::RegisterBenchmark("BM_RegionDistance/min_extent", BM_RegionDistance, kMinExtent);
    benchmark::RegisterBenchmark("BM_RegionDistance/mbr_extent", BM_RegionDistance, kMbrExtent);
    benchmark::RegisterBenchmark("BM_RegionDistance/dir", BM_RegionDistance, kDir);
    benchmark::RegisterBenchmark("BM_RegionDistance/min_recompute_extents", BM_RegionDistance, kMinRecompute);
    benchmark::RegisterBenchmark("BM_RegionDistance/mbr_recompute_extents", BM_RegionDistance, kMbrRecompute);

    benchmark::RegisterBenchmark("BM_ERP", BM_ERP)->ArgNames({"tau", "dfunc"})->ArgsProduct({{16, 32, 100}, {1, 2}});
    benchmark::RegisterBenchmark("BM_ERP_ScalarReference", BM_ERP_ScalarReference)->ArgName("tau")->Arg(16)->Arg(32)->Arg(100);

    auto* mu = benchmark::RegisterBenchmark("BM_MembershipUpdate", BM_MembershipUpdate)
                   ->ArgNames({"threads", "tau", "centra"})
                   ->UseRealTime()
                   ->Unit(benchmark::kMillisecond);
    for (int64_t t : thread_counts()) mu->Args({t, 32, 0});
    for (int64_t t : thread_counts()) mu->Args({t, 32, 1});
    mu->Args({1, 100, 0});
    mu->Args({thread_counts().back(), 100, 0});

    auto* ca = benchmark::RegisterBenchmark("BM_CenTra_All", BM_CenTra_All)
                   ->ArgNames({"threads", "tau"})
                   ->UseRealTime()
                   ->Unit(benchmark::kMillisecond);
    for (int64_t t : thread_counts()) ca->Args({t, 32});
    auto* cc = benchmark::RegisterBenchmark("BM_CenTra_Clusters", BM_CenTra_Clusters)
                   ->ArgNames({"threads", "tau"})
                   ->UseRealTime()
                   ->Unit(benchmark::kMillisecond);
    for (int64_t t : thread_counts()) cc->Args({t, 32});

    benchmark::RegisterBenchmark(("BM_Preparation/" + prep_name).c_str(), BM_Preparation, g_prep_data)
        ->ArgName("tau")
        ->Arg(32)
        ->Arg(100)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    if (g_prep_data != g_data)
        benchmark::RegisterBenchmark(("BM_Preparation/" + data_name).c_str(), BM_Preparation, g_data)
            ->ArgName("tau")
            ->Arg(32)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const std::string shared = UNTRA_SHARED_DATA;
    const std::string example = std::string(UNTRA_SOURCE_DIR) + "/examples/hurricanes_small_tn.txt";
    g_data = env_or("UNTRA_BENCH_DATA", first_existing({shared + "/data/hurricanes/hurricanes_large_tn.txt", example}));
    g_prep_data = env_or("UNTRA_BENCH_PREP_DATA", first_existing({shared + "/data/geolife/geolife_large_tn.txt", example}));
    g_side = std::atof(env_or("UNTRA_BENCH_SIDE", "-100").c_str());
    if (g_side == 0) g_side = -100;
    for (const auto& p : {g_data, g_prep_data}) {
        if (p.empty() || !fs::exists(p)) {
            std::cerr << "bench_kernels: no data file (set UNTRA_BENCH_DATA / UNTRA_BENCH_PREP_DATA)\n";
            return 1;
        }
    }
    benchmark::AddCustomContext("data", g_data);
    benchmark::AddCustomContext("preparation data", g_prep_data);
    benchmark::AddCustomContext("side", std::to_string(g_side));
    int rc = 0;
    try {
        register_all();
        benchmark::RunSpecifiedBenchmarks();
    } catch (const std::exception& e) {
        std::cerr << "bench_kernels: " << e.what() << "\n";
        rc = 1;
    }
    benchmark::Shutdown();
    if (!g_scratch.empty()) {
        std::error_code ec;
        fs::remove_all(g_scratch, ec);
    }
    return rc;
}
