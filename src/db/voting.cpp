// Voting, symbolic uncertain trajectories and the sampling of representative trajectories.
#include <algorithm>
#include <cmath>

#include "db/voting.h"

#include "db.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "grid.h"
#include "regions.h"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

namespace {

// Scores trajectories by how closely the others resemble them, then uses the scores to merge
// samples and to pick representatives. A voting pass first gathers the shapes of all usable
// samples; vote then compares one trajectory with them and leaves its results in the voting fields
// of the samples and in voting and voting_norm of the trajectory. SymbolicUnTra and Sampling read
// these fields, so the source has to be voted on first. Sampling also runs TrajectoryVoting on the
// growing sample set, to see how well a candidate is already represented there.
bool usable(const region* r) { return r->id != -1 && !r->cells.empty(); }

// The extents and directions of the usable samples of every trajectory of a data set, computed once
// for a voting pass.
struct Shapes {
    struct Sample {
        Extent e;
        Direction d;
    };
    // No slice numbers are kept, because vote seeks the nearest match among all samples of a
    // trajectory, whatever their time.
    std::vector<std::vector<Sample>> of;  // per trajectory, its usable samples in order

    Shapes(const db& data, double side) : of(data.untras.size()) {
        for (size_t k = 0; k < data.untras.size(); ++k)
            for (region* r : data.untras[k]->regions)
                if (usable(r)) {
                    r->bound();
                    of[k].push_back({Extent(*r, side), Direction(*r, side)});
                }
    }
};

// The votes of t against every other trajectory of `data`; reads only the others' shapes, writes
// only t and its samples.
void vote(db* data, const Shapes& shapes, Grid* grid, UnTra* t, double sigma) {
    const double side = grid->side;
    for (region* r : t->regions) {
        if (!usable(r)) continue;
        r->bound();
        const Extent re(*r, side);
        const Direction rd(*r, side);
        for (size_t k = 0; k < data->untras.size(); ++k) {
            // t is recognised by its address, so it has to be the very object stored in data; a
            // copy of it would get a vote from the original.
            if (data->untras[k].get() == t) continue;
            // A trajectory without usable samples leaves m at this huge value, and the exponential
            // below then turns it into a vote of practically 0.
            double m = 999999999.0;
            for (const Shapes::Sample& q : shapes.of[k]) {
                const double M = mbr_distance_of(re, q.e, side);
                // The direction term is never negative, so (D + M) / 2 >= M / 2: a sample whose M
                // alone reaches 2m cannot lower m.
                if (M >= 2 * m) continue;
                // With M = 0.2 and a direction term of 0.1, v is 0.15; from then on a sample with
                // M of 0.3 or more is skipped without computing its direction term.
                const double v = (dir_distance_of(rd, q.d) + M) / 2.0;
                if (v < m) m = v;
            }
            // The votes are added to what r->voting already holds, and they are summed over the
            // trajectories, not averaged, so a sample's vote can exceed 1.
            r->voting += std::exp(m * m / (-2.0 * sigma * sigma));
        }
    }
    double total = 0.0;
    const size_t L = t->regions.size();
    // A sample weighs as long as it lasts, up to the next start, and the last one up to max_t.
    // Starts 0, 10, 20 with max_t 25 give weights 10, 10, 5; votes 0.6, 0.2, 0.4 then make (6 + 2
    // + 2) / 25 = 0.4. Gap samples add neither vote nor weight.
    for (size_t k = 0; k + 1 < L; ++k) {
        if (t->regions[k]->id == -1) continue;
        const double w = t->times[k + 1] - t->times[k];
        total += w;
        t->voting += t->regions[k]->voting * w;
    }
    if (L > 0 && t->regions[L - 1]->id != -1) {
        const double w = data->max_t - t->times[L - 1];
        total += w;
        t->voting += t->regions[L - 1]->voting * w;
    }
    if (total > 0) {
        // The total weight is kept because Sampling divides its scores by the same amount. Without
        // any weight both fields stay as they were.
        t->voting_norm = total;
        t->voting *= 1 / total;
    }
}

}  // namespace

void TrajectoryVoting(db* data, Grid* grid, UnTra* t, double sigma) {
    const Shapes shapes(*data, grid->side);
    vote(data, shapes, grid, t, sigma);
}

void GlobalVoting(db* data, Grid* grid, double sigma) {
    const Shapes shapes(*data, grid->side);
    // Each trajectory's votes depend only on the geometry of the others.
    parallel_for(data->untras.size(), [&](size_t k) { vote(data, shapes, grid, data->untras[k].get(), sigma); });
}

