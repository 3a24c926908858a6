// Sampling of representative uncertain trajectories from a voted data set.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>

#include "db.h"
#include "db/untra.h"
#include "db/voting.h"
#include "grid.h"
#include "regions.h"

using namespace untra;

namespace {

using Cells = std::vector<std::pair<int, int>>;

// Start times 0 and 8 with max_t 16: both samples weigh 8 and the norm is 16, so scores of votes
// that are binary fractions are exact.
struct Source {
    Grid grid{0, 0, 100, 100, 10};  // cells -2 .. 14
    db source;
    db sample;

    Source() {
        source.max_t = 16;
        sample.max_t = 16;
    }

    // A voted trajectory: both samples carry `sample_vote`, the trajectory `vote`.
    void add(int id, const Cells& first, const Cells& second, double vote, double sample_vote) {
        source.untras.push_back(std::make_unique<UnTra>());
        UnTra& u = *source.untras.back();
        u.id = id;
        int k = 0;
        for (const Cells* cells : {&first, &second}) {
            std::vector<Cell*> list;
            for (auto [i, j] : *cells) list.push_back(grid.getCell(i, j));
            auto r = std::make_unique<region>(list);
            r->id = ++k;
            r->voting = sample_vote;
            u.add_region(std::move(r));
        }
        u.times = {0, 8};
        u.voting = vote;
        u.voting_norm = 16;
    }

    std::vector<int> sampled_ids() const {
        std::vector<int> ids;
        for (const auto& u : sample.untras) ids.push_back(u->id);
        return ids;
    }
    std::vector<int> source_ids() const {
        std::vector<int> ids;
        for (const auto& u : source.untras) ids.push_back(u->id);
        return ids;
    }
};

// Five trajectories, listed out of vote order:
//   A (id 10) vote 0.875, two-cell samples (0,0)-(1,0) and (0,1)-(1,1);
//   B (id 11) vote 0.75, the same samples as A: once A is picked B's samples get a vote of exactly 1
//     from it (dissimilarity 0), so B scores 0;
//   C (id 12) vote 0.5, D (id 13) vote 0.375, one-cell samples far from everything else: a
//     dissimilarity of at least 0.96 votes below 1e-20, so they score their own vote;
//   E (id 14) vote 0.25 but sample votes 4: it would score (4 * 8 + 4 * 8) / 16 = 4 if scanned.
// Second pick, against A: B 0, C 0.5 (best), D 0.375 -- below the best, the scan stops before E.
// Third, against A and C: B 0, D 0.375, E 4 (best). Fourth: B 0, D 0.375 (best). Fifth: B.
void fill(Source& s) {
    s.add(13, {{8, 8}}, {{9, 9}}, 0.375, 0.375);
    s.add(11, {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, 0.75, 0.75);
    s.add(14, {{12, 12}}, {{13, 13}}, 0.25, 4.0);
    s.add(10, {{0, 0}, {1, 0}}, {{0, 1}, {1, 1}}, 0.875, 0.875);
    s.add(12, {{4, 4}}, {{5, 5}}, 0.5, 0.5);
}

class FirstPick : public ::testing::TestWithParam<int> {};

TEST_P(FirstPick, KOfZeroOrOneTakesOnlyTheHighestVote) {
    Source s;
    fill(s);
    Sampling(&s.source, &s.sample, &s.grid, 0.1, GetParam());

    EXPECT_EQ(s.sampled_ids(), (std::vector<int>{10}));
    EXPECT_EQ(s.source_ids(), (std::vector<int>{10, 11, 12, 13, 14}));  // sorted by descending vote
    const UnTra& copy = *s.sample.untras[0];
    const UnTra& a = *s.source.untras[0];
    ASSERT_EQ(copy.regions.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_NE(copy.regions[k], a.regions[k]);
        EXPECT_EQ(copy.regions[k]->cells, a.regions[k]->cells);
        EXPECT_EQ(copy.regions[k]->voting, 0.0);
    }
    EXPECT_EQ(copy.voting, 0.0);
    EXPECT_EQ(copy.times, a.times);
    EXPECT_EQ(a.sampled, 1);
    for (size_t p = 1; p < s.source.untras.size(); ++p) EXPECT_EQ(s.source.untras[p]->sampled, 0);
}

INSTANTIATE_TEST_SUITE_P(K, FirstPick, ::testing::Values(0, 1));

struct PickCase {
    int K;
    std::vector<int> expected;
};

std::ostream& operator<<(std::ostream& o, const PickCase& c) { return o << "K " << c.K; }

class Picks : public ::testing::TestWithParam<PickCase> {};

TEST_P(Picks, InOrderOfLeastCoveredScore) {
    const PickCase& c = GetParam();
    Source s;
    fill(s);
    Sampling(&s.source, &s.sample, &s.grid, 0.1, c.K);
    EXPECT_EQ(s.sampled_ids(), c.expected);
    for (const auto& u : s.source.untras) {
        const bool picked = std::find(c.expected.begin(), c.expected.end(), u->id) != c.expected.end();
        EXPECT_EQ(u->sampled, picked ? 1 : 0) << "id " << u->id;
    }
}

INSTANTIATE_TEST_SUITE_P(
    K, Picks,
    ::testing::Values(
        // The scan stops at D, so E's score of 4 is not seen in the second pass.
        PickCase{2, {10, 12}}, PickCase{3, {10, 12, 14}}, PickCase{4, {10, 12, 14, 13}},
        PickCase{5, {10, 12, 14, 13, 11}},
        // More than there are trajectories: sampling ends once every one is sampled, without copies.
        PickCase{6, {10, 12, 14, 13, 11}}, PickCase{9, {10, 12, 14, 13, 11}}),
    [](const ::testing::TestParamInfo<PickCase>& p) { return "K" + std::to_string(p.param.K); });

// Equal votes keep their listed order in the vote sort. Sixty trajectories with three vote levels
// listed as 0.25, 0.5, 0.75, 0.25, ...: after the sort each level holds its ids in ascending order,
// and the first pick is the first listed of the highest vote.
TEST(Sampling, EqualVotesKeepTheirOrder) {
    Source s;
    for (int id = 0; id < 60; ++id) {
        const double vote = 0.25 * (id % 3 + 1);
        s.add(id, {{id % 10, 0}}, {{id % 10, 1}}, vote, vote);
    }
    Sampling(&s.source, &s.sample, &s.grid, 0.1, 1);

    std::vector<int> want;
    for (int level = 2; level >= 0; --level)
        for (int id = level; id < 60; id += 3) want.push_back(id);
    EXPECT_EQ(s.source_ids(), want);
    EXPECT_EQ(s.sampled_ids(), (std::vector<int>{2}));
}

}  // namespace
