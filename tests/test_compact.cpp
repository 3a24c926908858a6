// The compact form of a clustering run's uncertain trajectories against the plain one, on random
// tracks: the preparation one trajectory at a time (densities, regions, times and intuitionistic
// values) against bounding a reference and a working database whole, loading both and computing
// the uncertainty; the centroid trajectories and a whole clustering grown from either form; and the
// per-slice columns, which read as vectors and never change the store they view.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "db.h"
#include "db/centra.h"
#include "db/slice_store.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "run/compact_preparation.h"
#include "TRIFCM.h"
#include "utilities.h"
#include "utilities/threads.h"

using namespace untra;

namespace {

// The settings of one round. Plain and Compact are built from the same object, so a difference
// between their results can only come from the two forms and not from their input.
struct RunSetup {
    double epsilon;
    bool interpolate;
    int tau;
    double side;
};

// Tracks on a grid of 50-unit cells whose samples often lie on grid lines, repeat a position or a
// time, or stand still; some tracks have no sample or one.
Tracks random_tracks(std::mt19937& rng, int n) {
    Tracks out(static_cast<size_t>(n));
    for (Track& t : out) {
        // One draw in eight gives a track without samples and one in eight a single sample; the
        // other six give 2 to 13 samples.
        const int kind = static_cast<int>(rng() % 8);
        const int samples = kind == 0 ? 0 : kind == 1 ? 1 : 2 + static_cast<int>(rng() % 12);
        double time = static_cast<double>(rng() % 50);
        double x = static_cast<double>(rng() % 1000), y = static_cast<double>(rng() % 1000);
        for (int j = 0; j < samples; ++j) {
            t.samples.push_back({time, x, y});
            // In one draw of five the time stays as it is, which makes two samples of the same
            // time; otherwise it grows by 1 to 40. It never falls, so the samples of a track are
            // in time order.
            if (rng() % 5 != 0) time += 1 + static_cast<double>(rng() % 40);
            switch (rng() % 6) {
                case 0: break;                                                 // stands still
                // The factor runs from 0 to 20, so x lands on a multiple of 50 between 0 and 1000,
                // both ends included.
                case 1: x = 50.0 * static_cast<double>(rng() % 21); break;     // onto a vertical line
                case 2: y += static_cast<double>(rng() % 200) - 100; break;    // vertically
                case 3: x += static_cast<double>(rng() % 200) - 100; break;    // horizontally
                default:
                    // Cases 4 and 5 both come here, so a third of the steps are slanted. The added
                    // quarter (0, 0.25, 0.5 or 0.75) gives x values that are not whole numbers.
                    x += static_cast<double>(rng() % 300) - 150 + 0.25 * (rng() % 4);
                    y += static_cast<double>(rng() % 300) - 150;
            }
            // Steps that leave the square are pulled back to its border, so samples also pile up
            // at exactly 0 and 1000, the edges of the bounds the grid is built from.
            x = std::min(1000.0, std::max(0.0, x));
            y = std::min(1000.0, std::max(0.0, y));
        }
    }
    return out;
}

// The plain preparation: a reference and a working database bounded whole, densities through a
// traversal grid, both loaded and the uncertainty of the working one computed.
struct Plain {
    std::unique_ptr<db> ref, work;
    std::unique_ptr<Grid> grid;

    Plain(const Tracks& tracks, const RunSetup& s) {
        ref = db_from_tracks(tracks);
        work = copy_loaded(*ref);
        // The side must be set before the grid is made, because the grid takes it from the working
        // database.
        ref->side = work->side = s.side;
        grid = std::make_unique<Grid>(work->min_x, work->min_y, work->max_x, work->max_y, work->side);
        // The flag chooses how both databases are bounded. The reference gets 0.0 in place of
        // epsilon and the working one the epsilon of the setup; this is the only difference
        // between the two calls of a branch.
        if (!s.interpolate) {
            ref->set_density(grid.get(), 0.0);
            work->set_density(grid.get(), s.epsilon);
        } else {
            ref->interpolation(grid.get(), 0.0, 0, 1);
            work->interpolation(grid.get(), s.epsilon, 0, 1);
        }
        // A second grid of the same bounds and side serves only to find the cells of a trajectory.
        // Its counts can then be reset freely, while the densities gather in the main grid.
        Grid traversal(work->min_x, work->min_y, work->max_x, work->max_y, work->side);
        for (auto& t : work->trajectories) {
            std::vector<Cell*> L = t->locations(&traversal);
            grid->compute_density(L);
            // The visited traversal cells go back to zero before the next trajectory, so that
            // nothing is carried from one trajectory to the next through them.
            for (Cell* c : L) c->count = 0;
        }
        // The order matters: the densities are complete before either database is loaded from the
        // grid, and the uncertainty comes last because it reads the loaded reference. The
        // densities come from the working trajectories only.
        ref->load_untras(s.tau, grid.get());
        work->load_untras(s.tau, grid.get());
        work->compute_Uncertainty(ref.get(), grid.get());
    }
};

// The compact counterpart of Plain, with the same two members for the tests to compare but no
// reference database.
struct Compact {
    std::unique_ptr<db> work;
    std::unique_ptr<Grid> grid;

