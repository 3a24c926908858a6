// A run as an object: the preparation (grid, densities, uncertain trajectories) and the algorithm,
// computed into a Result. It writes nothing; its random generator and worker threads are its own.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>
#include <new>

#include "db.h"
#include "db/centra.h"
#include "db/scatter.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "db/voting.h"
#include "db/wkt.h"
#include "grid.h"
#include "regions.h"
#include "run/budget.h"
#include "run/compact_preparation.h"
#include "run/spread_run.h"
#include "run/warnings.h"
#include "TRIFCM/validity.h"
#include "spread/centra_growth.h"
#include "spread/exchange.h"
#include "TRIFCM.h"
#include "untra/run.hpp"
#include "utilities.h"
#include "utilities/ranks.h"
#include "utilities/threads.h"

namespace untra {

const char* version() { return "1.0.0"; }

const char* describe(Status status) {
    switch (status) {
        case Status::Ok: return "success";
        case Status::InvalidArgument: return "invalid argument";
        case Status::InvalidOption: return "an option the run rejects";
        case Status::BadInput: return "trajectories the run cannot use";
        case Status::FileNotFound: return "the file cannot be opened";
        case Status::GridTooLarge: return "the grid cannot be laid with the side asked for";
        case Status::OutOfMemory: return "the run ran out of memory";
        case Status::Internal: return "internal error";
        case Status::Cancelled: return "the run was cancelled";
        case Status::WriteFailed: return "a result file could not be written";
    }
    return "unknown status";
}

namespace {

// With -time own, every trajectory's times rescaled to [0, 1], from its first to its last sample (in
// time); a trajectory whose samples share one time has all of them at 0. Null for -time common.
std::unique_ptr<Tracks> own_time_frames(const Tracks& tracks, const Options& o) {
    if (o.time != TimeFrame::Own) return nullptr;
    auto out = std::make_unique<Tracks>(tracks);
    for (Track& t : *out) {
        if (t.samples.empty()) continue;
        double lo = t.samples.front().t, hi = lo;
        for (const Track::Sample& s : t.samples) {
            lo = std::min(lo, s.t);
            hi = std::max(hi, s.t);
        }
        const double span = hi - lo;
        for (Track::Sample& s : t.samples) s.t = span > 0 ? (s.t - lo) / span : 0.0;
    }
    return out;
}

// With -epsilon_own F, every trajectory's working tolerance: F times its own scatter, at least
// -epsilon.
std::vector<double> own_epsilons(const std::vector<double>& scatter, const Options& o) {
    std::vector<double> out(scatter.size());
    for (size_t n = 0; n < scatter.size(); ++n) out[n] = std::max(o.epsilon, o.epsilon_own * scatter[n]);
    return out;
}

// The own scatter of every trajectory this process holds.
std::vector<double> held_scatter(const Tracks& tracks) {
    std::vector<double> out(tracks.size());
    parallel_for(tracks.size(), [&](size_t n) { out[n] = own_scatter(tracks[n]); });
    return out;
}

// -growth_scatter F: the most scatter of a member that grows a centroid, F cell sides, or the median
// scatter of all trajectories (on every process) when that is more: where every trip is as noisy,
// the more precise half of them still grows the centroids.
double growth_limit(const std::vector<double>& held, double factor, double side, const Placement& place) {
    std::vector<double> all;
    if (place.spread()) {
        all.assign(place.total, 0.0);
        std::copy(held.begin(), held.end(), all.begin() + static_cast<std::ptrdiff_t>(place.first));
        gather_rows(place, all, 1);
    } else {
        all = held;
    }
    if (all.empty()) return factor * side;
    const size_t m = all.size() / 2;
    std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(m), all.end());
    double median = all[m];
    if (all.size() % 2 == 0) median = (median + *std::max_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(m))) / 2;
    return std::max(factor * side, median);
}

}  // namespace

class RunState {
public:
    RunState(const Tracks& t, Options o, const Placement& p = Placement())
        : opt(std::move(o)), own_times(own_time_frames(t, opt)), tracks(own_times ? *own_times : t), place(p) {
        if (!place.spread()) place = Placement();
    }