std::unique_ptr<UnTra> SymbolicUnTra(UnTra* u, Grid* grid, int tau, double delta, double diff_tol) {
    auto result = std::make_unique<UnTra>();
    result->id = u->id;
    const int T = std::min<int>(tau, static_cast<int>(u->regions.size()));
    // An empty trajectory or a tau of 0 has to leave here, since the loop below reads done[T - 1].
    if (T <= 0) return result;
    const int last = static_cast<int>(u->regions.size()) - 1;
    const double side = grid->side;
    std::vector<int> done(static_cast<size_t>(T), 0);
    int i = 0;
    while (!done[static_cast<size_t>(T - 1)]) {
        const region* s = u->regions[static_cast<size_t>(i)];
        if (!usable(s)) {
            done[static_cast<size_t>(i)] = 1;
            ++i;
            continue;
        }
        auto g = std::make_unique<region>(*s);
        const double start = u->times[static_cast<size_t>(i)];
        done[static_cast<size_t>(i)] = 1;
        ++i;
        double cur = g->voting;
        while (cur > 0.0) {
            int best = -1;
            double b = g->voting;
            if (i < T - 1) {
                // The search runs on past samples whose vote does not fit, but stops at the first
                // one whose direction differs by more than delta.
                for (int t = i; t <= last; ++t) {
                    const region* q = u->regions[static_cast<size_t>(t)];
                    if (!usable(q)) {
                        done[static_cast<size_t>(T - 1)] = 1;
                        break;
                    }
                    if (g->dir_distance(q, side) > delta) break;
                    // The mean is taken with the vote at the start of the search, while the
                    // tolerance is measured from the last accepted mean. From 2.0 with diff_tol
                    // 0.15, a vote of 1.6 gives 1.8 (10% off, accepted), and a following 1.4 gives
                    // 1.7 (5.6% off 1.8, accepted).
                    const double a = (q->voting + cur) / 2.0;
                    if (b > 0 && std::fabs(b - a) / b <= diff_tol) {
                        best = t;
                        b = a;
                    }
                }
            }
            if (best == -1) break;
            for (Cell* c : u->regions[static_cast<size_t>(best)]->cells)
                if (!g->contains(c)) g->cells.push_back(c);
            g->voting = b;
            cur = b;
            // best may lie at or beyond T, hence the second bound; marking T - 1 is what ends the
            // outer loop.
            for (int p = i; p <= best && p < T; ++p) done[static_cast<size_t>(p)] = 1;
            i = best + 1;
        }
        g->bound();
        result->add_region(std::move(g));
        result->times.push_back(start);
    }
    return result;
}

void Sampling(db* source, db* sample, Grid* grid, double sigma, int K) {
    auto& src = source->untras;
    if (src.empty()) return;
    // Sorting reorders the source itself. The descending order is what allows the candidate loop
    // below to stop early.
    std::stable_sort(src.begin(), src.end(), [](const std::unique_ptr<UnTra>& a, const std::unique_ptr<UnTra>& b) {
        return trajectory_voting_bigger_than()(a.get(), b.get());
    });
    // The most voted trajectory is taken before K is looked at, so the sample gets one even for K
    // = 0.
    sample->insert_UnTra(src[0].get());
    src[0]->sampled = 1;
    while (static_cast<int>(sample->untras.size()) < K) {
        double best = -999999999.0;
        size_t pick = 0;
        bool any = false;
        for (size_t p = 1; p < src.size(); ++p) {
            UnTra* c = src[p].get();
            if (c->sampled != 0) continue;
            any = true;
            // The candidate joins the sample only for a trial, so that its votes come from the
            // members already picked; it is popped again before the next one.
            sample->insert_UnTra(c);
            UnTra* cp = sample->untras.back().get();
            TrajectoryVoting(sample, grid, cp, sigma);
            double score = 0.0;
            const size_t L = c->regions.size();
            for (size_t k = 0; k < L; ++k) {
                if (c->regions[k]->id == -1) continue;
                const double w = k + 1 < L ? c->times[k + 1] - c->times[k] : source->max_t - c->times[k];
                // Votes from the source count for a candidate, votes from the sample against it: a
                // slice with vote 3 and a sample vote of 0.9 keeps 0.3 of its 3, and above 1 the
                // term turns negative.
                score += c->regions[k]->voting * w * (1 - cp->regions[k]->voting);
            }
            if (c->voting_norm > 0) score *= 1 / c->voting_norm;
            if (score > best) {
                best = score;
                pick = p;
            }
            sample->untras.pop_back();
            // As sample votes are not negative, a score cannot exceed the candidate's own voting.
            // Once that is below best, all later candidates, voted no higher, lose as well.
            if (c->voting < best) break;
        }
        // Every source trajectory is sampled: nothing is left to pick.
        if (!any) break;
        sample->insert_UnTra(src[pick].get());
        src[pick]->sampled = 1;
    }
}

}  // namespace untra
