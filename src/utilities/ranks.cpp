/*
 * Splits a list into blocks, and lets the ranks of a run fail, stop and fill their arrays
 * together. Gathered messages are read in rank order, so all ranks reach the same outcome from the
 * same bytes. When the placement is not spread, agree, agree_stop and gather_rows exchange
 * nothing.
 */
#include "utilities/ranks.h"

#include <new>

#include "untra/run.hpp"
#include "utilities.h"

namespace untra {

// With n = 10 and k = 3 the starts are 0, 3, 6 and, for r = k, 10, the end of the last block.
// Blocks are empty when n is 0, and some are when n < k.
size_t block_start(size_t n, int k, int r) {
    // n * r fits in 128 bits; the quotient is at most n.
    return static_cast<size_t>((static_cast<unsigned __int128>(n) * static_cast<unsigned>(r)) /
                               static_cast<unsigned>(k));
}

void Unpacker::fail() { throw Error(Status::Internal, "A message between the run's processes was cut short\n"); }

void agree(const Placement& p, const std::function<void()>& local) {
    if (!p.spread()) {
        local();
        return;
    }
    Status status = Status::Ok;
    std::string message;
    try {
        // Work passed here may throw only Error or bad_alloc: any other exception would leave
        // before the gather and keep the other ranks waiting in it.
        local();
    } catch (const Error& e) {
        status = e.status();
        message = e.what();
    } catch (const std::bad_alloc&) {
        status = Status::OutOfMemory;
        message = "The run ran out of memory\n";
    }
    Packer mine;
    mine.put<int>(static_cast<int>(status));
    mine.put_text(message);
    const std::vector<std::string> all = p.ranks->all_gather(mine.bytes);
    for (const std::string& b : all) {
        Unpacker u(b);
        const Status s = static_cast<Status>(u.get<int>());
        if (s != Status::Ok) throw Error(s, u.get_text());
    }
}

bool agree_stop(const Placement& p, bool mine) {
    if (!p.spread()) return mine;
    Packer out;
    out.put<int>(mine ? 1 : 0);
    out.put<int>(mine && p.stop_reason ? p.stop_reason->load() : 0);
    bool stop = false;
    int reason = 0;
    for (const std::string& b : p.ranks->all_gather(out.bytes)) {
        Unpacker u(b);
        const bool asked = u.get<int>() != 0;
        const int why = u.get<int>();
        // Tested before stop is updated, so the first asking rank's reason stays: reasons 0, 7, 9
        // with ranks 1 and 2 asking give 7.
        if (asked && !stop) reason = why;
        stop = stop || asked;
    }
    if (stop && p.stop_reason && p.stop_reason->load() == 0) p.stop_reason->store(reason);
    return stop;
}

void Ranks::gather_in_place(double* values, const std::vector<size_t>& starts) {
    const size_t me = static_cast<size_t>(rank());
    const std::string mine(reinterpret_cast<const char*>(values + starts[me]),
                           (starts[me + 1] - starts[me]) * sizeof(double));
    const std::vector<std::string> all = all_gather(mine);
    for (size_t r = 0; r + 1 < starts.size(); ++r) {
        const size_t n = starts[r + 1] - starts[r];
        // Checked before copying, so ranks that disagree on starts cannot overrun a block.
        if (all[r].size() != n * sizeof(double))
            throw Error(Status::Internal, "A message between the run's processes has the wrong size\n");
        if (n) std::memcpy(values + starts[r], all[r].data(), n * sizeof(double));
    }
}

void gather_rows(const Placement& p, std::vector<double>& values, size_t width) {
    if (!p.spread()) return;
    const int K = p.size();
    std::vector<size_t> starts;
    // Splits rows first and scales afterwards, so no row is cut: 10 rows of width 2 over 3 ranks
    // start at 0, 6, 12, 20, whereas splitting 20 values would put a start at 13.
    for (int r = 0; r <= K; ++r) starts.push_back(block_start(p.total, K, r) * width);
    p.ranks->gather_in_place(values.data(), starts);
}

}  // namespace untra
