// The intuitionistic similarity of two uncertain trajectories, from their samples' triples: for each
// of membership, non-membership and hesitation, the sum of the smaller values over the sum of the
// larger ones (a weighted Jaccard similarity), and the mean of the three. O(n) for n samples.
//
// Example: memberships (0.2, 0.8) against (0.4, 0.4) give (0.2 + 0.4) / (0.4 + 0.8) = 0.5; equal
// triples give 1, and so do two all-zero components.
#ifndef UNTRA_SIMILARITY3CPP_H
#define UNTRA_SIMILARITY3CPP_H

#include "Triple.h"

namespace untra {

// Similarity of two arrays of n triples: the weighted Jaccard similarity of each of the three fuzzy
// components, averaged.
double sim_N1(const Triple* first, const Triple* second, int n);
void Compute_UV(const Triple* first, const Triple* second, double* Ua, double* Ub, double* Va, double* Vb,
                double* Ha, double* Hb, int n);
// Sum of element-wise minima over sum of element-wise maxima; 1.0 when every value is 0.
double Compute_s1(const double* a, const double* b, int n);

}  // namespace untra

#endif
