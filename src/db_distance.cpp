// Distances between two uncertain trajectories.
#include <algorithm>
#include <limits>
#include <new>

#include "db.h"
#include "utilities.h"

namespace untra {

// Compares two uncertain trajectories, either slice by slice or through an alignment that may
// shift samples. The two Euclidean forms pair samples by index and charge a fixed amount where
// either is a gap (id -1). ERPDistance fills a table of cheapest partial alignments, held per
// thread and reused between calls, and divides the final cost by the path length found from that
// table. The extents of the regions have to be current, since the region distances work on them.
double UnTra::EuclideanDistance(UnTra* other, double side, double penalty) {
    double sum = 0;
    // Only the common slices are compared; the tail of the longer trajectory adds nothing.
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

// scale turns a region distance into a share of 1, the cost of a gap: with scale 100, a distance
// of 30 adds 0.3. It must not be 0.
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

// Needs i and j of at least 1, and reports through pi and pj the cell the best value came from. A
// later candidate has to be strictly cheaper, so ties go to up, then diag, then left: totals of 5,
// 5 and 6 choose up.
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

// One ERP table per thread, reused from call to call.
struct ErpTable {
    std::vector<double> cells;
    std::vector<double*> rows;
    std::vector<double> up;    // dist(a_i, gap)
    std::vector<double> left;  // dist(gap, b_j)

    // Old values stay in the cells, so the caller has to write each one before reading it. The row
    // pointers are set anew on each call, because the row width follows m and the cells may have
    // moved: n = 2, m = 3 puts the rows at 0, 4 and 8 of 12 cells.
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

// Calls on different threads never share a table, but the pointers from shape hold only until the
// next call on the same thread.
thread_local ErpTable t_erp;

inline double region_cost(const region* p, const region* q, double side, int kind) {
    if (kind == 1) return p->min_distance_extent(*q, side);
    if (kind == 2) return p->mbr_distance_extent(*q, side);
    return 0.0;
}

}  // namespace

double UnTra::ERPDistance(UnTra* other, region* gap, double side, int kind, double) {
    const size_t n = regions.size();
    const size_t m = other->regions.size();
    // A trajectory without samples (a centroid of a cluster without members) is infinitely far.
    if (n == 0 || m == 0) return std::numeric_limits<double>::infinity();
    ErpTable& e = t_erp;
    double** T = e.shape(n, m);
    e.up.resize(n + 1);
    e.left.resize(m + 1);
    // The distances to gap depend on one sample only, so computing them ahead takes n + m region
    // distances instead of repeating them in all n * m cells.
    for (size_t i = 1; i <= n; ++i) {
        const region* a = regions[i - 1];
        e.up[i] = a->id == -1 ? 0.0 : region_cost(a, gap, side, kind);
    }
    for (size_t j = 1; j <= m; ++j) {
        const region* b = other->regions[j - 1];
        e.left[j] = b->id == -1 ? 0.0 : region_cost(gap, b, side, kind);
    }
    // The border has to be written on each call, as the reused table still holds an earlier one's
    // values.
    for (size_t j = 0; j <= m; ++j) T[0][j] = 0;
    for (size_t i = 0; i <= n; ++i) T[i][0] = 0;
    // Every cell depends only on its upper, diagonal and left neighbours, so the row-by-row fill
    // gives the values of a column-by-column one.
    for (size_t i = 1; i <= n; ++i) {
        const region* a = regions[i - 1];
        const bool a_real = a->id != -1;
        const double up_cost = e.up[i];
        double* row = T[i];
        const double* prev = T[i - 1];
        for (size_t j = 1; j <= m; ++j) {
            const region* b = other->regions[j - 1];
            double diag, up, left;
            // Only two real samples pay for being matched. Passing over a real sample costs its
            // distance to gap, while passing over a gap sample is free.
            if (a_real && b->id != -1) {
                diag = region_cost(a, b, side, kind);
                up = up_cost;
                left = e.left[j];
            } else if (a_real) {
                diag = 0;
                up = up_cost;
                left = 0;
            } else if (b->id != -1) {
                diag = 0;
                up = 0;
                left = e.left[j];
            } else {
                diag = up = left = 0;
            }
            // The cheapest of the three moves: 4 + 1 from above, 3 + 1.5 diagonally and 4 + 2 from
            // the left give 4.5.
            double best = prev[j] + up;
            const double d = prev[j - 1] + diag;
            if (best > d) best = d;
            const double l = row[j - 1] + left;
            if (best > l) best = l;
            row[j] = best;
        }
    }
    // The cost is read before find_wpath receives the writable table. A cost of 6 over a path of
    // length 4 gives 1.5.
    const double cost = T[n][m];
    const int L = find_wpath(T, static_cast<int>(n), static_cast<int>(m), 0);
    return cost / L;
}

}  // namespace untra
