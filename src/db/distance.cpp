// Distances between two uncertain trajectories.
#include <algorithm>
#include <limits>
#include <new>

#include "db.h"
#include "db/erp.h"
#include "db/untra.h"
#include "regions.h"
#include "utilities.h"

namespace untra {

double UnTra::EuclideanDistance(UnTra* other, double side, double penalty) {
    double sum = 0;
    const size_t n = std::min(regions.size(), other->regions.size());
    for (size_t k = 0; k < n; ++k) {
        region* a = regions[k];
        region* b = other->regions[k];
        if (a->id == -1 || b->id == -1)
            sum += penalty;
        else
            sum += a->min_distance_extent(*b, side);
    }
    return sum;
}

double UnTra::NormalizedEuclideanDistance(UnTra* other, double side, double scale) {
    double sum = 0;
    const size_t n = std::min(regions.size(), other->regions.size());
    for (size_t k = 0; k < n; ++k) {
        region* a = regions[k];
        region* b = other->regions[k];
        if (a->id == -1 || b->id == -1)
            sum += 1.0;
        else
            sum += a->min_distance_extent(*b, side) / scale;
    }
    return sum / regions.size();
}

double UnTra::minimum(double** table, int i, int j, int* pi, int* pj, double diag, double up, double left) {
    double best = table[i - 1][j] + up;
    int bi = i - 1, bj = j;
    if (best > table[i - 1][j - 1] + diag) {
        best = table[i - 1][j - 1] + diag;
        bi = i - 1;
        bj = j - 1;
    }
    if (best > table[i][j - 1] + left) {
        best = table[i][j - 1] + left;
        bi = i;
        bj = j - 1;
    }
    *pi = bi;
    *pj = bj;
    return best;
}

namespace {

// One ERP table per thread, reused from call to call, with the extents of both sample lists.
struct ErpTable {
    std::vector<double> cells;
    std::vector<double*> rows;
    std::vector<Extent> a, b;
    std::vector<char> a_real, b_real;
    std::vector<double> up;    // dist(a_i, gap)
    std::vector<double> left;  // dist(gap, b_j)

