// The intuitionistic-fuzzy values of one sample of an uncertain trajectory, as the similarity
// (similarity3cpp.h) reads them: membership, non-membership and hesitation.
#ifndef UNTRA_TRIPLE_H
#define UNTRA_TRIPLE_H

namespace untra {

// The intuitionistic values of one sample: 1 extra (unused by the similarity), 2 membership,
// 3 non-membership, 4 hesitation.
class Triple {
public:
    double extra;
    double mem;
    double nonmem;
    double hes;

    Triple() = default;
    void set_all(double a, double b, double c, double d) {
        extra = a;
        mem = b;
        nonmem = c;
        hes = d;
    }
    // Component 1 to 4; any other index gives -1.0.
    double get(int index) const;
};

}  // namespace untra

#endif