    Compact(const Tracks& tracks, const RunSetup& s) {
        work = db_outline(tracks);
        work->side = s.side;
        grid = std::make_unique<Grid>(work->min_x, work->min_y, work->max_x, work->max_y, work->side);
        // The preparation lives only as long as this constructor. What the tests read later must
        // therefore be held by the database and the grid it was given.
        CompactPreparation p(*work, tracks, *grid, s.epsilon, s.interpolate);
        // Densities are counted over all tracks before any trajectory is loaded, the same order as
        // in Plain.
        p.count_densities();
        p.load_untras(s.tau);
    }
};

using Cells = std::vector<std::pair<int, int>>;

// Cells are compared by their indices because the two forms have grids of their own, so the
// addresses of equal cells differ. The order of the cells is kept, so regions with the same cells
// in another order count as different.
Cells cells_of(const region& r) {
    Cells out;
    for (const Cell* c : r.cells) out.emplace_back(c->x_index, c->y_index);
    return out;
}

// Stricter than == for zeros, since 0.0 and -0.0 have different bits, and more lenient for
// not-a-number, which equals itself here when the bits agree. The compact form has to give the
// very same double, not one within a tolerance.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expect_same_region(const region& a, const region& b, const std::string& where) {
    EXPECT_EQ(cells_of(a), cells_of(b)) << where;
    EXPECT_EQ(a.id, b.id) << where;
    EXPECT_EQ(a.density, b.density) << where;
    EXPECT_EQ(a.min_x, b.min_x) << where;
    EXPECT_EQ(a.max_x, b.max_x) << where;
    EXPECT_EQ(a.min_y, b.min_y) << where;
    EXPECT_EQ(a.max_y, b.max_y) << where;
    EXPECT_EQ(a.merge_count, b.merge_count) << where;
    EXPECT_TRUE(same_bits(a.distance, b.distance)) << where << ": " << a.distance << " vs " << b.distance;
    EXPECT_TRUE(same_bits(a.distance_sq, b.distance_sq)) << where;
}

// The sizes are asserted first because the loops below run to the sizes of a and index b with
// them. A failed assertion returns from this function only; the calling test goes on with its next
// trajectory.
void expect_same_untra(const UnTra& a, const UnTra& b, const std::string& where) {
    EXPECT_EQ(a.id, b.id) << where;
    EXPECT_EQ(a.num_cells, b.num_cells) << where;
    ASSERT_EQ(a.regions.size(), b.regions.size()) << where;
    ASSERT_EQ(a.times.size(), b.times.size()) << where;
    ASSERT_EQ(a.Mem.size(), b.Mem.size()) << where;
    ASSERT_EQ(a.NonMem.size(), b.NonMem.size()) << where;
    ASSERT_EQ(a.Hes.size(), b.Hes.size()) << where;
    for (size_t k = 0; k < a.regions.size(); ++k) {
        const std::string at = where + " slice " + std::to_string(k);
        // The regions are compared by content, since each form keeps its own region objects.
        expect_same_region(*a.regions[k], *b.regions[k], at);
    }
    for (size_t k = 0; k < a.times.size(); ++k) EXPECT_TRUE(same_bits(a.times[k], b.times[k])) << where << " " << k;
    for (size_t k = 0; k < a.Mem.size(); ++k)
        EXPECT_TRUE(same_bits(a.Mem[k], b.Mem[k])) << where << " " << k << ": " << a.Mem[k] << " vs " << b.Mem[k];
    for (size_t k = 0; k < a.NonMem.size(); ++k) EXPECT_TRUE(same_bits(a.NonMem[k], b.NonMem[k])) << where << " " << k;
    for (size_t k = 0; k < a.Hes.size(); ++k) EXPECT_TRUE(same_bits(a.Hes[k], b.Hes[k])) << where << " " << k;
}