    Options opt;
    std::unique_ptr<Tracks> own_times;  // -time own: the tracks in their own time frames
    const Tracks& tracks;  // the trajectories this process holds
    Placement place;
    Result result;
    std::unique_ptr<db> working;
    // The own scatter of every trajectory this process holds, measured once for -epsilon_own and
    // -growth_scatter.
    const std::vector<double>& own_scatters() {
        if (scatter_.size() != tracks.size()) scatter_ = held_scatter(tracks);
        return scatter_;
    }
    std::unique_ptr<Grid> grid;
    std::unique_ptr<region> gap, top;
    bool prepared = false;
    bool computed = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();

    // Reports a finished stage and stops a cancelled run.
    void stage_done(const char* name) {
        if (opt.progress) {
            Progress p;
            p.kind = Progress::Kind::Stage;
            p.stage = name;
            p.elapsed = elapsed();
            opt.progress(p);
        }
        check_cancel();
    }
    // Spread over processes, the processes decide together at every check (all of them reach the
    // same checks in the same order), so that a stop asked of any of them stops them all there and
    // none waits for one that has stopped.
    void check_cancel() const {
        bool stop = opt.cancel && opt.cancel->load();
        if (place.spread()) stop = agree_stop(place, stop);
        if (stop) throw Error(Status::Cancelled, "The run was cancelled\n");
    }
    double elapsed() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }

    void prepare();
    void compute();

private:
    std::vector<double> scatter_;  // own_scatters(), once measured
    GridLayout check_layout(const db& d);
    void robust_side(const db& d);
    void corners();
    void prepare_sampling();
    void prepare_clustering();
    void cluster();
    void centra();
    void sample();
};

namespace {

// Runs `body` turning exhausted memory into an Error.
template <class F>
void guarded(F&& body) {
    try {
        body();
    } catch (const std::bad_alloc&) {
        throw Error(Status::OutOfMemory, "The run ran out of memory\n");
    }
}

// The cell rectangles and their times are read only by the density count and the uncertain-trajectory
// loader; once a database has its uncertain trajectories they are released, so that they do not add
// to the run's peak memory.
void release_bounds(db& d) {
    for (auto& t : d.trajectories) {
        std::vector<std::unique_ptr<bound>>().swap(t->bounds);
        std::vector<double>().swap(t->times);
    }
}

// ceil(N * min_support), saturated at the int range: a threshold beyond it makes no cell dense
// instead of wrapping around to one that makes every cell dense.
int density_threshold(int N, double min_support) {
    const double d = std::ceil(N * min_support);
    if (std::isnan(d) || d >= INT_MAX) return INT_MAX;
    if (d <= INT_MIN) return INT_MIN;
    return static_cast<int>(d);
}

// Trajectories built in memory may hold what the loader refuses in a file.
void check_samples(const db& d) {
    for (const auto& t : d.trajectories)
        for (const auto& p : t->points)
            if (!std::isfinite(p->t) || !std::isfinite(p->x) || !std::isfinite(p->y))
                throw Error(Status::BadInput, "Trajectory " + std::to_string(t->id) +
                                                  " (counted from 0) holds a value that is not a finite number\n");
}

void check_samples(const Tracks& tracks, size_t first = 0) {
    for (size_t n = 0; n < tracks.size(); ++n)
        for (const Track::Sample& p : tracks[n].samples)
            if (!std::isfinite(p.t) || !std::isfinite(p.x) || !std::isfinite(p.y))
                throw Error(Status::BadInput, "Trajectory " + std::to_string(first + n) +
                                                  " (counted from 0) holds a value that is not a finite number\n");
}

bool has_segment(const db& d) {
    for (const auto& t : d.trajectories)
        if (t->n_points >= 2) return true;
    return false;
}

}  // namespace

GridLayout RunState::check_layout(const db& d) {
    GridLayout lay = GridLayout::plan(d.min_x, d.min_y, d.max_x, d.max_y, opt.side.value_or(0.0));
    if (lay.status != GridLayout::Ok)
        throw Error(lay.status == GridLayout::EmptyExtent ? Status::BadInput : Status::GridTooLarge, lay.message());
    return lay;
}