    double** shape(size_t n, size_t m) {
        try {
            rows.resize(n + 1);
        } catch (const std::bad_alloc&) {
            fail_allocation("Malloc1: erp table\n");
        }
        try {
            cells.resize((n + 1) * (m + 1));
        } catch (const std::bad_alloc&) {
            fail_allocation("Malloc2: erp table\n");
        }
        for (size_t i = 0; i <= n; ++i) rows[i] = cells.data() + i * (m + 1);
        return rows.data();
    }
};

thread_local ErpTable t_erp;

// A region distance outside the enumeration, under which every cost is 0.
constexpr RegionDistance kNoCost = static_cast<RegionDistance>(0);

template <RegionDistance Kind>
inline double cost(const Extent& p, const Extent& q, double side) {
    if (Kind == RegionDistance::ExtentGap) return min_distance_of(p, q, side);
    if (Kind == RegionDistance::ExtentDissimilarity) return mbr_distance_of(p, q, side);
    if (Kind == RegionDistance::CentredGap) return centred_gap_of(p, q, side);
    return 0.0;
}

void load_extents(const RegionList& regions, double side, std::vector<Extent>& ext,
                  std::vector<char>& real) {
    ext.resize(regions.size());
    real.resize(regions.size());
    for (size_t k = 0; k < regions.size(); ++k) {
        real[k] = regions[k]->id != -1;
        if (real[k]) ext[k] = Extent(*regions[k], side);
    }
}

// Fills the table: cell (i, j) is the cheapest of its upper neighbour plus the cost of a_i against
// the gap, its diagonal neighbour plus the cost of a_i against b_j, and its left neighbour plus the
// cost of the gap against b_j; ties go to the earlier of the three. A cell depends only on those
// neighbours, so the row-by-row fill gives the values of a column-by-column one.
template <RegionDistance Kind>
void fill(ErpTable& e, double** T, size_t n, size_t m, const Extent& gap, double side) {
    for (size_t i = 1; i <= n; ++i) e.up[i] = e.a_real[i - 1] ? cost<Kind>(e.a[i - 1], gap, side) : 0.0;
    for (size_t j = 1; j <= m; ++j) e.left[j] = e.b_real[j - 1] ? cost<Kind>(gap, e.b[j - 1], side) : 0.0;
    for (size_t j = 0; j <= m; ++j) T[0][j] = 0;
    for (size_t i = 0; i <= n; ++i) T[i][0] = 0;
    for (size_t i = 1; i <= n; ++i) {
        const bool a_real = e.a_real[i - 1];
        const Extent& ai = e.a[i - 1];
        const double up_cost = e.up[i];
        double* row = T[i];
        const double* prev = T[i - 1];
        for (size_t j = 1; j <= m; ++j) {
            const bool b_real = e.b_real[j - 1];
            double diag = 0, up = 0, left = 0;
            if (a_real) {
                up = up_cost;
                if (b_real) {
                    diag = cost<Kind>(ai, e.b[j - 1], side);
                    left = e.left[j];
                }
            } else if (b_real) {
                left = e.left[j];
            }
            // "take d when best > d", written as a selection so that it compiles to a minimum
            // instruction with the same tie and NaN behaviour.
            double best = prev[j] + up;
            const double d = prev[j - 1] + diag;
            best = d < best ? d : best;
            const double l = row[j - 1] + left;
            best = l < best ? l : best;
            row[j] = best;
        }
    }
}

}  // namespace

double UnTra::ERPDistance(UnTra* other, region* gap, double side, RegionDistance kind, double) {
    const size_t n = regions.size();
    const size_t m = other->regions.size();
    // A trajectory without samples (a centroid of a cluster without members) is infinitely far.
    if (n == 0 || m == 0) return std::numeric_limits<double>::infinity();
    ErpTable& e = t_erp;
    double** T = e.shape(n, m);
    load_extents(regions, side, e.a, e.a_real);
    load_extents(other->regions, side, e.b, e.b_real);
    e.up.resize(n + 1);
    e.left.resize(m + 1);
    const Extent g(*gap, side);
    if (kind == RegionDistance::ExtentGap)
        fill<RegionDistance::ExtentGap>(e, T, n, m, g, side);
    else if (kind == RegionDistance::ExtentDissimilarity)
        fill<RegionDistance::ExtentDissimilarity>(e, T, n, m, g, side);
    else if (kind == RegionDistance::CentredGap)
        fill<RegionDistance::CentredGap>(e, T, n, m, g, side);
    else
        fill<kNoCost>(e, T, n, m, g, side);
    const double cost_nm = T[n][m];
    return cost_nm / find_wpath(T, static_cast<int>(n), static_cast<int>(m), 0);
}

namespace {

struct DtwTable {
    std::vector<double> cost;  // (n + 1) x (m + 1)
    std::vector<int> cells;    // the number of pairs on the cheapest alignment to each cell
    std::vector<Extent> a, b;
};

thread_local DtwTable t_dtw;

void real_extents(const RegionList& regions, double side, std::vector<Extent>& out) {
    out.clear();
    for (size_t k = 0; k < regions.size(); ++k)
        if (regions[k]->id != -1) out.emplace_back(*regions[k], side);
}

}  // namespace

double UnTra::DTWDistance(UnTra* other, double side, RegionDistance kind, bool squares) {
    DtwTable& e = t_dtw;
    real_extents(regions, side, e.a);
    real_extents(other->regions, side, e.b);
    const size_t n = e.a.size(), m = e.b.size();
    const double inf = std::numeric_limits<double>::infinity();
    if (n == 0 || m == 0) return inf;
    const size_t W = m + 1;
    e.cost.assign((n + 1) * W, inf);
    e.cells.assign((n + 1) * W, 0);
    e.cost[0] = 0;
    // The band: sample i of n and sample j of m may be paired when |i m - j n| <= n m / 10 + max(n, m),
    // about a tenth of the length off the diagonal (the cells closest to it always are), so that the
    // alignment cannot send most samples to one sample far from their own part of the route.
    const double reach = 0.1 * static_cast<double>(n) * static_cast<double>(m) + static_cast<double>(std::max(n, m));
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            const double off = static_cast<double>(i) * static_cast<double>(m) - static_cast<double>(j) * static_cast<double>(n);
            if (off > reach || -off > reach) continue;
            // The predecessor: diagonal first, then up, then left, each only when strictly cheaper.
            size_t p = (i - 1) * W + (j - 1);
            if (e.cost[(i - 1) * W + j] < e.cost[p]) p = (i - 1) * W + j;
            if (e.cost[i * W + (j - 1)] < e.cost[p]) p = i * W + (j - 1);
            double d;
            if (kind == RegionDistance::ExtentGap)
                d = min_distance_of(e.a[i - 1], e.b[j - 1], side);
            else if (kind == RegionDistance::ExtentDissimilarity)
                d = mbr_distance_of(e.a[i - 1], e.b[j - 1], side);
            else if (kind == RegionDistance::CentredGap)
                d = centred_gap_of(e.a[i - 1], e.b[j - 1], side);
            else
                d = 0.0;
            if (squares) d *= d;
            e.cost[i * W + j] = e.cost[p] + d;
            e.cells[i * W + j] = e.cells[p] + 1;
        }
    }
    return e.cost[n * W + m] / e.cells[n * W + m];
}

}  // namespace untra
