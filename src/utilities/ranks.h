// The processes of one run spread over several processes (the program under mpirun): the messages
// they exchange, and which trajectories each holds.
//
// The library knows the processes only through `Ranks`; the program implements it with MPI, so
// that the library and its hosts do not depend on an MPI installation. Every call here is
// collective: all processes make the same calls in the same order.
#ifndef UNTRA_UTILITIES_RANKS_H
#define UNTRA_UTILITIES_RANKS_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace untra {

class Ranks {
public:
    virtual ~Ranks() = default;
    virtual int rank() const = 0;
    virtual int size() const = 0;
    // Rank `root`'s bytes, to every rank (`bytes` is resized on the others).
    virtual void broadcast(std::string& bytes, int root) = 0;
    // Every rank's bytes, in rank order, to every rank.
    virtual std::vector<std::string> all_gather(const std::string& mine) = 0;
    // out[r] goes to rank r; the result holds what rank r sent to this one at r.
    virtual std::vector<std::string> all_to_all(const std::vector<std::string>& out) = 0;
    // Sums an array of counts over the ranks, in place on every rank.
    virtual void sum(std::vector<int32_t>& counts) = 0;
    // Point to point, for the passes that run through the ranks in order.
    virtual void send(const std::string& bytes, int to) = 0;
    virtual std::string receive(int from) = 0;
    // Fills values[starts[r] .. starts[r + 1]) on every rank from rank r, which holds them in place
    // (starts has size() + 1 entries). By default through all_gather; an implementation may
    // exchange in place, without copies of the whole array.
    virtual void gather_in_place(double* values, const std::vector<size_t>& starts);
};

// Where this process's trajectories lie in the whole list: positions first .. first + count - 1 of
// `total`. Without ranks the process holds them all.
struct Placement {
    Ranks* ranks = nullptr;
    size_t first = 0;
    size_t total = 0;
    // Why this process was asked to stop (the program puts the signal's number here), 0 while it
    // was not. When the processes stop together, one that was not asked gets the reason of the
    // lowest process that was (agree_stop).
    std::atomic<int>* stop_reason = nullptr;

    bool spread() const { return ranks != nullptr && ranks->size() > 1; }
    int rank() const { return ranks ? ranks->rank() : 0; }
    int size() const { return ranks ? ranks->size() : 1; }
};

// The first position of rank r's block when n trajectories are split into k contiguous blocks in
// order: r * n / k.
size_t block_start(size_t n, int k, int r);

// Runs `local` on every rank and makes its outcome the same everywhere: when any rank failed (an
// Error or an allocation failure), every rank throws the failure of the lowest such rank. Local work that may fail goes through it before the next collective call, so that no rank
// waits for one that has stopped.
void agree(const Placement& p, const std::function<void()>& local);

// Whether any rank was asked to stop (`mine` on this one), decided by all of them together: a
// collective call, made at the same checks on every rank. A rank that stops without having been
// asked takes the lowest asked rank's stop_reason.
bool agree_stop(const Placement& p, bool mine);

// Plain values in and out of message bytes.
class Packer {
public:
    template <class T>
    void put(const T& v) {
        const char* b = reinterpret_cast<const char*>(&v);
        bytes.append(b, sizeof(T));
    }
    template <class T>
    void put_array(const T* v, size_t n) {
        put<uint64_t>(n);
        bytes.append(reinterpret_cast<const char*>(v), n * sizeof(T));
    }
    void put_text(const std::string& s) { put_array(s.data(), s.size()); }
    std::string bytes;
};

class Unpacker {
public:
    explicit Unpacker(const std::string& b) : p_(b.data()), end_(b.data() + b.size()) {}
    template <class T>
    T get() {
        T v;
        take(&v, sizeof(T));
        return v;
    }
    template <class T>
    std::vector<T> get_array() {
        const uint64_t n = get<uint64_t>();
        if (n > static_cast<uint64_t>(end_ - p_) / sizeof(T)) fail();
        std::vector<T> v(static_cast<size_t>(n));
        take(v.data(), v.size() * sizeof(T));
        return v;
    }
    std::string get_text() {
        std::vector<char> v = get_array<char>();
        return std::string(v.begin(), v.end());
    }

private:
    void take(void* out, size_t n) {
        if (static_cast<size_t>(end_ - p_) < n) fail();
        if (n) std::memcpy(out, p_, n);
        p_ += n;
    }
    [[noreturn]] static void fail();
    const char* p_;
    const char* end_;
};

// Each rank's block of `values` (rows first .. first + count - 1 of `width` values each, already in
// place) made whole on every rank.
void gather_rows(const Placement& p, std::vector<double>& values, size_t width);

}  // namespace untra

#endif
