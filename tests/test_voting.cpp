// Votes of samples and trajectories, the vote ordering, and the folding of voted uncertain
// trajectories into symbolic ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <utility>

#include "db.h"
#include "db/untra.h"
#include "db/voting.h"
#include "grid.h"
#include "regions.h"
#include "test_util.h"
#include "utilities.h"
#include "utilities/threads.h"

using namespace untra;

namespace {

using Cells = std::vector<std::pair<int, int>>;

// Side 10 over 0..100: cells with indices -2 .. 14 on both axes.
struct Fixture {
    Grid grid{0, 0, 100, 100, 10};

    // Appends a sample with the given cells (a gap sample when there are none), its slice start time
    // and its vote.
    region* add_sample(UnTra& u, const Cells& cells, double time, double vote = 0.0) {
        std::vector<Cell*> list;
        for (auto [i, j] : cells) list.push_back(grid.getCell(i, j));
        auto r = std::make_unique<region>(list);
        r->id = cells.empty() ? -1 : static_cast<int>(u.regions.size()) + 1;
        r->voting = vote;
        u.times.push_back(time);
        return u.add_region(std::move(r));
    }

    static UnTra* add_untra(db& d, int id) {
        d.untras.push_back(std::make_unique<UnTra>());
        d.untras.back()->id = id;
        return d.untras.back().get();
    }
};

Cells cells_of(const region* r) {
    Cells out;
    for (const Cell* c : r->cells) out.emplace_back(c->x_index, c->y_index);
    return out;
}

// ---- voting -------------------------------------------------------------------------------------

// Two-cell regions with the same first and last cells have the same extent and direction, so their
// dissimilarity (direction + extent) / 2 is 0 and each such trajectory adds exp(0) = 1.
TEST(TrajectoryVoting, CoincidingSampleGetsOneVotePerOtherTrajectory) {
    Fixture f;
    db data;
    data.max_t = 20;
    UnTra* t = Fixture::add_untra(data, 0);
    region* s0 = f.add_sample(*t, {{1, 1}, {2, 1}}, 0);
    region* gap = f.add_sample(*t, {}, 10, 0.25);
    for (int id = 1; id <= 3; ++id) {
        UnTra* u = Fixture::add_untra(data, id);
        f.add_sample(*u, {{9, 9}, {9, 12}}, 0);
        f.add_sample(*u, {{1, 1}, {2, 1}}, 10);  // the nearest sample need not be at the same slice
    }
    UnTra* empty = Fixture::add_untra(data, 4);  // no usable sample: adds exp(-999999999^2 / 0.02) = 0
    f.add_sample(*empty, {}, 0);
    f.add_sample(*empty, {}, 10);

    TrajectoryVoting(&data, &f.grid, t, 0.1);

    EXPECT_EQ(s0->voting, 3.0);
    EXPECT_EQ(gap->voting, 0.25);  // gap samples are not voted
    // Only sample 0 counts: weight 10 - 0; vote 3 * 10 / 10.
    EXPECT_EQ(t->voting_norm, 10.0);
    EXPECT_EQ(t->voting, 3.0);
}

// exp(m^2 / (-2 sigma^2)) with sigma 0.1 and m the smallest dissimilarity to the other trajectory:
// m = 0.1 gives exp(-0.5) = 0.6065..., m = 0.3 gives exp(-4.5) = 0.0111...
struct KernelCase {
    const char* name;
    Cells sample;
    std::vector<Cells> other;
    double expected;
};

std::ostream& operator<<(std::ostream& o, const KernelCase& c) { return o << c.name; }

class Kernel : public ::testing::TestWithParam<KernelCase> {};

TEST_P(Kernel, VoteOfTheNearestSample) {
    const KernelCase& c = GetParam();
    Fixture f;
    db data;
    data.max_t = 10;
    UnTra* t = Fixture::add_untra(data, 0);
    region* r = f.add_sample(*t, c.sample, 0);
    UnTra* u = Fixture::add_untra(data, 1);
    for (const Cells& q : c.other) f.add_sample(*u, q, 0);

    TrajectoryVoting(&data, &f.grid, t, 0.1);
    EXPECT_NEAR(r->voting, c.expected, 1e-12);
    EXPECT_NEAR(t->voting, c.expected, 1e-12);
}

// Vertical two-cell regions (0,0)-(0,3) and (0,2)-(0,5): same direction and length, so the direction
// term is 0; extent term 1 - ((30 + 30) / (4 * 50) + 0.5) = 0.2; dissimilarity 0.1, exp(-0.5).
// (0,0),(2,0),(0,2) against (3,3),(5,3),(3,5): both point up by 20, extents 20 x 20 within 50 x 50,
// extent term 1 - (40/200 + 40/200) = 0.6; dissimilarity 0.3, exp(-4.5).
// Against (3,3),(5,3),(3,5) the first region has extent term 1 - 20/200 - 50/200 = 0.65 (0.325),
// so its nearest is still the 0.1 sample.
INSTANTIATE_TEST_SUITE_P(
    Sigma01, Kernel,
    ::testing::Values(KernelCase{"Dissimilarity01", {{0, 0}, {0, 3}}, {{{0, 2}, {0, 5}}}, std::exp(-0.5)},
                      KernelCase{"Dissimilarity03", {{0, 0}, {2, 0}, {0, 2}}, {{{3, 3}, {5, 3}, {3, 5}}},
                                 std::exp(-4.5)},
                      KernelCase{"NearestOfSeveral",
                                 {{0, 0}, {0, 3}},
                                 {{{3, 3}, {5, 3}, {3, 5}}, {}, {{0, 2}, {0, 5}}},
                                 std::exp(-0.5)}),
    [](const ::testing::TestParamInfo<KernelCase>& p) { return p.param.name; });

TEST(TrajectoryVoting, SingleTrajectoryGetsNoVotes) {
    Fixture f;
    db data;
    data.max_t = 30;
    UnTra* t = Fixture::add_untra(data, 0);
    for (int k = 0; k < 3; ++k) f.add_sample(*t, {{k, 0}, {k + 1, 0}}, 10.0 * k);
    GlobalVoting(&data, &f.grid, 0.1);
    for (const region* r : t->regions) EXPECT_EQ(r->voting, 0.0);
    EXPECT_EQ(t->voting, 0.0);
    EXPECT_EQ(t->voting_norm, 30.0);
}

// A trajectory alone in its data set collects no sample votes, so the votes set beforehand show the
// time weighting: slice widths, and max_t minus the last start time for the last sample.
struct WeightCase {
    const char* name;
    std::vector<double> votes;  // negative: gap sample
    double max_t;
    double expected_vote;
    double expected_norm;
};

std::ostream& operator<<(std::ostream& o, const WeightCase& c) { return o << c.name; }

class TimeWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(TimeWeights, VoteIsTheTimeWeightedMean) {
    const WeightCase& c = GetParam();
    Fixture f;
    db data;
    data.max_t = c.max_t;
    UnTra* t = Fixture::add_untra(data, 0);
    for (size_t k = 0; k < c.votes.size(); ++k) {
        const int i = static_cast<int>(k);
        if (c.votes[k] < 0)
            f.add_sample(*t, {}, 10.0 * i);
        else
            f.add_sample(*t, {{i, 0}, {i + 1, 0}}, 10.0 * i, c.votes[k]);
    }
    TrajectoryVoting(&data, &f.grid, t, 0.1);
    EXPECT_NEAR(t->voting, c.expected_vote, 1e-12);
    EXPECT_EQ(t->voting_norm, c.expected_norm);
}

// Start times 0, 10, 20.
INSTANTIATE_TEST_SUITE_P(
    Slices, TimeWeights,
    ::testing::Values(
        // 10 each: (0.2 + 0.5 + 0.8) / 3
        WeightCase{"EqualWidthsGiveThePlainMean", {0.2, 0.5, 0.8}, 30, 0.5, 30},
        // last weight 30: (2 + 5 + 24) / 50
        WeightCase{"LastSliceRunsToMaxT", {0.2, 0.5, 0.8}, 50, 0.62, 50},
        // last weight 5: (2 + 5 + 4) / 25
        WeightCase{"LastSliceCutShort", {0.2, 0.5, 0.8}, 25, 0.44, 25},
        // the gap's weight is left out: (2 + 8) / 20
        WeightCase{"GapSampleIsLeftOut", {0.2, -1, 0.8}, 30, 0.5, 20}),
    [](const ::testing::TestParamInfo<WeightCase>& p) { return p.param.name; });

TEST(TrajectoryVoting, AllGapTrajectoryKeepsItsVotes) {
    Fixture f;
    db data;
    data.max_t = 30;
    UnTra* t = Fixture::add_untra(data, 0);
    for (int k = 0; k < 3; ++k) f.add_sample(*t, {}, 10.0 * k, 0.125);
    t->voting = 0.7;
    t->voting_norm = 3.0;
    UnTra* u = Fixture::add_untra(data, 1);
    for (int k = 0; k < 3; ++k) f.add_sample(*u, {{k, 0}, {k + 1, 0}}, 10.0 * k);

    GlobalVoting(&data, &f.grid, 0.1);
    EXPECT_EQ(t->voting, 0.7);
    EXPECT_EQ(t->voting_norm, 3.0);
    for (const region* r : t->regions) EXPECT_EQ(r->voting, 0.125);
}

// The trajectory itself is skipped by identity: a copy of it in the data set votes for it, and a
// trajectory outside the data set is voted against all of it.
TEST(TrajectoryVoting, SkipsOnlyTheTrajectoryItself) {
    Fixture f;
    db data;
    data.max_t = 10;
    UnTra* t = Fixture::add_untra(data, 7);
    f.add_sample(*t, {{1, 1}, {2, 1}}, 0);
    data.insert_UnTra(t);  // same id, same cells

    TrajectoryVoting(&data, &f.grid, t, 0.1);
    EXPECT_EQ(t->regions[0]->voting, 1.0);

    db others;
    others.max_t = 10;
    others.insert_UnTra(t);
    others.insert_UnTra(t);
    UnTra outside;
    f.add_sample(outside, {{1, 1}, {2, 1}}, 0);
    TrajectoryVoting(&others, &f.grid, &outside, 0.1);
    EXPECT_EQ(outside.regions[0]->voting, 2.0);
    EXPECT_EQ(outside.voting, 2.0);
}

// Each trajectory's votes depend only on the others' geometry, so voting the whole data set at once
// on several threads gives what voting one trajectory after the other gives, to the last bit.
TEST(GlobalVoting, MatchesVotingOneTrajectoryAfterTheOther) {
    testutil::TempDir dir;
    const std::string path = dir.file("ex.txt");
    testutil::write_text(path, testutil::read_file(testutil::example_data()));
    auto prepare = [&](std::unique_ptr<db>& d, std::unique_ptr<Grid>& g) {
        d = std::make_unique<db>(path.c_str());
        d->side = -80;
        g = std::make_unique<Grid>(d->min_x, d->min_y, d->max_x, d->max_y, d->side);
        d->interpolation(g.get(), 0.0, 0, 1);
        d->load_untras(16, g.get());
    };
    std::unique_ptr<db> a, b;
    std::unique_ptr<Grid> ga, gb;
    prepare(a, ga);
    prepare(b, gb);
    ASSERT_EQ(a->untras.size(), 40u);

    {
        ThreadScope threads(4);
        GlobalVoting(a.get(), ga.get(), 0.1);
    }
    for (auto& u : b->untras) TrajectoryVoting(b.get(), gb.get(), u.get(), 0.1);

    bool some_vote = false;
    for (size_t p = 0; p < a->untras.size(); ++p) {
        const UnTra& x = *a->untras[p];
        const UnTra& y = *b->untras[p];
        EXPECT_EQ(x.voting, y.voting) << "trajectory " << p;
        EXPECT_EQ(x.voting_norm, y.voting_norm) << "trajectory " << p;
        ASSERT_EQ(x.regions.size(), y.regions.size());
        for (size_t k = 0; k < x.regions.size(); ++k) EXPECT_EQ(x.regions[k]->voting, y.regions[k]->voting);
        if (x.voting > 0) some_vote = true;
    }
    EXPECT_TRUE(some_vote);
}

// The vote of a sample, taken plainly: against every usable sample of every other trajectory, with
// no sample skipped.
double plain_sample_vote(const db& d, const UnTra* t, const region* r, double side, double sigma) {
    const Extent re(*r, side);
    const Direction rd(*r, side);
    double vote = 0;
    for (const auto& other : d.untras) {
        if (other.get() == t) continue;
        double m = 999999999.0;
        for (const region* q : other->regions) {
            if (q->id == -1 || q->cells.empty()) continue;
            const double v = (dir_distance_of(rd, Direction(*q, side)) + mbr_distance_of(re, Extent(*q, side), side)) / 2.0;
            if (v < m) m = v;
        }
        vote += std::exp(m * m / (-2.0 * sigma * sigma));
    }
    return vote;
}

// Voting skips the direction term of samples too far to lower the nearest one; the votes are those
// of the plain vote, to the last bit, on real data with several grids, slice counts and kernels.
TEST(GlobalVoting, SameVotesAsThePlainVote) {
    const untra::Tracks tracks = untra::read_tracks(testutil::example_data());
    struct Setting {
        double side;
        int tau;
        double sigma;
    } settings[] = {{-80, 16, 0.1}, {-30, 9, 0.5}, {-150, 25, 0.02}, {-60, 12, 3.0}};
    for (const Setting& st : settings) {
        SCOPED_TRACE("side " + std::to_string(st.side) + " tau " + std::to_string(st.tau));
        std::unique_ptr<db> d = db_from_tracks(tracks);
        d->side = st.side;
        Grid g(d->min_x, d->min_y, d->max_x, d->max_y, d->side);
        d->interpolation(&g, 0.0, 0, 1);
        d->load_untras(st.tau, &g);
        GlobalVoting(d.get(), &g, st.sigma);
        int compared = 0;
        for (const auto& t : d->untras)
            for (const region* r : t->regions) {
                if (r->id == -1 || r->cells.empty()) continue;
                ASSERT_EQ(r->voting, plain_sample_vote(*d, t.get(), r, g.side, st.sigma));
                ++compared;
            }
        EXPECT_GT(compared, 100);
    }
}

TEST(TrajectoryVotingOrder, PutsTheHighestVoteFirst) {
    std::vector<UnTra> u(3);
    u[0].voting = 0.7;
    u[1].voting = 0.2;
    u[2].voting = 0.5;
    std::vector<const UnTra*> p{&u[0], &u[1], &u[2]};
    std::sort(p.begin(), p.end(), trajectory_voting_bigger_than());
    EXPECT_EQ(p[0]->voting, 0.7);
    EXPECT_EQ(p[1]->voting, 0.5);
    EXPECT_EQ(p[2]->voting, 0.2);

    UnTra same;
    same.voting = 0.7;
    EXPECT_FALSE(trajectory_voting_bigger_than()(&u[0], &same));
    EXPECT_FALSE(trajectory_voting_bigger_than()(&same, &u[0]));
}

// ---- symbolic trajectories ----------------------------------------------------------------------

// A voted trajectory with start times 0, 10, 20, ...; empty cells make a gap sample.
struct Voted {
    Cells cells;
    double vote;
};

struct Folded {
    Cells cells;
    double time;
    double vote;
};

void expect_folded(const UnTra& s, const std::vector<Folded>& want) {
    ASSERT_EQ(s.regions.size(), want.size());
    ASSERT_EQ(s.times.size(), want.size());
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(cells_of(s.regions[k]), want[k].cells) << "segment " << k;
        EXPECT_EQ(s.times[k], want[k].time) << "segment " << k;
        EXPECT_EQ(s.regions[k]->voting, want[k].vote) << "segment " << k;
    }
    EXPECT_TRUE(s.Mem.empty());
    EXPECT_TRUE(s.NonMem.empty());
    EXPECT_TRUE(s.Hes.empty());
}

