// The intuitionistic values of the compact store's rows, computed from their cell counts as the
// uncertainty step of a clustering run computes them.
#include "db/slice_store.h"

namespace untra {

double SliceStore::mem(size_t row, size_t k) const {
    const region& r = *at(row, k);
    if (r.id == -1) return 0.0;
    const double cells = static_cast<double>(r.cells.size());
    const int32_t ref = reference(row, k);
    if (ref == 0) return cells;
    return static_cast<double>(ref) / static_cast<double>(cells_total[row]);
}

double SliceStore::non_mem(size_t row, size_t k) const {
    const region& r = *at(row, k);
    if (r.id == -1) return 1.0;
    if (reference(row, k) == 0) return 0.0;
    const double N = static_cast<double>(cells_total[row]);
    return (N - static_cast<double>(r.cells.size())) / N;
}

double SliceStore::hes(size_t row, size_t k) const {
    const region& r = *at(row, k);
    if (r.id == -1) return 0.0;
    const int32_t ref = reference(row, k);
    if (ref == 0) return 0.0;
    const double N = static_cast<double>(cells_total[row]);
    return (static_cast<double>(r.cells.size()) - static_cast<double>(ref)) / N;
}

}  // namespace untra