// With -extent robust and a derived side (no -side, or -side -n), the side becomes 1/n (1/100 without
// -side) of the longer robust extent: the range from the 5th to the 95th percentile of the sample
// coordinates on each axis, divided by 0.9 (the whole range, were the middle 90 % spread evenly over
// it), so that a few samples far off do not coarsen the grid. The percentiles are read from a
// histogram of 4096 bins over the extent of all trajectories, summed over the processes, so that the
// side does not depend on how the trajectories are spread. Nothing changes when that range is 0.
void RunState::robust_side(const db& d) {
    if (opt.extent != ExtentRule::Robust || (opt.side && !(*opt.side < 0))) return;
    const double parts = opt.side ? -*opt.side : 100.0;
    constexpr size_t B = 4096;
    std::vector<uint64_t> hist(2 * B, 0);
    const double wx = d.max_x - d.min_x, wy = d.max_y - d.min_y;
    auto bin = [&](double v, double lo, double w) {
        if (!(w > 0)) return size_t(0);
        const double f = (v - lo) / w * B;
        return f >= B ? B - 1 : f <= 0 ? size_t(0) : static_cast<size_t>(f);
    };
    for (const Track& t : tracks)
        for (const Track::Sample& s : t.samples) {
            ++hist[bin(s.x, d.min_x, wx)];
            ++hist[B + bin(s.y, d.min_y, wy)];
        }
    if (place.spread()) {
        Packer p;
        p.put_array(hist.data(), hist.size());
        const std::vector<std::string> all = place.ranks->all_gather(p.bytes);
        std::fill(hist.begin(), hist.end(), 0);
        for (const std::string& b : all) {
            Unpacker u(b);
            const std::vector<uint64_t> h = u.get_array<uint64_t>();
            for (size_t k = 0; k < hist.size() && k < h.size(); ++k) hist[k] += h[k];
        }
    }
    // The lower edge of the bin in which the count reaches `share` of the total.
    auto percentile = [&](const uint64_t* h, double lo, double w, double share) {
        uint64_t total = 0;
        for (size_t k = 0; k < B; ++k) total += h[k];
        const double target = share * static_cast<double>(total);
        uint64_t run = 0;
        for (size_t k = 0; k < B; ++k) {
            run += h[k];
            if (static_cast<double>(run) >= target) return lo + w * static_cast<double>(k) / B;
        }
        return lo + w;
    };
    const double rx = percentile(hist.data(), d.min_x, wx, 0.95) - percentile(hist.data(), d.min_x, wx, 0.05);
    const double ry = percentile(hist.data() + B, d.min_y, wy, 0.95) - percentile(hist.data() + B, d.min_y, wy, 0.05);
    const double longer = std::max(rx, ry) / 0.9;
    if (longer > 0 && std::isfinite(longer) && parts > 0) opt.side = longer / parts;
}

// The two corner cells, their regions and the maximal cell distance.
void RunState::corners() {
    Grid& g = *grid;
    const double s = g.side;
    Preparation& p = result.preparation;
    // The layout check has found these inside the index range; the clamp keeps the conversion defined.
    p.corner_lo_x = clamp_index(std::floor((g.min_x - 2 * s) / s), -kMaxCellIndex, kMaxCellIndex);
    p.corner_lo_y = clamp_index(std::floor((g.min_y - 2 * s) / s), -kMaxCellIndex, kMaxCellIndex);
    p.corner_hi_x = clamp_index(std::floor((g.max_x + 2 * s) / s), -kMaxCellIndex, kMaxCellIndex);
    p.corner_hi_y = clamp_index(std::floor((g.max_y + 2 * s) / s), -kMaxCellIndex, kMaxCellIndex);
    Cell* low = g.getCell(p.corner_lo_x, p.corner_lo_y);
    Cell* high = g.getCell(p.corner_hi_x, p.corner_hi_y);
    if (!low || !high) throw Error(Status::Internal, "The corner cells of the grid lie outside it\n");
    gap = std::make_unique<region>(std::vector<Cell*>{low});
    gap->bound();
    top = std::make_unique<region>(std::vector<Cell*>{high});
    top->bound();
    p.gap_min_x = gap->min_x, p.gap_min_y = gap->min_y, p.gap_max_x = gap->max_x, p.gap_max_y = gap->max_y;
    p.top_min_x = top->min_x, p.top_min_y = top->min_y, p.top_max_x = top->max_x, p.top_max_y = top->max_y;
    g.max_cell_distance = gap->min_distance(top.get(), g.side);
    p.max_cell_distance = g.max_cell_distance;
}

void RunState::prepare() {
    if (prepared) return;
    ThreadScope threads(opt.threads);
    guarded([&] {
        result.algorithm = opt.algorithm;
        if (opt.algorithm == Algorithm::TSampling)
            prepare_sampling();
        else
            prepare_clustering();
    });
    prepared = true;
}

