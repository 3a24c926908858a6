// The per-slice columns of an uncertain trajectory (its sample regions, their start times and their
// membership, non-membership and hesitation) and the compact store in which the uncertain
// trajectories of a clustering run keep them.
//
// A column either holds the trajectory's own values, and then behaves as a std::vector of them, or
// is a view of the trajectory's row of a SliceStore. The store keeps every distinct region of a
// slice once, for all the trajectories whose cells in that slice are the same, and for each
// trajectory and slice the index of its region and the cell count of its reference region, from
// which the intuitionistic values are computed when they are read. Writing to a view gives the
// column its own copy of the values first, so a view never changes the store.
#ifndef UNTRA_DB_SLICE_STORE_H
#define UNTRA_DB_SLICE_STORE_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "regions.h"

namespace untra {

// The uncertain trajectories of a database in compact form: `rows` trajectories of `tau` slices.
struct SliceStore {
    int tau = 0;
    size_t rows = 0;
    std::vector<double> starts;            // the start time of every slice, the same for every row
    std::vector<region> regions;           // the distinct regions; regions[0] is the gap region, and
                                           // slice k's are regions[first[k] .. first[k + 1])
    std::vector<uint32_t> first;           // tau + 1 entries
    // rows x tau: the number of a row's region within its slice, from 1 (0 for a gap sample): in
    // 16 bits while every slice has fewer than 65536 regions, else in 32 bits.
    std::vector<uint16_t> number16;
    std::vector<uint32_t> number32;
    std::vector<int32_t> reference_cells;  // rows x tau: the cell count of the reference region
                                           // (0 where the reference has a gap sample); empty when
                                           // the reference regions are the regions themselves
    std::vector<int32_t> cells_total;      // per row: the cells of all its regions together

    // The position in `regions` of a row's region in slice k.
    size_t index(size_t row, size_t k) const {
        const size_t i = row * static_cast<size_t>(tau) + k;
        const uint32_t j = number32.empty() ? number16[i] : number32[i];
        return j == 0 ? 0 : first[k] + j - 1;
    }
    region* at(size_t row, size_t k) { return &regions[index(row, k)]; }
    const region* at(size_t row, size_t k) const { return &regions[index(row, k)]; }

    // The cell count of the reference region of a row's slice.
    int32_t reference(size_t row, size_t k) const {
        return reference_cells.empty() ? static_cast<int32_t>(at(row, k)->cells.size())
                                       : reference_cells[row * static_cast<size_t>(tau) + k];
    }

    // The intuitionistic values of a row's slice: a gap sample is (0, 1, 0); a sample whose
    // reference has a gap keeps its cell count as membership, with (0, 0) beside it; any other
    // sample has reference cells / N, (N - cells) / N and (cells - reference cells) / N, N being
    // the row's cells in all slices.
    double mem(size_t row, size_t k) const;
    double non_mem(size_t row, size_t k) const;
    double hes(size_t row, size_t k) const;
};

// A random-access iterator over a list that is read by index (list[k] returns a value): the lists
// below may be views, so they hand out values rather than references.
template <class List, class Value, class Pointer>
class IndexIterator {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = Pointer;
    using reference = Value;

    IndexIterator() = default;
    IndexIterator(const List* l, size_t k) : l_(l), k_(k) {}
    Value operator*() const { return (*l_)[k_]; }
    Value operator[](difference_type d) const { return (*l_)[k_ + static_cast<size_t>(d)]; }
    IndexIterator& operator++() { ++k_; return *this; }
    IndexIterator operator++(int) { IndexIterator t = *this; ++k_; return t; }
    IndexIterator& operator--() { --k_; return *this; }
    IndexIterator operator--(int) { IndexIterator t = *this; --k_; return t; }
    IndexIterator& operator+=(difference_type d) { k_ += static_cast<size_t>(d); return *this; }
    IndexIterator& operator-=(difference_type d) { k_ -= static_cast<size_t>(d); return *this; }
    friend IndexIterator operator+(IndexIterator a, difference_type d) { return a += d; }
    friend IndexIterator operator-(IndexIterator a, difference_type d) { return a -= d; }
    friend difference_type operator-(const IndexIterator& a, const IndexIterator& b) {
        return static_cast<difference_type>(a.k_) - static_cast<difference_type>(b.k_);
    }
    friend bool operator==(const IndexIterator& a, const IndexIterator& b) { return a.k_ == b.k_; }
    friend bool operator!=(const IndexIterator& a, const IndexIterator& b) { return a.k_ != b.k_; }
    friend bool operator<(const IndexIterator& a, const IndexIterator& b) { return a.k_ < b.k_; }

private:
    const List* l_ = nullptr;
    size_t k_ = 0;
};

// The sample regions of an uncertain trajectory, one per slice.
class RegionList {
public:
    using value_type = region*;
    using size_type = size_t;

    using const_iterator = IndexIterator<RegionList, region*, region* const*>;
    using iterator = const_iterator;

    RegionList() = default;
    RegionList(std::initializer_list<region*> v) : own_(v) {}

    size_t size() const { return store_ ? static_cast<size_t>(store_->tau) : own_.size(); }
    bool empty() const { return size() == 0; }
    region* operator[](size_t k) const { return store_ ? store_->at(row_, k) : own_[k]; }
    region* front() const { return (*this)[0]; }
    region* back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    void push_back(region* r) {
        own();
        own_.push_back(r);
    }
    void pop_back() {
        own();
        own_.pop_back();
    }
    void assign(size_t n, region* r) {
        store_ = nullptr;
        own_.assign(n, r);
    }
    void reserve(size_t n) { if (!store_) own_.reserve(n); }
    void clear() {
        store_ = nullptr;
        own_.clear();
    }

