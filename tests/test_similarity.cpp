// Intuitionistic triples and the similarity of two sequences of them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <vector>

#include "Triple.h"
#include "similarity3cpp.h"
#include "untra/run.hpp"
#include "utilities.h"

#include "alloc_hook.h"

using namespace untra;

namespace {

Triple triple(double a, double b, double c, double d) {
    Triple t;
    t.set_all(a, b, c, d);
    return t;
}

TEST(Triple, IndexedAccess) {
    const Triple t = triple(0.5, 0.25, 0.125, 0.0625);
    EXPECT_EQ(t.get(1), 0.5);
    EXPECT_EQ(t.get(2), 0.25);
    EXPECT_EQ(t.get(3), 0.125);
    EXPECT_EQ(t.get(4), 0.0625);
    for (int bad : {0, 5, -1, 100, -2147483647 - 1}) EXPECT_EQ(t.get(bad), -1.0) << bad;
}

TEST(ComputeS1, WeightedJaccard) {
    struct Case {
        std::vector<double> a, b;
        double expected;
    } cases[] = {
        // (min 0.1 + min 0.0) / (max 0.2 + max 0.3)
        {{0.2, 0.0}, {0.1, 0.3}, 0.2},
        {{0.1, 0.3}, {0.2, 0.0}, 0.2},
        // every value 0, n = 0
        {{0, 0}, {0, 0}, 1.0},
        {{}, {}, 1.0},
        // one side all zero: nothing overlaps
        {{0, 0}, {0.5, 0}, 0.0},
        {{0.5, 0}, {0, 0}, 0.0},
        // equal vectors
        {{0.25, 0.5, 0.75}, {0.25, 0.5, 0.75}, 1.0},
        // (0.25 + 0.5) / (0.5 + 1.0)
        {{0.5, 0.5}, {0.25, 1.0}, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "case with expected " << c.expected << ", n " << c.a.size());
        EXPECT_EQ(Compute_s1(c.a.data(), c.b.data(), static_cast<int>(c.a.size())), c.expected);
    }
}

TEST(ComputeUV, CopiesComponentsTwoToFour) {
    const Triple first[2] = {triple(9, 0.1, 0.2, 0.3), triple(9, 0.4, 0.5, 0.6)};
    const Triple second[2] = {triple(8, 0.7, 0.8, 0.9), triple(8, 0.15, 0.25, 0.35)};
    double v[6][2];
    Compute_UV(first, second, v[0], v[1], v[2], v[3], v[4], v[5], 2);
    const double expected[6][2] = {{0.1, 0.4}, {0.7, 0.15}, {0.2, 0.5}, {0.8, 0.25}, {0.3, 0.6}, {0.9, 0.35}};
    for (int a = 0; a < 6; ++a)
        for (int k = 0; k < 2; ++k) EXPECT_EQ(v[a][k], expected[a][k]) << a << "," << k;
}

TEST(SimN1, Cases) {
    // Gap samples everywhere: membership and hesitation all zero, non-membership equal.
    const Triple gaps_a[3] = {triple(1, 0, 1, 0), triple(1, 0, 1, 0), triple(1, 0, 1, 0)};
    const Triple gaps_b[3] = {triple(1, 0, 1, 0), triple(1, 0, 1, 0), triple(1, 0, 1, 0)};
    EXPECT_EQ(sim_N1(gaps_a, gaps_b, 3), 1.0);
    EXPECT_EQ(sim_N1(gaps_a, gaps_b, 0), 1.0);

    // The first component takes no part.
    const Triple x[2] = {triple(1, 0.3, 0.6, 0.1), triple(-5, 0.5, 0.25, 0.25)};
    const Triple y[2] = {triple(7, 0.3, 0.6, 0.1), triple(0, 0.5, 0.25, 0.25)};
    EXPECT_EQ(sim_N1(x, y, 2), 1.0);

    // Membership (0.2, 0.0) against (0.1, 0.3): 0.2; non-membership equal: 1; hesitation zero on one
    // side only: 0. The mean is (0.2 + 1.0 + 0.0) / 3.0.
    const Triple p[2] = {triple(1, 0.2, 0.8, 0.0), triple(1, 0.0, 0.5, 0.0)};
    const Triple q[2] = {triple(1, 0.1, 0.8, 0.5), triple(1, 0.3, 0.5, 0.2)};
    EXPECT_EQ(sim_N1(p, q, 2), (0.2 + 1.0 + 0.0) / 3.0);
    EXPECT_EQ(sim_N1(q, p, 2), (0.2 + 1.0 + 0.0) / 3.0);

    // Only the first n triples count: the second pair of p and q differs in every component.
    EXPECT_EQ(sim_N1(p, q, 1), (0.5 + 1.0 + 0.0) / 3.0);  // membership 0.1 / 0.2
}

// Each scratch array that cannot be obtained reports its own name and stops the run.
TEST(SimN1, ScratchAllocationFailure) {
    // 1000 triples: each scratch array takes 8000 bytes, the only allocations of that size.
    std::vector<Triple> a(1000, triple(1, 0.5, 0.5, 0)), b(1000, triple(1, 0.5, 0.5, 0));
    const char* names[6] = {"new Ua", "new Ub", "new Va", "new Vb", "new Ha", "new Hb"};
    for (int k = 1; k <= 6; ++k) {
        SCOPED_TRACE(names[k - 1]);
        std::string message;
        bool aborted = false;
        alloc_hook::min_size = 8000;
        alloc_hook::fail_at = k;
        alloc_hook::counted = 0;
        alloc_hook::armed = true;
        try {
            sim_N1(a.data(), b.data(), 1000);
        } catch (const Error& a) {
            aborted = true;
            message = a.what();
        }
        alloc_hook::armed = false;
        EXPECT_TRUE(aborted);
        EXPECT_EQ(message, names[k - 1]);
    }
}

}  // namespace
