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