// The table covers both ways of bounding, a tau of 1, negative sides and an epsilon of -0.0, which
// equals 0.0 but has another sign bit. The tests pick entries by the round number modulo the
// table's size.
const RunSetup kSetups[] = {
    {0.0, true, 12, -20},  {0.0, true, 1, 50},      {-0.0, true, 7, 50},   {30.0, true, 12, 50},
    {120.0, true, 9, -10}, {0.0, false, 10, 50},    {30.0, false, 16, -20}, {75.0, false, 1, 100},
};

TEST(CompactPreparation, MatchesThePlainPreparationOnRandomTracks) {
    std::mt19937 rng(20261219);
    // With eight setups, 24 rounds use each of them three times, each time on new tracks.
    for (int round = 0; round < 24; ++round) {
        const RunSetup& s = kSetups[round % (sizeof kSetups / sizeof kSetups[0])];
        const Tracks tracks = random_tracks(rng, 5 + static_cast<int>(rng() % 40));
        const std::string where = "round " + std::to_string(round);
        // Built once, outside the thread scope, so the compact results of one and of four threads
        // are held against the same plain result. A dependence on the number of threads would show
        // as a mismatch.
        Plain plain(tracks, s);
        for (int threads : {1, 4}) {
            // Declared before the compact form so that the thread count holds while it is
            // prepared; it ends with this pass of the loop.
            ThreadScope scope(threads);
            Compact compact(tracks, s);
            const std::string here = where + " threads " + std::to_string(threads);
            EXPECT_EQ(compact.grid->counts(), plain.grid->counts()) << here;
            EXPECT_EQ(compact.work->min_x, plain.work->min_x) << here;
            EXPECT_EQ(compact.work->max_t, plain.work->max_t) << here;
            EXPECT_EQ(compact.work->tau, plain.work->tau) << here;
            ASSERT_EQ(compact.work->trajectories.size(), plain.work->trajectories.size()) << here;
            ASSERT_EQ(compact.work->untras.size(), plain.work->untras.size()) << here;
            for (size_t n = 0; n < plain.work->untras.size(); ++n) {
                EXPECT_EQ(compact.work->trajectories[n]->n_points, plain.work->trajectories[n]->n_points);
                expect_same_untra(*compact.work->untras[n], *plain.work->untras[n],
                                  here + " trajectory " + std::to_string(n));
            }
        }
    }
}

// More distinct regions in a slice than 16-bit numbers hold: one sample per track, each in a cell
// of its own.
TEST(CompactPreparation, ManyRegionsOfASliceAsInThePlainPreparation) {
    // 70000 is above 65535, the largest 16-bit number. The positions step by 2, the side of the
    // cells below: track 301 lies at x 2.5 and y 2.5, one cell right of and one above track 0.
    Tracks tracks(70000);
    for (size_t n = 0; n < tracks.size(); ++n)
        tracks[n].samples.push_back({static_cast<double>(n % 7), 2.0 * static_cast<double>(n % 300) + 0.5,
                                     2.0 * static_cast<double>(n / 300) + 0.5});
    // A tau of 1 leaves a single slice, so the regions of all tracks fall into it although their
    // times run from 0 to 6.
    const RunSetup s{0.0, false, 1, 2};
    ThreadScope scope(4);
    Plain plain(tracks, s);
    Compact compact(tracks, s);
    // Makes sure that the 32-bit numbers are really in use; otherwise the comparisons below could
    // pass without testing them.
    ASSERT_FALSE(compact.work->slices->number32.empty());
    EXPECT_EQ(compact.grid->counts(), plain.grid->counts());
    // Only each 97th trajectory is compared, to keep the test short. The last index reached is
    // 69937, so the final trajectory gets a check of its own below.
    for (size_t n = 0; n < tracks.size(); n += 97)
        expect_same_untra(*compact.work->untras[n], *plain.work->untras[n], "trajectory " + std::to_string(n));
    expect_same_untra(*compact.work->untras.back(), *plain.work->untras.back(), "the last trajectory");
}

// Lists of trajectories as the clustering's centroid update makes them (each trajectory in one
// list), and lists that share trajectories or repeat one.
std::vector<std::vector<size_t>> random_lists(std::mt19937& rng, size_t n, bool overlapping) {
    // One to four lists; with few trajectories a list may stay empty, and the centroid growth has
    // to cope with that too.
    const size_t L = 1 + rng() % 4;
    std::vector<std::vector<size_t>> out(L);
    for (size_t i = 0; i < n; ++i) {
        out[rng() % L].push_back(i);
        // One trajectory in four is added a second time. The list is drawn anew, so it ends up
        // either twice in one list or in two lists.
        if (overlapping && rng() % 4 == 0) out[rng() % L].push_back(i);
    }
    return out;
}