void RunState::prepare_sampling() {
    working = db_from_tracks(tracks);
    db& data = *working;
    check_samples(data);
    robust_side(data);
    const GridLayout lay = check_layout(data);
    // The main and the scratch grid; the uncertain trajectories and their symbolic copies.
    const double budget = memory_budget(opt);
    MemoryNeed need = need_before_bounds(data, lay, opt.tau, opt.interpolate, 2, 2);
    check_memory(need, budget);
    data.side = opt.side.value_or(0.0);
    grid = std::make_unique<Grid>(data.min_x, data.min_y, data.max_x, data.max_y, data.side);
    if (!opt.interpolate) {
        data.set_density(grid.get(), 0.0);
    } else {
        data.interpolation(grid.get(), 0.0, 0, 1);
        result.preparation.fixed_notation = has_segment(data);
    }
    need.rectangles = rectangle_bytes(data);
    need.cell_count = 2 * slice_cell_count(data, *grid, opt.tau);
    need.cells = need.cell_count * kCellPointerBytes;
    need.cells_known = true;
    check_memory(need, budget);
    stage_done("bounds");
    data.load_untras(opt.tau, grid.get());
    release_bounds(data);
    stage_done("uncertain trajectories");
    const bool fixed = result.preparation.fixed_notation;
    result.preparation = grid->layout();
    result.preparation.fixed_notation = fixed;
    result.preparation.trajectories = data.trajectories.size();
    result.cell_counts = grid->counts();
    corners();
}

void RunState::prepare_clustering() {
    // The working database holds the trajectories without their samples; its uncertain trajectories
    // are made one trajectory at a time from the tracks, with their uncertainty against the
    // reference rectangles (run/compact_preparation.h).
    // Spread over processes, each holds a block of the trajectories; the extent, the densities and
    // the figures of the report are combined (spread/exchange.h).
    working = outline_blocks(place, [&] {
        check_samples(tracks, place.first);
        return db_outline(tracks, place.first);
    });
    db& work = *working;
    robust_side(work);
    const GridLayout lay = check_layout(work);
    const int N = static_cast<int>(place.spread() ? place.total : work.trajectories.size());
    const bool clustering = opt.algorithm == Algorithm::TrFCM || opt.algorithm == Algorithm::RivOvEDED;
    if (clustering && (opt.clusters < 1 || opt.clusters > N))
        throw Error(Status::InvalidOption, "The number of clusters -cl must be from 1 to the number of trajectories, " +
                                               std::to_string(N) + "; it is " + std::to_string(opt.clusters) + "\n");
    // The main grid with the traversal grid; the uncertain trajectories of the working database
    // (the reference ones are never all kept).
    const double budget = memory_budget(opt);
    MemoryNeed need;
    std::unique_ptr<CompactPreparation> prep;
    work.side = opt.side.value_or(0.0);
    const int d = opt.density ? *opt.density : density_threshold(N, opt.min_support);
    auto lay_grid = [&]() -> Grid& {
        need = need_before_bounds(tracks, lay, opt.tau, opt.interpolate, 2, 1);
        check_memory(need, budget);
        grid = std::make_unique<Grid>(work.min_x, work.min_y, work.max_x, work.max_y, work.side);
        prep = std::make_unique<CompactPreparation>(work, tracks, *grid, opt.epsilon, opt.interpolate, place.first);
        if (opt.epsilon_own > 0) prep->set_own_epsilon(own_epsilons(own_scatters(), opt));
        return *grid;
    };
    auto count_cells = [&](Grid& g) {
        CompactPreparation& preparation = *prep;
        // Checked before the cells are collected: a tolerance that makes every rectangle cover the
        // whole grid is refused here, not after its cells have filled the memory. Each trajectory
        // is bounded once for the count and dropped.
        std::vector<double> rectangles(tracks.size(), 0.0), cells(tracks.size(), 0.0);
        parallel_for(tracks.size(), [&](size_t k) {
            Trajectory tr;
            preparation.bound(k, preparation.working_epsilon(k), tr);
            rectangles[k] = static_cast<double>(tr.bounds.size());
            cells[k] = trajectory_slice_cells(tr, g, opt.tau, work.min_t, work.max_t);
        });
        double r = 0, c = 0;
        for (size_t k = 0; k < tracks.size(); ++k) r += rectangles[k], c += cells[k];
        need.rectangles = rectangle_bytes(r);
        need.cell_count = c;
        need.cells = c * kCellPointerBytes;
        need.cells_known = true;
        check_memory(need, budget);
        preparation.count_densities();
    };
    count_blocks(place, lay_grid, count_cells);
    Grid& g = *grid;
    stage_done("bounds");
    stage_done("densities");
    load_blocks(place, [&] { prep->load_untras(opt.tau); });
    stage_done("uncertain trajectories");
    stage_done("uncertainty");

    result.preparation = g.layout();
    result.preparation.fixed_notation = opt.interpolate && any_rank(place, has_segment(work));
    result.preparation.min_t = work.min_t;
    result.preparation.max_t = work.max_t;
    result.preparation.trajectories = static_cast<size_t>(N);
    result.preparation.density_threshold = d;
    result.cell_counts = g.counts();
    corners();
    // The dense cells are what centroid trajectories grow from.
    if (!clustering || opt.distance == TrajectoryDistance::ERP || opt.distance == TrajectoryDistance::DTW) {
        std::string w = density_warning(result.preparation, result.cell_counts);
        if (!w.empty()) result.warnings.push_back(w);
    }
}

