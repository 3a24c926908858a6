/*
 * Rates how alike two sequences of triples are. sim_N1() has Compute_UV() split the triples into
 * six flat arrays, compares them pairwise with Compute_s1() and returns the mean of the three
 * scores.
 */
#include "similarity3cpp.h"

#include <new>
#include <vector>

#include "utilities.h"

namespace untra {

// Each output array must have room for n values; `first` fills the arrays ending in a and `second`
// those ending in b.
void Compute_UV(const Triple* first, const Triple* second, double* Ua, double* Ub, double* Va, double* Vb,
                double* Ha, double* Hb, int n) {
    for (int k = 0; k < n; ++k) {
        Ua[k] = first[k].get(2);
        Ub[k] = second[k].get(2);
    }
    for (int k = 0; k < n; ++k) {
        Va[k] = first[k].get(3);
        Vb[k] = second[k].get(3);
    }
    for (int k = 0; k < n; ++k) {
        Ha[k] = first[k].get(4);
        Hb[k] = second[k].get(4);
    }
}

double Compute_s1(const double* a, const double* b, int n) {
    bool all_zero = true;
    for (int k = 0; k < n && all_zero; ++k)
        if (a[k] != 0 || b[k] != 0) all_zero = false;
    // Avoids 0/0 when both arrays hold only zeros, and also covers n = 0.
    if (all_zero) return 1.0;
    double lo = 0.0, hi = 0.0;
    for (int k = 0; k < n; ++k) {
        if (b[k] > a[k]) {
            lo += a[k];
            hi += b[k];
        } else {
            lo += b[k];
            hi += a[k];
        }
    }
    // For a = {0.2, 0.5} and b = {0.4, 0.5} this is 0.7 / 0.9, about 0.78; equal arrays give 1.
    return lo / hi;
}

double sim_N1(const Triple* first, const Triple* second, int n) {
    // A negative n would become a huge size in resize(); treated as 0 it gives a similarity of 1.
    if (n < 0) n = 0;
    // Six scratch arrays of n values, obtained in this order.
    static const char* const names[6] = {"new Ua", "new Ub", "new Va", "new Vb", "new Ha", "new Hb"};
    std::vector<double> arrays[6];
    for (int a = 0; a < 6; ++a) {
        try {
            arrays[a].resize(static_cast<size_t>(n));
        } catch (const std::bad_alloc&) {
            // Names the array whose allocation failed, so `names` must stay in the same order as
            // the pointers below.
            fail_allocation(names[a]);
        }
    }
    double* Ua = arrays[0].data();
    double* Ub = arrays[1].data();
    double* Va = arrays[2].data();
    double* Vb = arrays[3].data();
    double* Ha = arrays[4].data();
    double* Hb = arrays[5].data();
    Compute_UV(first, second, Ua, Ub, Va, Vb, Ha, Hb, n);
    double sU = Compute_s1(Ua, Ub, n);
    double sV = Compute_s1(Va, Vb, n);
    double sH = Compute_s1(Ha, Hb, n);
    return (sU + sV + sH) / 3.0;
}

}  // namespace untra
