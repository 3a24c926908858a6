/*
 * Turns regions and trajectories into message bytes and back, and merges the processes' extents,
 * cell counts and flags into values that are the same everywhere. The bytes carry no field tags,
 * so each pack and unpack pair must handle the same fields in the same order and widths. The
 * preparation steps run their local work through agree first, and only then enter an exchange,
 * which every process must reach.
 */
#include "spread/exchange.h"

#include "db.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "untra/run.hpp"
#include "utilities/ranks.h"

namespace untra {

void pack_region(Packer& out, const region& r) {
    out.put<uint64_t>(r.cells.size());
    for (const Cell* c : r.cells) {
        out.put<int32_t>(c->x_index);
        out.put<int32_t>(c->y_index);
    }
    // The width written follows each field's declared type. Changing a type in region needs the
    // matching get in unpack_region changed too, or every later value is read from the wrong
    // offset.
    out.put(r.max_x);
    out.put(r.max_y);
    out.put(r.min_x);
    out.put(r.min_y);
    out.put(r.density);
    out.put(r.id);
    out.put(r.merged);
    out.put(r.distance);
    out.put(r.distance_sq);
    out.put(r.merge_count);
    out.put(r.voting);
}

std::unique_ptr<region> unpack_region(Unpacker& in, Grid* cells) {
    auto r = std::make_unique<region>();
    const uint64_t n = in.get<uint64_t>();
    // Bounds the received count by the grid's size before reserve acts on it.
    if (n > cells->cells.size()) throw Error(Status::Internal, "A region sent between the run's processes is too large\n");
    r->cells.reserve(static_cast<size_t>(n));
    for (uint64_t k = 0; k < n; ++k) {
        const int x = in.get<int32_t>();
        const int y = in.get<int32_t>();
        Cell* c = cells->getCell(x, y);
        if (!c) throw Error(Status::Internal, "A region sent between the run's processes lies outside the grid\n");
        r->cells.push_back(c);
    }
    r->max_x = in.get<int>();
    r->max_y = in.get<int>();
    r->min_x = in.get<int>();
    r->min_y = in.get<int>();
    r->density = in.get<int>();
    r->id = in.get<int>();
    r->merged = in.get<int>();
    r->distance = in.get<double>();
    r->distance_sq = in.get<double>();
    r->merge_count = in.get<int>();
    r->voting = in.get<double>();
    return r;
}

void pack_untra(Packer& out, const UnTra& u) {
    out.put(u.id);
    out.put(u.num_cells);
    const size_t R = u.regions.size();
    out.put<uint64_t>(R);
    for (size_t k = 0; k < R; ++k) pack_region(out, *u.regions[k]);
    // Each list carries its own length, so the four may differ, and an empty one travels as a zero
    // count.
    auto values = [&](const SliceValues& v) {
        out.put<uint64_t>(v.size());
        for (size_t k = 0; k < v.size(); ++k) out.put<double>(v[k]);
    };
    values(u.times);
    values(u.Mem);
    values(u.NonMem);
    values(u.Hes);
}

std::unique_ptr<UnTra> unpack_untra(Unpacker& in, Grid* cells) {
    auto u = std::make_unique<UnTra>();
    u->id = in.get<int>();
    u->num_cells = in.get<int>();
    const uint64_t R = in.get<uint64_t>();
    for (uint64_t k = 0; k < R; ++k) u->add_region(unpack_region(in, cells));
    auto values = [&](SliceValues& v) {
        const uint64_t n = in.get<uint64_t>();
        for (uint64_t k = 0; k < n; ++k) v.push_back(in.get<double>());
    };
    values(u->times);
    values(u->Mem);
    values(u->NonMem);
    values(u->Hes);
    return u;
}

void combine_extent(const Placement& p, db& d) {
    if (!p.spread()) return;
    Packer mine;
    for (double v : {d.min_x, d.min_y, d.min_t, d.max_x, d.max_y, d.max_t}) mine.put(v);
    const std::vector<std::string> all = p.ranks->all_gather(mine.bytes);
    bool first = true;
    for (const std::string& b : all) {
        Unpacker in(b);
        // Braces evaluate the reads from left to right, matching the order of packing; function
        // arguments would not guarantee that.
        const double v[6] = {in.get<double>(), in.get<double>(), in.get<double>(),
                             in.get<double>(), in.get<double>(), in.get<double>()};
        // Rank 0's values replace this process's own outright, so all processes fold from the same
        // start. Minimums 5, 3, 4 give 5, then 3, then 3.
        if (first) {
            d.min_x = v[0], d.min_y = v[1], d.min_t = v[2], d.max_x = v[3], d.max_y = v[4], d.max_t = v[5];
            first = false;
            continue;
        }
        if (v[0] < d.min_x) d.min_x = v[0];
        if (v[1] < d.min_y) d.min_y = v[1];
        if (v[2] < d.min_t) d.min_t = v[2];
        if (v[3] > d.max_x) d.max_x = v[3];
        if (v[4] > d.max_y) d.max_y = v[4];
        if (v[5] > d.max_t) d.max_t = v[5];
    }
}

void sum_counts(const Placement& p, Grid& g) {
    if (!p.spread()) return;
    std::vector<int32_t> counts = g.counts();
    p.ranks->sum(counts);
    // Assigned, not added, because the sum already includes this process's counts: 2 and 3 become
    // 5 on both. A second call would make that 10.
    for (size_t i = 0; i < counts.size(); ++i) g.cells[i].count = counts[i];
}

std::unique_ptr<db> outline_blocks(const Placement& p, const std::function<std::unique_ptr<db>()>& outline) {
    std::unique_ptr<db> d;
    agree(p, [&] { d = outline(); });
    combine_extent(p, *d);
    return d;
}

void count_blocks(const Placement& p, const std::function<Grid&()>& lay, const std::function<void(Grid&)>& count) {
    Grid* g = nullptr;
    // If laying fails on any process, agree throws on all of them, so the null pointer is never
    // dereferenced below.
    agree(p, [&] { g = &lay(); });
    agree(p, [&] { count(*g); });
    sum_counts(p, *g);
}

void load_blocks(const Placement& p, const std::function<void()>& load) { agree(p, load); }

bool any_rank(const Placement& p, bool v) {
    if (!p.spread()) return v;
    // Called even when v is already true, since the other processes wait for this one's byte.
    const std::vector<std::string> all = p.ranks->all_gather(std::string(1, v ? '1' : '0'));
    for (const std::string& b : all)
        if (b == "1") return true;
    return false;
}

}  // namespace untra