void RunState::compute() {
    if (computed) return;
    prepare();
    ThreadScope threads(opt.threads);
    guarded([&] {
        switch (opt.algorithm) {
            case Algorithm::TrFCM:
            case Algorithm::RivOvEDED: cluster(); break;
            case Algorithm::CenTra:
            case Algorithm::TXCenTra: centra(); break;
            case Algorithm::TSampling: sample(); break;
        }
    });
    computed = true;
    // Everything the writers need is in the result now.
    working.reset();
    gap.reset();
    top.reset();
    grid.reset();
}

void RunState::cluster() {
    db& work = *working;
    Random rng = Random::seeded(opt.seed ? *opt.seed : static_cast<uint32_t>(std::time(nullptr)));
    FcmHooks hooks;
    hooks.on_iteration = [&](int iteration, double change) {
        if (opt.progress) {
            Progress p;
            p.kind = Progress::Kind::Iteration;
            p.iteration = iteration;
            p.change = change;
            p.elapsed = elapsed();
            opt.progress(p);
        }
        check_cancel();
    };
    FcmSettings settings;
    settings.data = &work;
    settings.grid = grid.get();
    settings.gap = gap.get();
    settings.density_threshold = result.preparation.density_threshold;
    settings.diff_tol = opt.diff;
    settings.delta_sigma = opt.delta_sigma;
    settings.clusters = opt.clusters;
    settings.m = 2;
    settings.distance = opt.distance;
    settings.region_distance = opt.region_distance;
    settings.init = opt.init;
    settings.restarts = opt.restarts;
    settings.max_passes = opt.max_iter;
    settings.keep_best = opt.keep_best;
    settings.medoids = opt.medoids;
    settings.squares = opt.squares;
    if (opt.medoids) {
        // The distances of every pair come beside what the preparation holds.
        const double n = static_cast<double>(place.spread() ? place.total : work.trajectories.size());
        const double pairs = 8.0 * n * n;
        if (pairs > memory_budget(opt))
            throw Error(Status::OutOfMemory, "-medoids keeps the distance of every pair of trajectories: " +
                                                 bytes_text(pairs) + ", above the memory budget of " +
                                                 bytes_text(memory_budget(opt)) +
                                                 "; a larger -max_memory or fewer trajectories (-max_n_trajs) helps\n");
        settings.pairs = std::make_shared<PairDistances>();
    }
    settings.place = place;
    if (opt.growth_scatter > 0) {
        settings.scatter = &own_scatters();
        settings.growth_limit = growth_limit(*settings.scatter, opt.growth_scatter, grid->side, place);
    }
    if (opt.clusters_to == 0) {
        cluster_with_restarts(settings, rng, &hooks, result);
        stage_done("clustering");
        return;
    }
    // Every number of clusters from -cl's FROM to its TO (at most N - 1), each from the run's seed,
    // so that the one chosen is the run of -cl with that number; the best validity index is kept.
    const int N = static_cast<int>(place.spread() ? place.total : work.trajectories.size());
    const uint32_t seed = opt.seed ? *opt.seed : static_cast<uint32_t>(std::time(nullptr));
    const int to = std::max(opt.clusters, std::min(opt.clusters_to, N - 1));
    const std::vector<std::string> before = result.warnings;
    std::vector<ValidityRow> rows;
    std::optional<Result> kept;
    for (int k = opt.clusters; k <= to; ++k) {
        Result trial;
        trial.warnings = before;
        trial.preparation = result.preparation;
        Random draws = Random::seeded(seed);
        settings.clusters = k;
        settings.validity = true;
        cluster_with_restarts(settings, draws, &hooks, trial);
        rows.push_back(trial.validity.front());
        if (choose_clusters(rows, opt.cluster_index) == static_cast<int>(rows.size()) - 1 || !kept) kept = std::move(trial);
    }
    Result& r = *kept;
    result.clusters = r.clusters;
    result.init = r.init;
    result.assignment = std::move(r.assignment);
    result.memberships = std::move(r.memberships);
    result.centroids = std::move(r.centroids);
    result.iterations = r.iterations;
    result.changes = std::move(r.changes);
    result.cpu_seconds = r.cpu_seconds;
    result.initial_centroids = std::move(r.initial_centroids);
    result.objective = r.objective;
    result.start_inits = std::move(r.start_inits);
    result.start_objectives = std::move(r.start_objectives);
    result.start_iterations = std::move(r.start_iterations);
    result.kept_start = r.kept_start;
    result.start_agreement = r.start_agreement;
    result.warnings = std::move(r.warnings);
    result.preparation.side = r.preparation.side;
    result.validity = std::move(rows);
    int chosen = 0;
    for (size_t k = 0; k < result.validity.size(); ++k)
        if (result.validity[k].clusters == result.clusters) chosen = static_cast<int>(k);
    result.chosen_row = chosen;
    stage_done("clustering");
}

