// The transformed centroid trajectory: a centroid folded along time by density ratio and spread.
#include <gtest/gtest.h>

#include <ostream>

#include "db.h"
#include "db/centra.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"

using namespace untra;

namespace {

// One centroid sample: a single cell (k, 0) for position k, its density and the spread sums.
struct Sample {
    int density;
    int merge_count = 1;
    double distance = 0.0;
    double distance_sq = 0.0;
};

struct Fixture {
    Grid grid{0, 0, 100, 100, 10};  // cells -2 .. 14; their counts stay 0, so merges keep the density
    UnTra centroid;

    explicit Fixture(const std::vector<Sample>& samples) {
        for (size_t k = 0; k < samples.size(); ++k) {
            auto r = std::make_unique<region>(std::vector<Cell*>{grid.getCell(static_cast<int>(k), 0)});
            r->id = static_cast<int>(k) + 1;
            r->density = samples[k].density;
            r->merge_count = samples[k].merge_count;
            r->distance = samples[k].distance;
            r->distance_sq = samples[k].distance_sq;
            r->merged = 1;
            centroid.add_region(std::move(r));
            centroid.Mem.push_back(1.0);
            centroid.NonMem.push_back(0.0);
            centroid.Hes.push_back(0.0);
        }
    }

    std::unique_ptr<UnTra> fold(int tau, int density_threshold, float tx_delta_sigma = 160.0f) {
        return TX_CenTra(&centroid, &grid, tau, density_threshold, tx_delta_sigma);
    }
};

// The x index of every cell of every segment (all cells lie in row 0).
std::vector<std::vector<int>> segments(const UnTra& u) {
    std::vector<std::vector<int>> out;
    for (const region* r : u.regions) {
        std::vector<int> xs;
        for (const Cell* c : r->cells) {
            EXPECT_EQ(c->y_index, 0);
            xs.push_back(c->x_index);
        }
        out.push_back(xs);
    }
    return out;
}

using Segments = std::vector<std::vector<int>>;

// Density threshold 3, first acceptable ratio 2. Seed 0 (density 4, one cell) against one-cell
// samples: ratio floor((d + 4) / 2) = 2, 3, 5, 2, 2 for positions 1..5, so 3 is merged and 1, 2 are
// dropped. With two cells the ratios of 4 and 5 are floor(5 / 3) = 1 and floor(4 / 3) = 1: the next
// segment starts at 4; from there position 5 = tau - 1 is not scanned.
TEST(TX_CenTra, DropsThePositionsBeforeTheMergedSample) {
    Fixture f({{4}, {0}, {2}, {6}, {1}, {0}});
    auto tx = f.fold(6, 3);
    EXPECT_EQ(segments(*tx), (Segments{{0, 3}, {4}, {5}}));
    EXPECT_EQ(tx->regions[0]->density, 4);
    EXPECT_EQ(tx->regions[1]->density, 1);
    EXPECT_EQ(tx->Mem, (std::vector<double>{1.0, 1.0, 1.0}));
    EXPECT_EQ(tx->NonMem, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(tx->Hes, (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_TRUE(tx->times.empty());
    EXPECT_EQ(tx->id, 0);
    EXPECT_EQ(tx->num_cells, 0);
    // The segments are copies: the centroid's samples keep their single cells.
    for (const region* r : f.centroid.regions) EXPECT_EQ(r->cells.size(), 1u);
}

// Positions 1 and 2 both give floor((2 + 4) / 2) = 3; the later one is merged.
TEST(TX_CenTra, LaterOfEqualRatiosWins) {
    Fixture f({{4}, {2}, {2}, {0}});
    EXPECT_EQ(segments(*f.fold(4, 3)), (Segments{{0, 2}, {3}}));
}

struct ThresholdCase {
    const char* name;
    std::vector<Sample> samples;
    int threshold;
    Segments expected;
};

std::ostream& operator<<(std::ostream& o, const ThresholdCase& c) { return o << c.name; }

class FirstRatio : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(FirstRatio, Segments) {
    const ThresholdCase& c = GetParam();
    Fixture f(c.samples);
    EXPECT_EQ(segments(*f.fold(static_cast<int>(c.samples.size()), c.threshold)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ratio, FirstRatio,
    ::testing::Values(
        // Seed 2 with sample 2: floor(4 / 2) = 2 = threshold - 1, accepted.
        ThresholdCase{"ThresholdMinusOneAccepted", {{2}, {2}, {0}}, 3, {{0, 1}, {2}}},
        // The same ratio against threshold 4: nothing is merged, every sample stays a segment.
        ThresholdCase{"BelowThresholdMinusOneEverySampleStays", {{2}, {2}, {0}}, 4, {{0}, {1}, {2}}},
        // Threshold 0 starts the best at -1 (signed), so ratios of 0 are accepted; the last wins.
        ThresholdCase{"ZeroThresholdAcceptsRatioZero", {{1}, {0}, {0}, {0}}, 0, {{0, 3}}}),
    [](const ::testing::TestParamInfo<ThresholdCase>& p) { return p.param.name; });

// Spread n * ((n * Q - S^2) / n): 0 for the one-merge samples; n 2, S 0, Q 100 gives 200 and Q 80
// gives 160. Ratios with seed 4 and threshold 3: position 1 gives 2, 2 gives 2, 3 gives 5.
struct SpreadCase {
    const char* name;
    double q_of_position_2;
    Segments expected;
};

std::ostream& operator<<(std::ostream& o, const SpreadCase& c) { return o << c.name; }

class Spread : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(Spread, ScanStopsAtTheFirstSpreadAboveTheTolerance) {
    const SpreadCase& c = GetParam();
    Fixture f({{4}, {0}, {0, 2, 0.0, c.q_of_position_2}, {6}});
    EXPECT_EQ(segments(*f.fold(4, 3, 160.0f)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tolerance160, Spread,
    ::testing::Values(
        // |0 - 200| > 160: the scan ends at 2 and position 3's higher ratio is never seen; the next
        // scan, from 2, stops at once.
        SpreadCase{"Above", 100.0, {{0, 1}, {2}, {3}}},
        // |0 - 160| is not above 160: the scan reaches 3.
        SpreadCase{"Equal", 80.0, {{0, 3}}}),
    [](const ::testing::TestParamInfo<SpreadCase>& p) { return p.param.name; });

// A centroid with fewer samples than slices (a slice without candidates adds none) is walked over
// the samples it has, as if tau were their number: no read past its end.
struct ShortCase {
    const char* name;
    std::vector<Sample> samples;
    int tau;
    Segments expected;
};

std::ostream& operator<<(std::ostream& o, const ShortCase& c) { return o << c.name; }

class ShortCentroid : public ::testing::TestWithParam<ShortCase> {};

TEST_P(ShortCentroid, IsWalkedOverItsSamples) {
    const ShortCase& c = GetParam();
    Fixture f(c.samples);
    EXPECT_EQ(segments(*f.fold(c.tau, 3)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    FewerThanTau, ShortCentroid,
    ::testing::Values(
        // Seed 2 with samples 2, 2: ratios 2 and 2, the later wins.
        ShortCase{"AsManyAsTau", {{2}, {2}, {2}}, 3, {{0, 2}}},
        ShortCase{"TauTwenty", {{2}, {2}, {2}}, 20, {{0, 2}}},
        // After the seed at 1 the position is 2 = n - 1: not scanned, though tau - 1 is 4.
        ShortCase{"LastSampleNotScanned", {{0}, {2}, {2}}, 5, {{0}, {1}, {2}}},
        ShortCase{"EmptyCentroid", {}, 20, {}}),
    [](const ::testing::TestParamInfo<ShortCase>& p) { return p.param.name; });

}  // namespace