// Turns the same index lists into pointers for either form. The pointers do not own the
// trajectories, so the database must outlive the lists.
std::vector<std::vector<UnTra*>> lists_of(const db& d, const std::vector<std::vector<size_t>>& lists) {
    std::vector<std::vector<UnTra*>> out;
    for (const auto& l : lists) {
        out.emplace_back();
        for (size_t i : l) out.back().push_back(d.untras[i].get());
    }
    return out;
}

TEST(CompactPreparation, CentroidsGrowAsFromThePlainTrajectories) {
    std::mt19937 rng(7);
    for (int round = 0; round < 16; ++round) {
        const RunSetup& s = kSetups[round % (sizeof kSetups / sizeof kSetups[0])];
        const Tracks tracks = random_tracks(rng, 10 + static_cast<int>(rng() % 40));
        Plain plain(tracks, s);
        Compact compact(tracks, s);
        // Odd rounds use overlapping lists, even rounds give each trajectory to exactly one list.
        // The lists are drawn once and used for both forms.
        const auto lists = random_lists(rng, tracks.size(), round % 2 == 1);
        const int density = 1 + static_cast<int>(rng() % 3);
        const int dfunc = 1 + round % 2;
        const double diff = round % 3 == 0 ? 0.5 : 0.0;
        ThreadScope scope(3);
        auto a = CenTra_lists(lists_of(*plain.work, lists), plain.work.get(), plain.grid.get(), s.tau, 0.5f, density,
                              diff, static_cast<RegionDistance>(dfunc));
        auto b = CenTra_lists(lists_of(*compact.work, lists), compact.work.get(), compact.grid.get(), s.tau, 0.5f,
                              density, diff, static_cast<RegionDistance>(dfunc));
        ASSERT_EQ(a.size(), b.size());
        for (size_t l = 0; l < a.size(); ++l)
            expect_same_untra(*b[l], *a[l], "round " + std::to_string(round) + " list " + std::to_string(l));
        // The shared regions carry no working values.
        for (const region& r : compact.work->slices->regions) {
            // Trajectories of the compact form point to common region objects, so a value left
            // behind here by one growth would be seen by the next one that uses the region.
            EXPECT_EQ(r.merged, 0);
            EXPECT_EQ(r.distance, 0.0);
        }
    }
}

// The corner region of the grid, the gap of the edit distance, as a run makes it.
std::unique_ptr<region> gap_of(Grid& g) {
    const double s = g.side;
    // Steps two cells back from the lower corner. With min_x 25 and a side of 50 this is -75 / 50
    // = -1.5, which floor takes to -2; the cast alone would cut it to -1.
    auto gap = std::make_unique<region>(std::vector<Cell*>{g.getCell(static_cast<int>(std::floor((g.min_x - 2 * s) / s)),
                                                                     static_cast<int>(std::floor((g.min_y - 2 * s) / s)))});
    gap->bound();
    return gap;
}

