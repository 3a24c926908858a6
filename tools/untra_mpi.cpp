/*
 * Spreads one run over the processes of an MPI job. mpi_main starts MPI, installs the stop
 * handlers and, with more than one process, gives the run an MpiRanks object: rank 0 goes into the
 * driver, the others into serve(), and both sides exchange data through that object. A payload
 * whose length the receiver cannot know is preceded by its 64-bit length, and large ones are cut
 * into pieces. Most exchanges are collective, so the processes must make the same calls in the
 * same order, or they wait for each other forever.
 */
#include "untra_mpi.h"

#include <mpi.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "main.h"
#include "stop_signals.h"
#include "utilities/ranks.h"

namespace {

// Messages go in pieces of at most 1 GiB, within MPI's int counts.
constexpr size_t kPiece = size_t(1) << 30;

// Carries the run's exchanges over MPI_COMM_WORLD. It holds only its rank and the process count,
// read once in the constructor, so MPI must be initialised before an object is made.
class MpiRanks : public untra::Ranks {
public:
    MpiRanks() {
        MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
        MPI_Comm_size(MPI_COMM_WORLD, &size_);
    }
    int rank() const override { return rank_; }
    int size() const override { return size_; }

    // The root's length goes out first, then its bytes. On the other processes the old content of
    // bytes is replaced; an empty string ends after the length.
    void broadcast(std::string& bytes, int root) override {
        uint64_t n = bytes.size();
        // The other processes wait here while the first one loads the file, runs T-Sampling or
        // writes the results: they poll and sleep, so that they do not take the processors of
        // the process they wait for.
        MPI_Request request;
        MPI_Ibcast(&n, 1, MPI_UINT64_T, root, MPI_COMM_WORLD, &request);
        for (int done = 0;;) {
            MPI_Test(&request, &done, MPI_STATUS_IGNORE);
            if (done) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (rank_ != root) bytes.assign(static_cast<size_t>(n), '\0');
        char* p = bytes.empty() ? nullptr : &bytes[0];
        // Both sides cut the same length in the same way, so their calls match without further
        // agreement: 2.5 GiB goes as 1, 1 and 0.5 GiB.
        for (size_t left = bytes.size(); left > 0;) {
            const size_t c = std::min(left, kPiece);
            MPI_Bcast(p, static_cast<int>(c), MPI_BYTE, root, MPI_COMM_WORLD);
            p += c;
            left -= c;
        }
    }

    // Returns the strings in rank order, the same on every process. The sizes are gathered first,
    // because each process needs them to place the others' bytes.
    std::vector<std::string> all_gather(const std::string& mine) override {
        const uint64_t n = mine.size();
        std::vector<uint64_t> sizes(static_cast<size_t>(size_));
        MPI_Allgather(&n, 1, MPI_UINT64_T, sizes.data(), 1, MPI_UINT64_T, MPI_COMM_WORLD);
        std::vector<std::string> all(static_cast<size_t>(size_));
        uint64_t total = 0;
        for (uint64_t s : sizes) total += s;
        // A total below INT_MAX keeps each count and start within int as well. Every process sees
        // the same sizes and so takes the same branch. Sizes 3, 0 and 5 give starts 0, 3 and 3,
        // and a joined length of 8.
        if (total < static_cast<uint64_t>(INT_MAX)) {
            std::vector<int> counts(static_cast<size_t>(size_)), starts(static_cast<size_t>(size_));
            int at = 0;
            for (int r = 0; r < size_; ++r) {
                counts[static_cast<size_t>(r)] = static_cast<int>(sizes[static_cast<size_t>(r)]);
                starts[static_cast<size_t>(r)] = at;
                at += counts[static_cast<size_t>(r)];
            }
            std::string joined(static_cast<size_t>(total), '\0');
            MPI_Allgatherv(mine.data(), static_cast<int>(n), MPI_BYTE, joined.empty() ? nullptr : &joined[0],
                           counts.data(), starts.data(), MPI_BYTE, MPI_COMM_WORLD);
            for (int r = 0; r < size_; ++r)
                all[static_cast<size_t>(r)] = joined.substr(static_cast<size_t>(starts[static_cast<size_t>(r)]),
                                                            static_cast<size_t>(counts[static_cast<size_t>(r)]));
            return all;
        }
        // Larger than one exchange holds: every process's bytes in turn.
        for (int r = 0; r < size_; ++r) {
            // The root's slot must be filled before the call, since broadcast sends what the root
            // holds there; elsewhere the slot is empty and gets resized.
            if (r == rank_) all[static_cast<size_t>(r)] = mine;
            broadcast(all[static_cast<size_t>(r)], r);
        }
        return all;
    }

    // out holds one string for each rank, and the result holds at index r what rank r had for this
    // process. The process's own string is copied without a message.
    std::vector<std::string> all_to_all(const std::vector<std::string>& out) override {
        std::vector<std::string> in(static_cast<size_t>(size_));
        in[static_cast<size_t>(rank_)] = out[static_cast<size_t>(rank_)];
        // Step s: send to the process s ahead, receive from the one s behind.
        for (int s = 1; s < size_; ++s) {
            // With 4 processes, rank 1 sends to 2, 3, 0 and receives from 0, 3, 2. Adding size_
            // keeps the left side of the remainder from going negative.
            const int to = (rank_ + s) % size_;
            const int from = (rank_ - s + size_) % size_;
            const std::string& send = out[static_cast<size_t>(to)];
            uint64_t n = send.size(), m = 0;
            // Sending and receiving in one call keeps the ring from blocking with every process
            // waiting in a send.
            MPI_Sendrecv(&n, 1, MPI_UINT64_T, to, 10, &m, 1, MPI_UINT64_T, from, 10, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
            std::string& got = in[static_cast<size_t>(from)];
            got.assign(static_cast<size_t>(m), '\0');
            size_t sent = 0, taken = 0;
            while (sent < send.size() || taken < got.size()) {
                const size_t a = std::min(send.size() - sent, kPiece);
                const size_t b = std::min(got.size() - taken, kPiece);
                MPI_Sendrecv(send.data() + sent, static_cast<int>(a), MPI_BYTE, to, 11,
                             got.empty() ? nullptr : &got[taken], static_cast<int>(b), MPI_BYTE, from, 11,
                             MPI_COMM_WORLD, MPI_STATUS_IGNORE);
                sent += a;
                taken += b;
            }
        }
        return in;
    }

    // Adds the vectors element by element and leaves the totals in every process's counts. The
    // vectors must have the same length everywhere, as each process works out its number of
    // reductions from its own.
    void sum(std::vector<int32_t>& counts) override {
        const size_t piece = kPiece / sizeof(int32_t);
        for (size_t at = 0; at < counts.size(); at += piece) {
            const size_t n = std::min(piece, counts.size() - at);
            MPI_Allreduce(MPI_IN_PLACE, counts.data() + at, static_cast<int>(n), MPI_INT32_T, MPI_SUM, MPI_COMM_WORLD);
        }
    }

    // Pairs with receive() on the process to: the length under tag 20, then the pieces under tag
    // 21. An empty string is the length alone.
    void send(const std::string& bytes, int to) override {
        const uint64_t n = bytes.size();
        MPI_Send(&n, 1, MPI_UINT64_T, to, 20, MPI_COMM_WORLD);
        for (size_t at = 0; at < bytes.size(); at += kPiece)
            MPI_Send(bytes.data() + at, static_cast<int>(std::min(kPiece, bytes.size() - at)), MPI_BYTE, to, 21,
                     MPI_COMM_WORLD);
    }

    std::string receive(int from) override {
        uint64_t n = 0;
        MPI_Recv(&n, 1, MPI_UINT64_T, from, 20, MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        std::string bytes(static_cast<size_t>(n), '\0');
        for (size_t at = 0; at < bytes.size(); at += kPiece)
            MPI_Recv(&bytes[at], static_cast<int>(std::min(kPiece, bytes.size() - at)), MPI_BYTE, from, 21,
                     MPI_COMM_WORLD, MPI_STATUS_IGNORE);
        return bytes;
    }

    // starts has size_ + 1 ascending entries, and rank r owns values[starts[r]] up to, but not
    // including, values[starts[r + 1]]. With starts 0, 4, 4, 10 the counts are 4, 0 and 6. Each
    // process must have its own block filled in before the call.
    void gather_in_place(double* values, const std::vector<size_t>& starts) override {
        std::vector<int> counts(static_cast<size_t>(size_)), at(static_cast<size_t>(size_));
        bool fits = starts.back() < static_cast<size_t>(INT_MAX);
        for (int r = 0; r < size_ && fits; ++r) {
            counts[static_cast<size_t>(r)] = static_cast<int>(starts[static_cast<size_t>(r) + 1] - starts[static_cast<size_t>(r)]);
            at[static_cast<size_t>(r)] = static_cast<int>(starts[static_cast<size_t>(r)]);
        }
        if (fits) {
            // With MPI_IN_PLACE the send count and type are ignored, and each process's part is
            // read from its own block in values.
            MPI_Allgatherv(MPI_IN_PLACE, 0, MPI_DATATYPE_NULL, values, counts.data(), at.data(), MPI_DOUBLE,
                           MPI_COMM_WORLD);
            return;
        }
        // Beyond int counts: every block from its rank in pieces.
        const size_t piece = kPiece / sizeof(double);
        for (int r = 0; r < size_; ++r)
            for (size_t from = starts[static_cast<size_t>(r)]; from < starts[static_cast<size_t>(r) + 1]; from += piece) {
                const size_t n = std::min(piece, starts[static_cast<size_t>(r) + 1] - from);
                MPI_Bcast(values + from, static_cast<int>(n), MPI_DOUBLE, r, MPI_COMM_WORLD);
            }
    }

private:
    int rank_ = 0;
    int size_ = 1;
};

// The worker threads of a process that does not ask for a number: the processors it is bound to
// when mpirun binds it to some, else the machine's hardware threads shared by its processes there.
int threads_per_process() {
    MPI_Comm local;
    // Groups the processes that can share memory, that is, those on the same machine. The split is
    // collective, so every process has to call this function.
    MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &local);
    int here = 1;
    MPI_Comm_size(local, &here);
    MPI_Comm_free(&local);
    // hardware_concurrency() may return 0 when the number is unknown.
    const int hw = std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int bound = CPU_COUNT(&set);
        if (bound > 0 && bound < hw) return bound;
    }
    // 64 hardware threads and 4 processes give 16 each; 4 threads and 8 processes would give 0,
    // which is raised to 1.
    return std::max(1, hw / std::max(1, here));
}

}  // namespace

// One of these variables being set is enough; its value is not read. This works before MPI is
// initialised, which is when the program has to choose its path.
bool started_by_mpi() {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_RANK", "PMI_SIZE"})
        if (std::getenv(name)) return true;
    return false;
}

untra::DriveOutcome mpi_main(int argc, char** argv) {
    int provided = 0;
    // Only the main thread of each process exchanges messages.
    MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
    // After MPI's own handlers: mpirun passes SIGINT and SIGTERM on to every process, and the
    // processes stop together at the run's next check.
    install_stop_handlers();
    untra::DriveOutcome outcome;
    {
        // The block ends the object's life before MPI_Finalize, after which no exchange is
        // allowed.
        MpiRanks ranks;
        // Called ahead of the branches because it is collective: asking on one rank alone would
        // leave it waiting.
        const int threads = threads_per_process();
        // A single process has no one to exchange with and takes the same path as a start without
        // MPI.
        if (ranks.size() == 1) {
            outcome = untra::main(argc, argv, &stop_request());
        } else if (ranks.rank() == 0) {
            untra::DriverIO io;
            io.folder = untra::RunPath;
            io.ranks = &ranks;
            io.threads = threads;
            io.stop = &stop_request();
            outcome = untra::drive(argc, argv, io);
        } else {
            outcome = untra::serve(argc, argv, ranks, threads, &stop_request());
        }
    }
    MPI_Finalize();
    return outcome;
}
