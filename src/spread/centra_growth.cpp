// The centroid growth of a run spread over processes (CenTra_lists_ranks): the candidates of every
// (list, slice) pair go to the process that grows it, which grows it as CenTra does, and the grown
// regions go to every process.
#include "spread/centra_growth.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include "db.h"
#include "db/slice_store.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "spread/exchange.h"
#include "untra/run.hpp"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

// The regions of a compact store never change during a run, so a spread centroid growth sends
// each to the process that grows its slice once: later updates send the numbers of the candidates'
// regions only. A slice's (cluster, slice) pairs are all grown by one process, slice % processes.
struct RegionExchange {
    std::vector<uint32_t> number;              // per store region: its number at its slice's grower
    std::vector<uint32_t> sent;                // per process: the regions sent to it so far
    std::vector<std::deque<region>> received;  // per process: its regions, by number

    RegionExchange(size_t regions, int processes)
        : number(regions, UINT32_MAX), sent(static_cast<size_t>(processes), 0),
          received(static_cast<size_t>(processes)) {}
};

std::vector<std::unique_ptr<UnTra>> CenTra_lists_ranks(const std::vector<std::vector<UnTra*>>& lists, db* data,
                                                       Grid* grid, int tau, float delta_sigma, int density_threshold,
                                                       double diff_tol, RegionDistance region_distance,
                                                       const Placement& place) {
    if (!place.spread())
        return CenTra_lists(lists, data, grid, tau, delta_sigma, density_threshold, diff_tol, region_distance);
    std::vector<std::unique_ptr<UnTra>> results;
    for (size_t l = 0; l < lists.size(); ++l) results.push_back(std::make_unique<UnTra>());
    data->centra_regions.clear();
    if (tau <= 0 || lists.empty()) return results;
    if (data->scratch_grids.empty() || !data->slices)
        throw Error(Status::Internal, "A spread centroid growth needs a compact store\n");
    Grid* cells = data->scratch_grids.back().get();
    const SliceStore& store = *data->slices;
    const int K = place.size();
    const int me = place.rank();
    const size_t T = static_cast<size_t>(tau);
    const size_t tasks = lists.size() * T;
    auto owner = [&](size_t task) { return static_cast<int>((task % T) % static_cast<size_t>(K)); };
    if (!data->exchange) data->exchange = std::make_shared<RegionExchange>(store.regions.size(), K);
    RegionExchange& ex = *data->exchange;

    std::vector<size_t> mine;  // this process's tasks, in task order
    for (size_t task = 0; task < tasks; ++task)
        if (owner(task) == me) mine.push_back(task);
    std::vector<std::unique_ptr<region>> grown(tasks);
    std::vector<std::string> out(static_cast<size_t>(K));
    agree(place, [&] {
        // Every process sends each task's grower its candidates of the task in list order: the
        // regions it has not sent before, then per task the numbers of the candidates' regions. A
        // candidate of a compact store is its trajectory's shared region, read and never written, so
        // whether it is dense enough is decided once per region.
        const region* base = store.regions.data();
        const size_t R = store.regions.size();
        const std::vector<char> dense = dense_enough(store.regions, grid, density_threshold, diff_tol);
        std::vector<std::vector<uint32_t>> picked(tasks);  // per task: its candidates' store positions
        parallel_for(tasks, [&](size_t task) {
            for (UnTra* u : lists[task / T]) {
                const region* r = u->regions[task % T];
                if (!u->regions.shared() || r < base || r >= base + R)
                    throw Error(Status::Internal, "A spread centroid growth needs a compact store\n");
                const size_t at = static_cast<size_t>(r - base);
                if (dense[at]) picked[task].push_back(static_cast<uint32_t>(at));
            }
        });
        // One message per process: the number of fresh regions, the regions (their cells, density
        // and slice; the extent follows from the cells, the working values of a store region are
        // never set), then the candidate lists.
        std::vector<Packer> message(static_cast<size_t>(K)), listed(static_cast<size_t>(K));
        std::vector<uint32_t> fresh(static_cast<size_t>(K), 0);
        for (Packer& m : message) m.put<uint32_t>(0);
        for (size_t task = 0; task < tasks; ++task) {
            const size_t to = static_cast<size_t>(owner(task));
            std::vector<uint32_t>& p = picked[task];
            for (uint32_t& at : p) {
                if (ex.number[at] == UINT32_MAX) {
                    ex.number[at] = ex.sent[to]++;
                    ++fresh[to];
                    const region& r = store.regions[at];
                    Packer& m = message[to];
                    m.put<uint32_t>(static_cast<uint32_t>(r.cells.size()));
                    for (const Cell* c : r.cells) {
                        m.put<int32_t>(c->x_index);
                        m.put<int32_t>(c->y_index);
                    }
                    m.put<int32_t>(r.density);
                    m.put<int32_t>(r.id);
                }
                at = ex.number[at];
            }
            listed[to].put_array(p.data(), p.size());
            std::vector<uint32_t>().swap(p);
        }
        for (size_t to = 0; to < out.size(); ++to) {
            std::string& m = message[to].bytes;
            std::memcpy(&m[0], &fresh[to], sizeof(uint32_t));
            m += listed[to].bytes;
            listed[to] = Packer();
            out[to] = std::move(m);
        }
    });
    std::vector<std::string> in = place.ranks->all_to_all(out);
    out.clear();
    agree(place, [&] {
        // The candidates of this process's tasks, from every process in turn.
        std::vector<std::vector<region*>> cand(mine.size());
        for (int from = 0; from < K; ++from) {
            Unpacker u(in[static_cast<size_t>(from)]);
            std::deque<region>& pool = ex.received[static_cast<size_t>(from)];
            const uint32_t n = u.get<uint32_t>();
            for (uint32_t k = 0; k < n; ++k) {
                pool.emplace_back();
                region& r = pool.back();
                const uint32_t m = u.get<uint32_t>();
                if (m > cells->cells.size())
                    throw Error(Status::Internal, "A region sent between the run's processes is too large\n");
                r.cells.reserve(m);
                for (uint32_t c = 0; c < m; ++c) {
                    const int x = u.get<int32_t>();
                    const int y = u.get<int32_t>();
                    Cell* cell = cells->getCell(x, y);
                    if (!cell)
                        throw Error(Status::Internal, "A region sent between the run's processes lies outside the grid\n");
                    r.cells.push_back(cell);
                }
                r.density = u.get<int32_t>();
                r.id = u.get<int32_t>();
                r.bound();
            }
            for (size_t t = 0; t < mine.size(); ++t) {
                for (uint32_t k : u.get_array<uint32_t>()) {
                    if (k >= pool.size())
                        throw Error(Status::Internal, "A candidate sent between the run's processes is unknown\n");
                    cand[t].push_back(&pool[k]);
                }
            }
        }
        const double side = grid->side;
        in.clear();
        parallel_for(mine.size(), [&](size_t t) {
            grown[mine[t]] = grow_slice(cand[t], delta_sigma, density_threshold, region_distance, side);
        });
    });

    // Every grown region to every process, in task order.
    Packer shared;
    for (size_t task : mine) {
        shared.put<char>(grown[task] ? 1 : 0);
        if (grown[task]) pack_region(shared, *grown[task]);
    }
    grown.clear();
    const std::vector<std::string> all = place.ranks->all_gather(shared.bytes);
    std::vector<Unpacker> from;
    for (const std::string& b : all) from.emplace_back(b);
    for (size_t task = 0; task < tasks; ++task) {
        Unpacker& u = from[static_cast<size_t>(owner(task))];
        if (!u.get<char>()) continue;
        add_centroid_region(*results[task / T], unpack_region(u, cells));
    }
    return results;
}

}  // namespace untra