TEST(CompactPreparation, ClusteringRunsAsOnThePlainTrajectories) {
    std::mt19937 rng(11);
    // Tr-FCM with the similarity of the intuitionistic values, and RivOv-E-DED.
    const struct {
        TrajectoryDistance distance;
        RegionDistance region_distance;
    } runs[] = {{TrajectoryDistance::Combined, RegionDistance::ExtentDissimilarity},
                {TrajectoryDistance::ERP, RegionDistance::ExtentDissimilarity},
                {TrajectoryDistance::ERP, RegionDistance::ExtentGap},
                {TrajectoryDistance::Euclidean, RegionDistance::ExtentGap}};
    for (int round = 0; round < 8; ++round) {
        // Since 3 and 8 have no common factor, the eight rounds visit the setups 0, 3, 6, 1, 4, 7,
        // 2 and 5, each once, while each pair of distances is used twice.
        const RunSetup& s = kSetups[(round * 3) % (sizeof kSetups / sizeof kSetups[0])];
        const Tracks tracks = random_tracks(rng, 12 + static_cast<int>(rng() % 20));
        const auto& r = runs[round % 4];
        Plain plain(tracks, s);
        Compact compact(tracks, s);
        // Each form needs a gap made from its own grid, because the region holds a pointer to a
        // cell of that grid. The settings take the gap as a bare pointer, so both gaps are kept
        // here until the clusterings are done.
        auto gap_a = gap_of(*plain.grid);
        auto gap_b = gap_of(*compact.grid);
        ThreadScope scope(2);
        auto settings = [&](db* work, Grid* grid, region* gap) {
            FcmSettings f;
            f.data = work;
            f.grid = grid;
            f.gap = gap;
            f.density_threshold = 2;
            f.diff_tol = 0.0;
            f.delta_sigma = 0.5;
            f.clusters = 3;
            f.m = 2;
            f.distance = r.distance;
            f.region_distance = r.region_distance;
            return f;
        };
        // The even start at position 1.
        auto start = [](const db& work) { return FcmStart::even(static_cast<int>(work.trajectories.size()), 3, 1); };
        // The results are read right after construction: the constructor carries out the whole
        // clustering.
        TRIFCM a(settings(plain.work.get(), plain.grid.get(), gap_a.get()), start(*plain.work));
        TRIFCM b(settings(compact.work.get(), compact.grid.get(), gap_b.get()), start(*compact.work));
        EXPECT_EQ(b.iterations, a.iterations);
        EXPECT_EQ(b.cluster, a.cluster);
        ASSERT_EQ(b.U.size(), a.U.size());
        for (size_t i = 0; i < a.U.size(); ++i)
            for (size_t j = 0; j < a.U[i].size(); ++j) EXPECT_TRUE(same_bits(b.U[i][j], a.U[i][j])) << i << " " << j;
        ASSERT_EQ(b.centroids.size(), a.centroids.size());
        for (size_t j = 0; j < a.centroids.size(); ++j)
            expect_same_untra(*b.centroids[j], *a.centroids[j], "round " + std::to_string(round));
    }
}

// ---- the per-slice columns ---------------------------------------------------------------------

// A store of two rows of three slices: row 0 has a two-cell region in slices 0 and 2, row 1 a
// one-cell region in slice 1 only, where its reference has a gap.
struct TinyStore {
    // The regions of the store point to cells of this grid, so the two must live together; a
    // copied TinyStore would still point to the cells of the first one.
    Grid grid{0, 0, 100, 100, 10};
    SliceStore s;
    TinyStore() {
        s.tau = 3;
        s.rows = 2;
        s.starts = {0.0, 5.0, 10.0};
        // Region 0 stays without cells and stands for a gap in any slice. The vector gets its full
        // size here, before views hand out addresses into it.
        s.regions.resize(4);
        // The regions of slice k begin at first[k] and end before first[k + 1]. Number n of slice
        // k, counted from 1, is region first[k] + n - 1: number 1 of slice 2 is region 3.
        s.first = {1, 2, 3, 4};
        s.regions[1].cells = {grid.getCell(1, 1), grid.getCell(2, 1)};
        s.regions[1].id = 1;
        s.regions[2].cells = {grid.getCell(3, 3)};
        s.regions[2].id = 2;
        s.regions[3].cells = {grid.getCell(4, 4), grid.getCell(4, 5)};
        s.regions[3].id = 3;
        // Row after row, three slices each; 0 marks a gap. The reference cells below have the same
        // layout.
        s.number16 = {1, 0, 1, 0, 1, 0};
        s.reference_cells = {1, 0, 2, 0, 0, 0};
        // The divisor of each row's values: row 0 has two regions of two cells, 4 in all, and row
        // 1 one region of one cell.
        s.cells_total = {4, 1};
    }
};