std::unique_ptr<UnTra> fold(Fixture& f, const std::vector<Voted>& samples, double delta, double diff_tol,
                            int id = 5) {
    UnTra u;
    u.id = id;
    for (size_t k = 0; k < samples.size(); ++k) f.add_sample(u, samples[k].cells, 10.0 * k, samples[k].vote);
    auto s = SymbolicUnTra(&u, &f.grid, static_cast<int>(samples.size()), delta, diff_tol);
    EXPECT_EQ(s->id, id);
    return s;
}

// Seed vote 0.4 and a later vote 0.5: a = 0.45 and |0.4 - 0.45| / 0.4 = 0.125. The third sample
// (vote 0) gives a = 0.2, far off. The absorbed sample adds only its cell (2,0); (1,0) is there.
TEST(SymbolicUnTra, AbsorbsAtTheFoldingTolerance) {
    Fixture f;
    const std::vector<Voted> u{{{{0, 0}, {1, 0}}, 0.4}, {{{1, 0}, {2, 0}}, 0.5}, {{{5, 5}, {6, 5}}, 0.0}};
    auto at = fold(f, u, 10.0, 0.125);
    expect_folded(*at, {{{{0, 0}, {1, 0}, {2, 0}}, 0, 0.45}, {{{5, 5}, {6, 5}}, 20, 0.0}});

    auto below = fold(f, u, 10.0, 0.124);
    expect_folded(*below, {{{{0, 0}, {1, 0}}, 0, 0.4}, {{{1, 0}, {2, 0}}, 10, 0.5}, {{{5, 5}, {6, 5}}, 20, 0.0}});
}