    // Makes the list a view of a row of `store`.
    void view(SliceStore* store, size_t row) {
        own_ = std::vector<region*>();
        store_ = store;
        row_ = static_cast<uint32_t>(row);
    }
    // The regions are a store's, shared with the other trajectories of the same cells: they carry
    // no working values of their own.
    bool shared() const { return store_ != nullptr; }

    friend bool operator==(const RegionList& a, const RegionList& b) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (a[k] != b[k]) return false;
        return true;
    }
    friend bool operator!=(const RegionList& a, const RegionList& b) { return !(a == b); }

private:
    // A view becomes a list of its own before it changes.
    void own() {
        if (!store_) return;
        std::vector<region*> mine;
        mine.reserve(size() + 1);
        for (size_t k = 0; k < size(); ++k) mine.push_back((*this)[k]);
        store_ = nullptr;
        own_ = std::move(mine);
    }

    std::vector<region*> own_;
    SliceStore* store_ = nullptr;
    uint32_t row_ = 0;
};

// One value per slice of an uncertain trajectory: its start times, or one of its intuitionistic
// values.
class SliceValues {
public:
    enum class Kind : uint8_t { Start, Mem, NonMem, Hes };

    using value_type = double;
    using size_type = size_t;

    // A writable element. It reads as a double; a write to a view copies the values first.
    class reference {
    public:
        operator double() const { return static_cast<const SliceValues&>(*v_)[k_]; }
        reference& operator=(double x) {
            *v_->slot(k_) = x;
            return *this;
        }
        reference& operator=(const reference& o) { return *this = static_cast<double>(o); }
        reference& operator+=(double x) { return *this = static_cast<double>(*this) + x; }
        reference& operator-=(double x) { return *this = static_cast<double>(*this) - x; }
        reference& operator*=(double x) { return *this = static_cast<double>(*this) * x; }
        reference& operator/=(double x) { return *this = static_cast<double>(*this) / x; }

    private:
        friend class SliceValues;
        reference(SliceValues* v, size_t k) : v_(v), k_(k) {}
        SliceValues* v_;
        size_t k_;
    };

    using const_iterator = IndexIterator<SliceValues, double, const double*>;
    using iterator = const_iterator;

    SliceValues() = default;
    SliceValues(std::initializer_list<double> v) : own_(v) {}
    SliceValues(std::vector<double> v) : own_(std::move(v)) {}
    SliceValues& operator=(std::initializer_list<double> v) {
        store_ = nullptr;
        own_ = v;
        return *this;
    }
    SliceValues& operator=(std::vector<double> v) {
        store_ = nullptr;
        own_ = std::move(v);
        return *this;
    }

    size_t size() const { return store_ ? static_cast<size_t>(store_->tau) : own_.size(); }
    bool empty() const { return size() == 0; }
    double operator[](size_t k) const {
        if (!store_) return own_[k];
        switch (kind_) {
            case Kind::Start: return store_->starts[k];
            case Kind::Mem: return store_->mem(row_, k);
            case Kind::NonMem: return store_->non_mem(row_, k);
            case Kind::Hes: return store_->hes(row_, k);
        }
        return 0.0;
    }
    reference operator[](size_t k) { return reference(this, k); }
    double front() const { return (*this)[0]; }
    double back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    void push_back(double v) {
        own();
        own_.push_back(v);
    }
    void pop_back() {
        own();
        own_.pop_back();
    }
    void assign(size_t n, double v) {
        store_ = nullptr;
        own_.assign(n, v);
    }
    void resize(size_t n, double v = 0.0) {
        own();
        own_.resize(n, v);
    }
    void reserve(size_t n) { if (!store_) own_.reserve(n); }
    void clear() {
        store_ = nullptr;
        own_.clear();
    }
    std::vector<double> values() const { return std::vector<double>(begin(), end()); }

    // Makes the column a view of one kind of value of a row of `store`.
    void view(const SliceStore* store, size_t row, Kind kind) {
        own_ = std::vector<double>();
        store_ = store;
        row_ = static_cast<uint32_t>(row);
        kind_ = kind;
    }
    bool shared() const { return store_ != nullptr; }

    friend bool operator==(const SliceValues& a, const SliceValues& b) { return equal(a, b); }
    friend bool operator==(const SliceValues& a, const std::vector<double>& b) { return equal(a, b); }
    friend bool operator==(const std::vector<double>& a, const SliceValues& b) { return equal(b, a); }
    friend bool operator!=(const SliceValues& a, const SliceValues& b) { return !equal(a, b); }
    friend bool operator!=(const SliceValues& a, const std::vector<double>& b) { return !equal(a, b); }
    friend bool operator!=(const std::vector<double>& a, const SliceValues& b) { return !equal(b, a); }

private:
    template <class B>
    static bool equal(const SliceValues& a, const B& b) {
        if (a.size() != b.size()) return false;
        for (size_t k = 0; k < a.size(); ++k)
            if (!(a[k] == b[k])) return false;
        return true;
    }
    void own() {
        if (!store_) return;
        std::vector<double> mine = values();
        store_ = nullptr;
        own_ = std::move(mine);
    }
    double* slot(size_t k) {
        own();
        return &own_[k];
    }

    std::vector<double> own_;
    const SliceStore* store_ = nullptr;
    uint32_t row_ = 0;
    Kind kind_ = Kind::Start;
};

}  // namespace untra

#endif