TEST(SliceColumns, ViewsReadTheStoreAndCopyBeforeAWrite) {
    TinyStore t;
    UnTra u;
    u.regions.view(&t.s, 0);
    u.times.view(&t.s, 0, SliceValues::Kind::Start);
    u.Mem.view(&t.s, 0, SliceValues::Kind::Mem);
    u.NonMem.view(&t.s, 0, SliceValues::Kind::NonMem);
    u.Hes.view(&t.s, 0, SliceValues::Kind::Hes);
    EXPECT_TRUE(u.regions.shared());
    ASSERT_EQ(u.regions.size(), 3u);
    EXPECT_EQ(u.regions[0], &t.s.regions[1]);
    // A gap reads as the address of the empty region 0 and not as a null pointer.
    EXPECT_EQ(u.regions[1], &t.s.regions[0]);
    EXPECT_EQ(u.regions[2], &t.s.regions[3]);
    EXPECT_EQ(u.times, (std::vector<double>{0.0, 5.0, 10.0}));
    // Slice 0: reference 1 of 4 cells in all, 2 cells here. Slice 1: a gap. Slice 2: reference 2.
    EXPECT_EQ(u.Mem, (std::vector<double>{1.0 / 4, 0.0, 2.0 / 4}));
    EXPECT_EQ(u.NonMem, (std::vector<double>{(4.0 - 2) / 4, 1.0, (4.0 - 2) / 4}));
    EXPECT_EQ(u.Hes, (std::vector<double>{(2.0 - 1) / 4, 0.0, 0.0}));
    UnTra v;
    v.Mem.view(&t.s, 1, SliceValues::Kind::Mem);
    v.NonMem.view(&t.s, 1, SliceValues::Kind::NonMem);
    // A sample whose reference has a gap keeps its cell count as membership.
    EXPECT_EQ(v.Mem, (std::vector<double>{0.0, 1.0, 0.0}));
    EXPECT_EQ(v.NonMem, (std::vector<double>{1.0, 0.0, 1.0}));

    // Writes give the column values of its own; the store and the other views stay as they were.
    u.Mem[1] += 0.5;
    u.times.push_back(15.0);
    u.regions.push_back(&t.s.regions[2]);
    EXPECT_FALSE(u.Mem.shared());
    EXPECT_EQ(u.Mem, (std::vector<double>{1.0 / 4, 0.5, 2.0 / 4}));
    EXPECT_EQ(u.times, (std::vector<double>{0.0, 5.0, 10.0, 15.0}));
    EXPECT_FALSE(u.regions.shared());
    EXPECT_EQ(u.regions.size(), 4u);
    EXPECT_EQ(u.regions[0], &t.s.regions[1]);
    // Each column leaves the store by itself: the writes to the other columns of u have not
    // touched this one.
    EXPECT_TRUE(u.NonMem.shared());
    UnTra w;
    w.Mem.view(&t.s, 0, SliceValues::Kind::Mem);
    EXPECT_EQ(w.Mem, (std::vector<double>{1.0 / 4, 0.0, 2.0 / 4}));
    EXPECT_EQ(t.s.number16, (std::vector<uint16_t>{1, 0, 1, 0, 1, 0}));

    // Numbers in 32 bits read the same.
    t.s.number32.assign(t.s.number16.begin(), t.s.number16.end());
    t.s.number16.clear();
    // This view was made before the numbers moved to 32 bits. It still reads correctly because it
    // goes to the store at each access and holds no copy or address of the 16-bit column.
    EXPECT_EQ(w.Mem, (std::vector<double>{1.0 / 4, 0.0, 2.0 / 4}));
    UnTra y;
    y.regions.view(&t.s, 1);
    EXPECT_EQ(y.regions[0], &t.s.regions[0]);
    EXPECT_EQ(y.regions[1], &t.s.regions[2]);
    // Without a reference column the reference regions are the regions themselves.
    t.s.reference_cells.clear();
    // Slice 0 now gives its own 2 cells of 4 where the reference gave 1 of 4.
    EXPECT_EQ(w.Mem, (std::vector<double>{2.0 / 4, 0.0, 2.0 / 4}));
    UnTra x;
    x.Hes.view(&t.s, 0, SliceValues::Kind::Hes);
    // The hesitation is the cells of the region less those of its reference, over the total; with
    // both the same it is 0 in every slice.
    EXPECT_EQ(x.Hes, (std::vector<double>{0.0, 0.0, 0.0}));
}

TEST(SliceColumns, OwnValuesBehaveAsVectors) {
    SliceValues v = {1.0, 2.0};
    v.push_back(3.0);
    // Indexing has to give something that can be assigned to and divided in place, as a reference
    // to a double would.
    v[0] = 4.0;
    v[1] /= 2;
    EXPECT_EQ(v, (std::vector<double>{4.0, 1.0, 3.0}));
    EXPECT_EQ(std::vector<double>(v.begin(), v.end()), v.values());
    EXPECT_FALSE(v.shared());
    v = {};
    EXPECT_TRUE(v.empty());
    region a, b;
    RegionList l;
    l.assign(2, &a);
    l.push_back(&b);
    std::vector<region*> seen(l.begin(), l.end());
    // Both regions are empty and would look alike by content, so the comparison by address shows
    // that the list keeps the pointers themselves, repeats included, in order.
    EXPECT_EQ(seen, (std::vector<region*>{&a, &a, &b}));
    EXPECT_EQ(l.back(), &b);
    l.clear();
    EXPECT_TRUE(l.empty());
}

}  // namespace
