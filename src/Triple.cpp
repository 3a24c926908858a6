/*
 * Turns a one-based number into a read of the matching field.
 */
#include "Triple.h"

namespace untra {

double Triple::get(int index) const {
    switch (index) {
        case 1: return extra;
        case 2: return mem;
        case 3: return nonmem;
        case 4: return hes;
        // Index 0 lands here too.
        default: return -1.0;
    }
}

}  // namespace untra