void RunState::centra() {
    db& work = *working;
    std::vector<UnTra*> all;
    for (auto& u : work.untras) all.push_back(u.get());
    const int d = result.preparation.density_threshold;
    std::vector<std::unique_ptr<UnTra>> grown =
        CenTra_lists_ranks({all}, &work, grid.get(), opt.tau, static_cast<float>(opt.delta_sigma), d, opt.diff,
                           opt.region_distance, place);
    std::unique_ptr<UnTra> c = std::move(grown.front());
    result.centra = to_public(*c);
    if (opt.algorithm == Algorithm::TXCenTra) {
        std::unique_ptr<UnTra> tx = TX_CenTra(c.get(), grid.get(), opt.tau, d, result.tx_delta_sigma);
        result.tx_centra = to_public(*tx);
    }
    stage_done("centroid");
}

void RunState::sample() {
    db& data = *working;
    Grid* g = grid.get();
    GlobalVoting(&data, g, 0.1);
    stage_done("voting");
    db symbolic;
    symbolic.max_t = data.max_t;
    for (auto& u : data.untras) {
        std::unique_ptr<UnTra> s = SymbolicUnTra(u.get(), g, opt.tau, opt.delta_sigma, opt.diff);
        symbolic.insert_UnTra(s.get());
    }
    GlobalVoting(&symbolic, g, 0.1);
    db picked;
    picked.max_t = data.max_t;
    Sampling(&symbolic, &picked, g, 0.1, opt.clusters);
    for (auto& u : picked.untras) result.sampled.push_back(u->id);
    stage_done("sampling");
}

Run::Run(const Tracks& tracks, Options options) : state_(std::make_unique<RunState>(tracks, std::move(options))) {}
Run::Run(std::unique_ptr<RunState> state) : state_(std::move(state)) {}

std::unique_ptr<Run> RunAccess::placed(const Tracks& tracks, Options options, const Placement& place) {
    return std::unique_ptr<Run>(new Run(std::make_unique<RunState>(tracks, std::move(options), place)));
}

bool spreads(Algorithm a) { return a != Algorithm::TSampling; }
Run::~Run() = default;

void Run::prepare() { state_->prepare(); }
void Run::compute() { state_->compute(); }
const Result& Run::result() const { return state_->result; }
Result Run::take_result() { return std::move(state_->result); }
const Options& Run::options() const { return state_->opt; }

Result run(const Tracks& tracks, const Options& options) {
    Run r(tracks, options);
    r.compute();
    return r.take_result();
}

}  // namespace untra