TEST(SymbolicUnTra, SkipsLeadingGaps) {
    Fixture f;
    auto s = fold(f, {{{}, 0.0}, {{}, 0.0}, {{{0, 0}, {1, 0}}, 0.3}, {{{3, 3}, {4, 3}}, 0.3}}, 10.0, 0.0);
    // The seed at position 2 reaches tau - 1 = 3, so no scan follows: position 3 stands alone.
    expect_folded(*s, {{{{0, 0}, {1, 0}}, 20, 0.3}, {{{3, 3}, {4, 3}}, 30, 0.3}});
}

TEST(SymbolicUnTra, GapMetDuringAScanEndsTheWalk) {
    Fixture f;
    // Position 1 is absorbed (a = 0.4 = b), the gap at 2 stops the scan and the walk: 3 and 4 have
    // cells but make no segment.
    auto s = fold(f,
                  {{{{0, 0}, {1, 0}}, 0.4},
                   {{{0, 1}, {1, 1}}, 0.4},
                   {{}, 0.0},
                   {{{0, 3}, {1, 3}}, 0.4},
                   {{{0, 4}, {1, 4}}, 0.4}},
                  10.0, 0.0);
    expect_folded(*s, {{{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, 0, 0.4}});
}

struct DirectionCase {
    const char* name;
    double delta;
    double vote;
    std::vector<Folded> expected;
};

std::ostream& operator<<(std::ostream& o, const DirectionCase& c) { return o << c.name; }

class SymbolicScan : public ::testing::TestWithParam<DirectionCase> {};

// Four samples of equal vote.
TEST_P(SymbolicScan, Segments) {
    const DirectionCase& c = GetParam();
    Fixture f;
    auto s = fold(f,
                  {{{{0, 0}, {1, 0}}, c.vote},
                   {{{0, 1}, {1, 1}}, c.vote},
                   {{{0, 2}, {1, 2}}, c.vote},
                   {{{0, 3}, {1, 3}}, c.vote}},
                  c.delta, 0.0);
    expect_folded(*s, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    EqualVotes, SymbolicScan,
    ::testing::Values(
        // Every later sample passes; the last one accepted (position 3) is absorbed, 1 and 2 are
        // dropped.
        DirectionCase{"LastAcceptedIsAbsorbed", 10.0, 0.4, {{{{0, 0}, {1, 0}, {0, 3}, {1, 3}}, 0, 0.4}}},
        // A direction distance is never below 0: every scan stops at its first sample.
        DirectionCase{"NegativeDeltaAbsorbsNothing",
                      -1.0,
                      0.4,
                      {{{{0, 0}, {1, 0}}, 0, 0.4},
                       {{{0, 1}, {1, 1}}, 10, 0.4},
                       {{{0, 2}, {1, 2}}, 20, 0.4},
                       {{{0, 3}, {1, 3}}, 30, 0.4}}},
        // A seed without vote does not grow.
        DirectionCase{"ZeroVotesMakeOneSegmentEach",
                      10.0,
                      0.0,
                      {{{{0, 0}, {1, 0}}, 0, 0.0},
                       {{{0, 1}, {1, 1}}, 10, 0.0},
                       {{{0, 2}, {1, 2}}, 20, 0.0},
                       {{{0, 3}, {1, 3}}, 30, 0.0}}}),
    [](const ::testing::TestParamInfo<DirectionCase>& p) { return p.param.name; });

// Votes 0.9, 0.4, 0.4: the seed at 0 finds nothing close (a = 0.65). After the seed at 1 the current
// position is tau - 1, so the sample there is not scanned, though its vote would match exactly; it
// becomes a segment of its own.
TEST(SymbolicUnTra, SampleAtTheLastPositionIsNotScanned) {
    Fixture f;
    auto s = fold(f, {{{{0, 0}, {1, 0}}, 0.9}, {{{0, 1}, {1, 1}}, 0.4}, {{{0, 2}, {1, 2}}, 0.4}}, 10.0, 0.0);
    expect_folded(*s, {{{{0, 0}, {1, 0}}, 0, 0.9}, {{{0, 1}, {1, 1}}, 10, 0.4}, {{{0, 2}, {1, 2}}, 20, 0.4}});
}

}  // namespace
