// The C API (include/untra/untra_c.h) over the C++ one: handles that hold untra::Tracks,
// untra::Options and untra::Result, and calls that turn every exception into a status and a message
// kept in a handle. Nothing here is shared between handles.
#include "untra/untra_c.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "untra/run.hpp"
#include "utilities/threads.h"

// The handles carry data through the API in one direction. A caller fills a tracks handle and an
// options handle, untra_run reads both through const pointers and makes a result handle, and the
// result's readers look at nothing but that handle. Calls that can fail with a message run their
// body in guarded, which stores the message in the handle and returns the status; set wraps it for
// the options. The result's data readers first pass through readable, so a failed run gives them a
// status instead of data. Simple queries report bad arguments by status alone and leave the stored
// message as it was.
struct untra_tracks {
    untra::Tracks tracks;
    std::string error;
};

// The C callback and its user pointer are kept beside the C++ options, not inside them, because
// untra_run wraps them anew for each run together with that run's own stop flag.
struct untra_options {
    untra::Options options;
    untra_progress_fn progress = nullptr;
    void* progress_user = nullptr;
    std::string error;
};

// Holds the outcome of one run. The status and the message come from the same guarded call in
// untra_run, and the result keeps its default value when that run fails.
struct untra_result {
    untra::Result result;
    untra_status status = UNTRA_OK;
    std::string error;
};

namespace {

// The C++ statuses keep their numbers; one not known here is the library's own fault.
untra_status to_c(untra::Status s) {
    // The switch has no default label, so a compiler that checks enum switches can point out an
    // enumerator without a case. A value outside the list falls through to the return below it.
    switch (s) {
        case untra::Status::Ok: return UNTRA_OK;
        case untra::Status::InvalidArgument: return UNTRA_INVALID_ARGUMENT;
        case untra::Status::InvalidOption: return UNTRA_INVALID_OPTION;
        case untra::Status::BadInput: return UNTRA_BAD_INPUT;
        case untra::Status::FileNotFound: return UNTRA_FILE_NOT_FOUND;
        case untra::Status::GridTooLarge: return UNTRA_GRID_TOO_LARGE;
        case untra::Status::OutOfMemory: return UNTRA_OUT_OF_MEMORY;
        case untra::Status::Internal: return UNTRA_INTERNAL;
        case untra::Status::Cancelled: return UNTRA_CANCELLED;
        case untra::Status::WriteFailed: return UNTRA_WRITE_FAILED;
    }
    return UNTRA_INTERNAL;
}

// Keeps a message as one line without its end of line; when even that cannot be stored the
// handle's message is left empty rather than stale.
void keep(std::string* to, const char* message) noexcept {
    // A call without a handle to write to passes NULL, and its message is dropped.
    if (!to) return;
    try {
        // The assignment may have to allocate, and this function often runs while an out-of-memory
        // error is being handled. Being noexcept, it has to catch a second failure here, or the
        // program would terminate.
        to->assign(message);
        while (!to->empty() && (to->back() == '\n' || to->back() == '\r')) to->pop_back();
    } catch (...) {
        to->clear();
    }
}

// A failure of a call: its status and message.
struct Failure {
    // It does not derive from std::exception, so only its own handler in guarded, or the final
    // catch-all, can take it.
    untra_status status;
    std::string message;
};

// It may only be called from a body that guarded runs. Elsewhere the exception would leave through
// a C function. Since it never returns, the checks that call it need no return of their own.
[[noreturn]] void fail(untra_status status, std::string message) { throw Failure{status, std::move(message)}; }

// Runs a call's body and turns whatever it throws into a status, its message kept in *error. A call
// that succeeds clears the message.
template <class F>
untra_status guarded(std::string* error, F&& body) noexcept {
    // The order of the handlers matters: std::bad_alloc and std::length_error both derive from
    // std::exception, so after the general handler they would be reported as UNTRA_INTERNAL
    // instead of UNTRA_OUT_OF_MEMORY.
    try {
        body();
        if (error) error->clear();
        return UNTRA_OK;
    } catch (const Failure& f) {
        keep(error, f.message.c_str());
        return f.status;
    } catch (const untra::Error& e) {
        keep(error, e.what());
        return to_c(e.status());
    } catch (const std::bad_alloc&) {
        keep(error, "out of memory");
        return UNTRA_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        // Standard containers throw std::length_error when asked for more than max_size()
        // elements. No allocation has been tried then, but for the caller it is the same lack of
        // room.
        keep(error, "out of memory: more elements than a container can hold");
        return UNTRA_OUT_OF_MEMORY;
    } catch (const std::exception& e) {
        keep(error, e.what());
        return UNTRA_INTERNAL;
    } catch (...) {
        // The last handler keeps anything that is not a std::exception from crossing into C code;
        // the function is noexcept, so an escape would end the program.
        keep(error, "an unknown exception");
        return UNTRA_INTERNAL;
    }
}

// Formats a number for a message with six significant digits, so 0.1234567 reads 0.123457. Very
// small values stay visible: 1e-09 prints as such, where std::to_string would give 0.000000.
std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// A setter: checks the handle and the value, then stores it.
template <class F>
untra_status set(untra_options* o, F&& body) noexcept {
    // Without a handle there is nowhere to keep a message, so this case is settled before guarded.
    // The body then works on the stored options themselves, so a setter must finish its checks
    // before it assigns, or a refused value would leave a change behind.
    if (!o) return UNTRA_NULL_ARGUMENT;
    return guarded(&o->error, [&] { body(o->options); });
}

// Refuses NaN and both infinities. The setters call it before any comparison, so the range checks
// that follow deal with ordinary numbers only.
void finite(const char* option, double v) {
    if (!std::isfinite(v)) fail(UNTRA_INVALID_OPTION, std::string(option) + " must be a finite number; it is " + number(v));
}

// The bound itself is accepted. The parameters are long long, so int arguments widen without loss,
// and a bound may be another argument, as in untra_options_set_cluster_range.
void at_least(const char* option, long long v, long long least) {
    if (v < least)
        fail(UNTRA_INVALID_OPTION,
             std::string(option) + " must be at least " + std::to_string(least) + "; it is " + std::to_string(v));
}

// The result's status when its run failed: its readers have no data to give.
untra_status readable(const untra_result* r) {
    // Readers test the returned status as a condition, which relies on UNTRA_OK being zero. For a
    // failed run they give UNTRA_INVALID_ARGUMENT, not the run's own status; that one comes from
    // untra_result_status.
    if (!r) return UNTRA_NULL_ARGUMENT;
    return r->status == UNTRA_OK ? UNTRA_OK : UNTRA_INVALID_ARGUMENT;
}

// Copies `n` values into a caller's buffer by the API's rule: the count always, the values when the
// buffer holds them all.
template <class T, class Get>
untra_status copy_out(T* out, size_t capacity, size_t* count, size_t n, Get&& get) {
    if (!count) return UNTRA_NULL_ARGUMENT;
    // A NULL buffer is accepted only with capacity 0, which is how a caller asks for the count
    // alone.
    if (!out && capacity > 0) return UNTRA_NULL_ARGUMENT;
    *count = n;
    // From here on the count has been written, so even a refusal tells the caller the size needed.
    // With 5 values and a capacity of 3, *count becomes 5, nothing is copied and the status is
    // UNTRA_INVALID_ARGUMENT; a second call with room for 5 succeeds.
    if (!out) return UNTRA_OK;
    if (capacity < n) return UNTRA_INVALID_ARGUMENT;
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<T>(get(k));
    return UNTRA_OK;
}

// The buffer and the vector must have the same element type, because T is deduced from both. Where
// the types may differ, copy_out is called directly with a getter.
template <class T>
untra_status copy_vector(T* out, size_t capacity, size_t* count, const std::vector<T>& v) {
    return copy_out(out, capacity, count, v.size(), [&](size_t k) { return v[k]; });
}

// The objective of a clustering; other algorithms have none.
bool objective_of(const untra::Result& r, double& v) {
    // For other algorithms v is left untouched, so a caller has to look at the returned flag
    // before it uses the value.
    const bool clustering = r.algorithm == untra::Algorithm::TrFCM || r.algorithm == untra::Algorithm::RivOvEDED;
    if (clustering) v = r.objective;
    return clustering;
}

// An uncertain trajectory of a result, chosen by its reader.
const untra::UncertainTrajectory* centroid(const untra_result* r, size_t cluster) {
    // A cluster past the end gives a null pointer, which the slice helpers below turn into
    // UNTRA_INDEX_OUT_OF_RANGE. That lets the readers pass the result straight on without a check
    // of their own. The pointer refers into the result handle and lives no longer than it.
    const auto& c = r->result.centroids;
    return cluster < c.size() ? &c[cluster] : nullptr;
}

// Shared by the centroid and the two centra readers. A missing output pointer is reported before a
// missing trajectory, so a call with both faults gives UNTRA_NULL_ARGUMENT.
untra_status slice_count(const untra::UncertainTrajectory* u, size_t* slices) {
    if (!slices) return UNTRA_NULL_ARGUMENT;
    if (!u) return UNTRA_INDEX_OUT_OF_RANGE;
    *slices = u->slices.size();
    return UNTRA_OK;
}

// Fills the caller's struct with plain values. The cells themselves are not included, only their
// number, which is the capacity slice_cells needs for the same slice.
untra_status slice_info(const untra::UncertainTrajectory* u, size_t slice, untra_slice* info) {
    if (!info) return UNTRA_NULL_ARGUMENT;
    // The null test has to come first, since the slice bound is read through u.
    if (!u || slice >= u->slices.size()) return UNTRA_INDEX_OUT_OF_RANGE;
    const untra::SliceRegion& s = u->slices[slice];
    info->cells = s.cells.size();
    info->time = s.time;
    info->mem = s.mem;
    info->non_mem = s.non_mem;
    info->hes = s.hes;
    return UNTRA_OK;
}

// Follows the rule of copy_out, but for two parallel buffers: cols[k] and rows[k] together name
// one cell, and both need room for capacity values.
untra_status slice_cells(const untra::UncertainTrajectory* u, size_t slice, int* cols, int* rows, size_t capacity,
                         size_t* count) {
    if (!count) return UNTRA_NULL_ARGUMENT;
    // Either both buffers are given or neither is. Two NULL buffers with capacity 0 ask for the
    // count; one NULL buffer is refused whatever the capacity, and so are two NULL buffers with a
    // capacity above 0.
    if ((!cols || !rows) && (cols || rows || capacity > 0)) return UNTRA_NULL_ARGUMENT;
    if (!u || slice >= u->slices.size()) return UNTRA_INDEX_OUT_OF_RANGE;
    const std::vector<untra::CellIndex>& cells = u->slices[slice].cells;
    *count = cells.size();
    // Testing cols alone is enough, because the check above lets it be NULL only together with
    // rows.
    if (!cols) return UNTRA_OK;
    if (capacity < cells.size()) return UNTRA_INVALID_ARGUMENT;
    for (size_t k = 0; k < cells.size(); ++k) {
        cols[k] = cells[k].col;
        rows[k] = cells[k].row;
    }
    return UNTRA_OK;
}

// The flag selects tx_centra when true and centra when false. Both are members of the result, so
// the pointer is never null, and only the slice index can be out of range in the helpers.
const untra::UncertainTrajectory* centra_of(const untra_result* r, bool folded) {
    return folded ? &r->result.tx_centra : &r->result.centra;
}

}  // namespace

extern "C" {

// ---- statuses

const char* untra_status_text(untra_status status) {
    switch (status) {
        // These two statuses belong to the C API alone: to_c never returns them, and their text is
        // given here instead of being asked from untra::describe.
        case UNTRA_NULL_ARGUMENT: return "a pointer argument is NULL";
        case UNTRA_INDEX_OUT_OF_RANGE: return "an index is out of range";
        case UNTRA_OK:
        case UNTRA_INVALID_ARGUMENT:
        case UNTRA_INVALID_OPTION:
        case UNTRA_BAD_INPUT:
        case UNTRA_FILE_NOT_FOUND:
        case UNTRA_GRID_TOO_LARGE:
        case UNTRA_OUT_OF_MEMORY:
        case UNTRA_INTERNAL:
        case UNTRA_CANCELLED:
        // The cast works because the shared statuses have the same numbers in both enumerations. A
        // status added on one side must keep that, or the text would describe another error.
        case UNTRA_WRITE_FAILED: return untra::describe(static_cast<untra::Status>(status));
    }
    // Reached when the caller passes a number that is none of the enumerators, which C allows for
    // an enum argument.
    return "unknown status";
}

const char* untra_version(void) { return untra::version(); }

// ---- trajectories

untra_status untra_tracks_create(untra_tracks** tracks) {
    if (!tracks) return UNTRA_NULL_ARGUMENT;
    // The nothrow form reports a failed allocation as a null pointer, which becomes a status here.
    // *tracks is written only on success.
    untra_tracks* t = new (std::nothrow) untra_tracks;
    if (!t) return UNTRA_OUT_OF_MEMORY;
    *tracks = t;
    return UNTRA_OK;
}

// Deleting NULL does nothing, so a handle that was never created may be passed. Identifiers and
// messages obtained from the handle become invalid with it.
void untra_tracks_destroy(untra_tracks* tracks) { delete tracks; }

// Copies the caller's arrays into a new trajectory at the end of the list, so they may be released
// after the call. With n equal to 0 the arrays may be NULL, and a trajectory without samples is
// added.
untra_status untra_tracks_add(untra_tracks* tracks, const char* id, const double* t, const double* x, const double* y,
                              size_t n) {
    if (!tracks) return UNTRA_NULL_ARGUMENT;
    return guarded(&tracks->error, [&] {
        if (!id) fail(UNTRA_NULL_ARGUMENT, "untra_tracks_add: the identifier is NULL");
        if (n > 0 && (!t || !x || !y)) fail(UNTRA_NULL_ARGUMENT, "untra_tracks_add: a sample array is NULL");
        // All samples are checked before anything is built, so a bad one leaves the list
        // unchanged. The message gives the position the trajectory would have had: with two
        // already stored, an infinite x in the first sample of "a" reads: trajectory 2 ("a"),
        // sample 0: x is not a finite number (inf).
        for (size_t k = 0; k < n; ++k) {
            // The order t, x, y must match the letters of "txy" in the message, since c indexes
            // both; c equal to 1 is x.
            const double v[3] = {t[k], x[k], y[k]};
            for (int c = 0; c < 3; ++c)
                if (!std::isfinite(v[c]))
                    fail(UNTRA_BAD_INPUT, "trajectory " + std::to_string(tracks->tracks.size()) + " (\"" + id +
                                              "\"), sample " + std::to_string(k) + ": " + "txy"[c] +
                                              " is not a finite number (" + number(v[c]) + ")");
        }
        untra::Track track;
        track.id = id;
        track.samples.resize(n);
        for (size_t k = 0; k < n; ++k) track.samples[k] = {t[k], x[k], y[k]};
        // Appending is the last step, so an allocation that fails earlier or here leaves the
        // handle's list as it was.
        tracks->tracks.push_back(std::move(track));
    });
}

// Appends the trajectories of a file after those already in the handle, so several files can be
// gathered by repeated calls.
untra_status untra_tracks_read(untra_tracks* tracks, const char* path) {
    if (!tracks) return UNTRA_NULL_ARGUMENT;
    return guarded(&tracks->error, [&] {
        if (!path) fail(UNTRA_NULL_ARGUMENT, "untra_tracks_read: the path is NULL");
        // Declared outside the inner block so that the loaded tracks outlive the thread scope,
        // which ends as soon as loading is done.
        untra::TrackFile f;
        {
            untra::ThreadScope threads(0);
            f = untra::load_track_file(path);
        }
        // A file that could not be opened and one whose content was refused get different
        // statuses. Both checks come before the list is touched, so a refused file adds none of
        // its tracks.
        if (!f.opened) fail(UNTRA_FILE_NOT_FOUND, std::string("cannot open the file ") + path);
        if (!f.error.empty()) fail(UNTRA_BAD_INPUT, f.error);
        // Making the room first means that memory runs out here, if at all, before the first track
        // is moved. The list then never ends up with only part of a file.
        tracks->tracks.reserve(tracks->tracks.size() + f.tracks.size());
        for (untra::Track& tr : f.tracks) tracks->tracks.push_back(std::move(tr));
    });
}

// The handle is const, so a failure of this and the other queries cannot store a message and is
// told by the status alone.
untra_status untra_tracks_count(const untra_tracks* tracks, size_t* count) {
    if (!tracks || !count) return UNTRA_NULL_ARGUMENT;
    *count = tracks->tracks.size();
    return UNTRA_OK;
}

untra_status untra_tracks_samples(const untra_tracks* tracks, size_t index, size_t* samples) {
    if (!tracks || !samples) return UNTRA_NULL_ARGUMENT;
    if (index >= tracks->tracks.size()) return UNTRA_INDEX_OUT_OF_RANGE;
    *samples = tracks->tracks[index].samples.size();
    return UNTRA_OK;
}

// Hands out a pointer into the handle, not a copy, and the caller must not free it. Adding or
// reading more tracks can move the stored strings, so the pointer should be used or copied before
// the list changes.
untra_status untra_tracks_id(const untra_tracks* tracks, size_t index, const char** id) {
    if (!tracks || !id) return UNTRA_NULL_ARGUMENT;
    if (index >= tracks->tracks.size()) return UNTRA_INDEX_OUT_OF_RANGE;
    *id = tracks->tracks[index].id.c_str();
    return UNTRA_OK;
}

// Gives an empty string for a NULL handle, so the return can always be printed. The text belongs
// to the handle and is replaced or cleared by the next call that keeps a message there.
const char* untra_tracks_error(const untra_tracks* tracks) { return tracks ? tracks->error.c_str() : ""; }

// ---- options

untra_status untra_options_create(untra_options** options) {
    if (!options) return UNTRA_NULL_ARGUMENT;
    untra_options* o = new (std::nothrow) untra_options;
    if (!o) return UNTRA_OUT_OF_MEMORY;
    *options = o;
    return UNTRA_OK;
}

void untra_options_destroy(untra_options* options) { delete options; }

untra_status untra_options_set_algorithm(untra_options* options, int algorithm) {
    return set(options, [&](untra::Options& o) {
        const int a = algorithm;
        // The range is checked on the int before the cast, so that no value without a meaning in
        // the enumeration gets into the options.
        if (a < 1 || a > 5)
            fail(UNTRA_INVALID_OPTION, "the algorithm must be from 1 to 5; it is " + std::to_string(a));
        o.algorithm = static_cast<untra::Algorithm>(a);
    });
}

// Only finiteness is checked here. The options as a whole are judged by untra::validate when
// untra_run starts, which can also see how they fit together.
untra_status untra_options_set_min_support(untra_options* options, double min_support) {
    return set(options, [&](untra::Options& o) {
        finite("min_support", min_support);
        o.min_support = min_support;
    });
}

untra_status untra_options_set_tau(untra_options* options, int tau) {
    return set(options, [&](untra::Options& o) {
        at_least("tau", tau, 1);
        o.tau = tau;
    });
}

untra_status untra_options_set_clusters(untra_options* options, int clusters) {
    return set(options, [&](untra::Options& o) {
        at_least("the number of clusters", clusters, 1);
        o.clusters = clusters;
        // Drops a range left by untra_options_set_cluster_range. Without this, asking for one
        // number of clusters would keep the old upper end.
        o.clusters_to = 0;
    });
}

untra_status untra_options_set_epsilon(untra_options* options, double epsilon) {
    return set(options, [&](untra::Options& o) {
        finite("epsilon", epsilon);
        o.epsilon = epsilon;
    });
}

untra_status untra_options_set_epsilon_own(untra_options* options, double factor) {
    return set(options, [&](untra::Options& o) {
        finite("epsilon_own", factor);
        // Written as a negated comparison, which would be true for NaN as well; finite has already
        // refused that. Zero is accepted.
        if (!(factor >= 0))
            fail(UNTRA_INVALID_OPTION, "epsilon_own must be 0 or more; it is " + number(factor));
        o.epsilon_own = factor;
    });
}

untra_status untra_options_set_growth_scatter(untra_options* options, double factor) {
    return set(options, [&](untra::Options& o) {
        finite("growth_scatter", factor);
        if (!(factor >= 0)) fail(UNTRA_INVALID_OPTION, "growth_scatter must be 0 or more; it is " + number(factor));
        o.growth_scatter = factor;
    });
}

untra_status untra_options_set_diff(untra_options* options, double diff) {
    return set(options, [&](untra::Options& o) {
        finite("diff", diff);
        o.diff = diff;
    });
}

untra_status untra_options_set_delta_sigma(untra_options* options, double delta_sigma) {
    return set(options, [&](untra::Options& o) {
        finite("delta_sigma", delta_sigma);
        o.delta_sigma = delta_sigma;
    });
}

untra_status untra_options_set_side(untra_options* options, double side) {
    return set(options, [&](untra::Options& o) {
        finite("the side", side);
        // Only 0 is refused, and a negative side passes this check. To go back to no side at all,
        // call untra_options_clear_side.
        if (side == 0) fail(UNTRA_INVALID_OPTION, "the side must not be 0");
        o.side = side;
    });
}

untra_status untra_options_clear_side(untra_options* options) {
    return set(options, [](untra::Options& o) { o.side.reset(); });
}

untra_status untra_options_set_distance(untra_options* options, int distance) {
    return set(options, [&](untra::Options& o) {
        const int d = distance;
        // The accepted numbers are not consecutive, 11 comes after 4, so they are listed instead
        // of compared with a range.
        if (d != 1 && d != 2 && d != 3 && d != 4 && d != 11)
            fail(UNTRA_INVALID_OPTION, "the trajectory distance must be 1, 2, 3, 4 or 11; it is " + std::to_string(d));
        o.distance = static_cast<untra::TrajectoryDistance>(d);
    });
}

untra_status untra_options_set_region_distance(untra_options* options, int region_distance) {
    return set(options, [&](untra::Options& o) {
        const int d = region_distance;
        if (d != 1 && d != 2 && d != 3)
            fail(UNTRA_INVALID_OPTION, "the region distance must be 1, 2 or 3; it is " + std::to_string(d));
        o.region_distance = static_cast<untra::RegionDistance>(d);
    });
}

untra_status untra_options_set_density(untra_options* options, int density) {
    // Any int is stored, 0 and negative ones included. Having no density is a state of its own,
    // reached only by the clearing call below, and differs from a stored 0.
    return set(options, [&](untra::Options& o) { o.density = density; });
}

untra_status untra_options_clear_density(untra_options* options) {
    return set(options, [](untra::Options& o) { o.density.reset(); });
}

untra_status untra_options_set_seed(untra_options* options, unsigned long seed) {
    return set(options, [&](untra::Options& o) {
        // unsigned long has 64 bits on some platforms, and the cast below would silently cut the
        // value: 4294967296 would become seed 0. Where it has 32 bits the check never fails.
        if (seed > std::numeric_limits<uint32_t>::max())
            fail(UNTRA_INVALID_OPTION, "the seed must be at most 4294967295; it is " + std::to_string(seed));
        o.seed = static_cast<uint32_t>(seed);
    });
}

untra_status untra_options_clear_seed(untra_options* options) {
    return set(options, [](untra::Options& o) { o.seed.reset(); });
}

untra_status untra_options_set_threads(untra_options* options, int threads) {
    return set(options, [&](untra::Options& o) {
        // 0 is a valid value here, unlike for the other counts, which start at 1 or more.
        at_least("the number of threads", threads, 0);
        o.threads = threads;
    });
}

untra_status untra_options_set_interpolate(untra_options* options, int interpolate) {
    // Any nonzero int counts as true, as usual in C, so this setter and the other switches have no
    // value to refuse.
    return set(options, [&](untra::Options& o) { o.interpolate = interpolate != 0; });
}

untra_status untra_options_set_init(untra_options* options, int init) {
    return set(options, [&](untra::Options& o) {
        const int i = init;
        if (i != 0 && i != 1) fail(UNTRA_INVALID_OPTION, "the start must be 0 or 1; it is " + std::to_string(i));
        o.init = static_cast<untra::Init>(i);
    });
}

untra_status untra_options_set_restarts(untra_options* options, int restarts) {
    return set(options, [&](untra::Options& o) {
        at_least("the number of restarts", restarts, 1);
        o.restarts = restarts;
    });
}

untra_status untra_options_set_max_iter(untra_options* options, int max_iter) {
    return set(options, [&](untra::Options& o) {
        at_least("the number of membership passes", max_iter, 1);
        o.max_iter = max_iter;
    });
}

untra_status untra_options_set_keep_best(untra_options* options, int keep_best) {
    return set(options, [&](untra::Options& o) { o.keep_best = keep_best != 0; });
}

untra_status untra_options_set_medoids(untra_options* options, int medoids) {
    return set(options, [&](untra::Options& o) { o.medoids = medoids != 0; });
}

untra_status untra_options_set_squares(untra_options* options, int squares) {
    return set(options, [&](untra::Options& o) { o.squares = squares != 0; });
}

untra_status untra_options_set_cluster_range(untra_options* options, int from, int to) {
    return set(options, [&](untra::Options& o) {
        // Both ends are checked before either is stored. The lower end must be at least 2 and then
        // serves as the bound of the upper one: 4 to 3 is refused with "must be at least 4; it is
        // 3", while 3 to 3 is accepted.
        at_least("the smallest number of clusters of a range", from, 2);
        at_least("the largest number of clusters of a range", to, from);
        o.clusters = from;
        o.clusters_to = to;
    });
}

untra_status untra_options_set_cluster_index(untra_options* options, int index) {
    return set(options, [&](untra::Options& o) {
        if (index != 0 && index != 1)
            fail(UNTRA_INVALID_OPTION, "the cluster index must be 0 or 1; it is " + std::to_string(index));
        o.cluster_index = static_cast<untra::ClusterIndex>(index);
    });
}

untra_status untra_options_set_time_frame(untra_options* options, int time_frame) {
    return set(options, [&](untra::Options& o) {
        const int t = time_frame;
        if (t != 0 && t != 1) fail(UNTRA_INVALID_OPTION, "the time frame must be 0 or 1; it is " + std::to_string(t));
        o.time = static_cast<untra::TimeFrame>(t);
    });
}

untra_status untra_options_set_extent_rule(untra_options* options, int extent_rule) {
    return set(options, [&](untra::Options& o) {
        const int e = extent_rule;
        if (e != 0 && e != 1) fail(UNTRA_INVALID_OPTION, "the extent rule must be 0 or 1; it is " + std::to_string(e));
        o.extent = static_cast<untra::ExtentRule>(e);
    });
}

untra_status untra_options_set_preset(untra_options* options, const char* name) {
    return set(options, [&](untra::Options& o) {
        // A NULL name gives UNTRA_INVALID_OPTION, not UNTRA_NULL_ARGUMENT, which the setters keep
        // for a missing handle.
        if (!name) fail(UNTRA_INVALID_OPTION, "the preset must be named");
        // The preset is applied to a copy and stored only when its name was accepted, so an
        // unknown name leaves the options already set unchanged.
        untra::Options p = o;
        if (!untra::apply_preset(p, name))
            fail(UNTRA_INVALID_OPTION, std::string("the preset must be robust; it is ") + name);
        o = p;
    });
}

untra_status untra_options_set_max_memory(untra_options* options, double bytes) {
    return set(options, [&](untra::Options& o) {
        finite("the memory budget", bytes);
        if (!(bytes > 0)) fail(UNTRA_INVALID_OPTION, "the memory budget must be above 0; it is " + number(bytes));
        o.max_memory = bytes;
    });
}

untra_status untra_options_clear_max_memory(untra_options* options) {
    return set(options, [](untra::Options& o) { o.max_memory.reset(); });
}

// A NULL callback turns reporting off, and the user pointer is dropped with it. Nothing here can
// throw, so the call does without set and clears the old message itself.
untra_status untra_options_set_progress(untra_options* options, untra_progress_fn callback, void* user_data) {
    if (!options) return UNTRA_NULL_ARGUMENT;
    options->progress = callback;
    options->progress_user = callback ? user_data : nullptr;
    options->error.clear();
    return UNTRA_OK;
}

const char* untra_options_error(const untra_options* options) { return options ? options->error.c_str() : ""; }

// ---- a run

untra_status untra_run(const untra_tracks* tracks, const untra_options* options, untra_result** result) {
    if (!result) return UNTRA_NULL_ARGUMENT;
    *result = nullptr;
    untra_result* r = new (std::nothrow) untra_result;
    if (!r) return UNTRA_OUT_OF_MEMORY;
    *result = r;
    r->status = guarded(&r->error, [&] {
        // Missing inputs are reported from inside the guarded body, so that they too leave a
        // message in the new result handle.
        if (!tracks) fail(UNTRA_NULL_ARGUMENT, "untra_run: the tracks are NULL");
        if (!options) fail(UNTRA_NULL_ARGUMENT, "untra_run: the options are NULL");
        // The run works on its own copy, since the flag and the callback set below must not remain
        // in the caller's handle.
        untra::Options o = options->options;
        // The stop flag and the callback's adapter belong to this call, so that runs sharing one
        // options handle do not stop each other.
        std::atomic<bool> stop{false};
        // Set even when there is no callback. The flag is a local of this body and stays alive
        // until untra::run has returned.
        o.cancel = &stop;
        if (untra_progress_fn fn = options->progress) {
            void* user = options->progress_user;
            // The function and its user pointer are captured by value, the flag by reference,
            // because the run reads the same flag through o.cancel.
            o.progress = [fn, user, &stop](const untra::Progress& p) {
                untra_progress c;
                // The stage text is given only for a stage report and is NULL otherwise, so a
                // callback can tell the two kinds apart by it. It points into the report, so a
                // callback that wants to keep it has to copy it.
                c.stage = p.kind == untra::Progress::Kind::Stage ? p.stage.c_str() : nullptr;
                c.iteration = p.kind == untra::Progress::Kind::Iteration ? p.iteration : 0;
                c.change = p.kind == untra::Progress::Kind::Iteration ? p.change : 0.0;
                c.elapsed = p.elapsed;
                // The flag is only ever raised, so once the callback has asked for a stop,
                // returning 0 from a later call does not take it back.
                if (fn(&c, user) != 0) stop = true;
            };
        }
        const std::vector<untra::Problem> problems = untra::validate(o);
        // Only the first problem is reported. The check comes after the setters' own because it
        // sees all options together, and before the run so that no work is done with options it
        // refuses.
        if (!problems.empty()) fail(UNTRA_INVALID_OPTION, problems.front().message);
        // The assignment happens only when the run returns normally. If it throws, cancelled runs
        // included, the handle keeps a default result, which readable withholds from the readers.
        r->result = untra::run(tracks->tracks, o);
    });
    return r->status;
}

void untra_result_destroy(untra_result* result) { delete result; }

const char* untra_result_error(const untra_result* result) { return result ? result->error.c_str() : ""; }

// Does not go through readable, so it also works after a failed run. The returned status tells
// whether this call worked; the run's own status is written to *status.
untra_status untra_result_status(const untra_result* result, untra_status* status) {
    if (!result || !status) return UNTRA_NULL_ARGUMENT;
    *status = result->status;
    return UNTRA_OK;
}

untra_status untra_result_algorithm(const untra_result* result, untra_algorithm* algorithm) {
    if (untra_status s = readable(result)) return s;
    if (!algorithm) return UNTRA_NULL_ARGUMENT;
    *algorithm = static_cast<untra_algorithm>(static_cast<int>(result->result.algorithm));
    return UNTRA_OK;
}

untra_status untra_result_trajectories(const untra_result* result, size_t* trajectories) {
    if (untra_status s = readable(result)) return s;
    if (!trajectories) return UNTRA_NULL_ARGUMENT;
    *trajectories = result->result.preparation.trajectories;
    return UNTRA_OK;
}

untra_status untra_result_clusters(const untra_result* result, size_t* clusters) {
    if (untra_status s = readable(result)) return s;
    if (!clusters) return UNTRA_NULL_ARGUMENT;
    *clusters = static_cast<size_t>(result->result.clusters);
    return UNTRA_OK;
}

untra_status untra_result_assignment(const untra_result* result, int* assignment, size_t capacity, size_t* count) {
    if (untra_status s = readable(result)) return s;
    return copy_vector(assignment, capacity, count, result->result.assignment);
}

untra_status untra_result_memberships(const untra_result* result, double* memberships, size_t capacity,
                                      size_t* count) {
    if (untra_status s = readable(result)) return s;
    return copy_vector(memberships, capacity, count, result->result.memberships);
}

untra_status untra_result_membership(const untra_result* result, size_t i, size_t j, double* membership) {
    if (untra_status s = readable(result)) return s;
    if (!membership) return UNTRA_NULL_ARGUMENT;
    const untra::Result& r = result->result;
    const size_t C = static_cast<size_t>(r.clusters);
    // The order of the tests matters: with no clusters C is 0, j >= C is then true for any j, and
    // the division is not reached. The quotient is the number of trajectories: 12 memberships for
    // 3 clusters allow i from 0 to 3.
    if (j >= C || i >= r.memberships.size() / C) return UNTRA_INDEX_OUT_OF_RANGE;
    *membership = r.membership(i, j);
    return UNTRA_OK;
}

untra_status untra_result_iterations(const untra_result* result, int* iterations) {
    if (untra_status s = readable(result)) return s;
    if (!iterations) return UNTRA_NULL_ARGUMENT;
    *iterations = result->result.iterations;
    return UNTRA_OK;
}

untra_status untra_result_changes(const untra_result* result, double* changes, size_t capacity, size_t* count) {
    if (untra_status s = readable(result)) return s;
    return copy_vector(changes, capacity, count, result->result.changes);
}

untra_status untra_result_objective(const untra_result* result, double* objective, int* present) {
    if (untra_status s = readable(result)) return s;
    if (!objective || !present) return UNTRA_NULL_ARGUMENT;
    *present = objective_of(result->result, *objective) ? 1 : 0;
    return UNTRA_OK;
}

untra_status untra_result_start_agreement(const untra_result* result, double* agreement) {
    if (untra_status s = readable(result)) return s;
    if (!agreement) return UNTRA_NULL_ARGUMENT;
    *agreement = result->result.start_agreement;
    return UNTRA_OK;
}

untra_status untra_result_validity_rows(const untra_result* result, size_t* rows) {
    if (untra_status s = readable(result)) return s;
    if (!rows) return UNTRA_NULL_ARGUMENT;
    *rows = result->result.validity.size();
    return UNTRA_OK;
}

untra_status untra_result_validity_row(const untra_result* result, size_t k, untra_validity* row) {
    if (untra_status s = readable(result)) return s;
    if (!row) return UNTRA_NULL_ARGUMENT;
    const std::vector<untra::ValidityRow>& rows = result->result.validity;
    // An empty table makes any k out of range, so a caller should take the bound from
    // untra_result_validity_rows.
    if (k >= rows.size()) return UNTRA_INDEX_OUT_OF_RANGE;
    row->clusters = rows[k].clusters;
    row->objective = rows[k].objective;
    row->xie_beni = rows[k].xie_beni;
    row->silhouette = rows[k].silhouette;
    return UNTRA_OK;
}

untra_status untra_result_cpu_seconds(const untra_result* result, double* seconds) {
    if (untra_status s = readable(result)) return s;
    if (!seconds) return UNTRA_NULL_ARGUMENT;
    *seconds = result->result.cpu_seconds;
    return UNTRA_OK;
}

untra_status untra_result_centroid_slices(const untra_result* result, size_t cluster, size_t* slices) {
    if (untra_status s = readable(result)) return s;
    // A cluster index past the stored centroids shows up as UNTRA_INDEX_OUT_OF_RANGE, which is
    // also the answer when the result holds no centroids.
    return slice_count(centroid(result, cluster), slices);
}

untra_status untra_result_centroid_slice(const untra_result* result, size_t cluster, size_t slice, untra_slice* info) {
    if (untra_status s = readable(result)) return s;
    return slice_info(centroid(result, cluster), slice, info);
}

untra_status untra_result_centroid_cells(const untra_result* result, size_t cluster, size_t slice, int* cols, int* rows,
                                         size_t capacity, size_t* count) {
    if (untra_status s = readable(result)) return s;
    // An unknown cluster and an unknown slice give the same status, because slice_cells tests both
    // in one condition.
    return slice_cells(centroid(result, cluster), slice, cols, rows, capacity, count);
}

untra_status untra_result_centra_slices(const untra_result* result, size_t* slices) {
    if (untra_status s = readable(result)) return s;
    return slice_count(centra_of(result, false), slices);
}

untra_status untra_result_centra_slice(const untra_result* result, size_t slice, untra_slice* info) {
    if (untra_status s = readable(result)) return s;
    return slice_info(centra_of(result, false), slice, info);
}

untra_status untra_result_centra_cells(const untra_result* result, size_t slice, int* cols, int* rows, size_t capacity,
                                       size_t* count) {
    if (untra_status s = readable(result)) return s;
    return slice_cells(centra_of(result, false), slice, cols, rows, capacity, count);
}

untra_status untra_result_tx_centra_slices(const untra_result* result, size_t* slices) {
    if (untra_status s = readable(result)) return s;
    return slice_count(centra_of(result, true), slices);
}

untra_status untra_result_tx_centra_slice(const untra_result* result, size_t slice, untra_slice* info) {
    if (untra_status s = readable(result)) return s;
    return slice_info(centra_of(result, true), slice, info);
}

untra_status untra_result_tx_centra_cells(const untra_result* result, size_t slice, int* cols, int* rows,
                                          size_t capacity, size_t* count) {
    if (untra_status s = readable(result)) return s;
    return slice_cells(centra_of(result, true), slice, cols, rows, capacity, count);
}

untra_status untra_result_sampled(const untra_result* result, int* positions, size_t capacity, size_t* count) {
    if (untra_status s = readable(result)) return s;
    return copy_vector(positions, capacity, count, result->result.sampled);
}

untra_status untra_result_preparation(const untra_result* result, untra_preparation* preparation) {
    if (untra_status s = readable(result)) return s;
    if (!preparation) return UNTRA_NULL_ARGUMENT;
    // The fields are copied one by one into the C struct, so the caller's copy stays valid after
    // the result is destroyed.
    const untra::Preparation& p = result->result.preparation;
    untra_preparation& q = *preparation;
    q.trajectories = p.trajectories;
    q.min_x = p.min_x, q.min_y = p.min_y, q.min_t = p.min_t;
    q.max_x = p.max_x, q.max_y = p.max_y, q.max_t = p.max_t;
    q.side = p.side;
    q.first_col = p.first_col, q.first_row = p.first_row, q.last_col = p.last_col, q.last_row = p.last_row;
    q.num_x = p.num_x, q.num_y = p.num_y;
    q.density_threshold = p.density_threshold;
    q.max_cell_distance = p.max_cell_distance;
    return UNTRA_OK;
}

untra_status untra_result_cell_counts(const untra_result* result, int* counts, size_t capacity, size_t* count) {
    if (untra_status s = readable(result)) return s;
    const std::vector<int32_t>& c = result->result.cell_counts;
    // The counts are int32_t while the buffer is of int, which need not be the same type, so each
    // value is converted on its way out.
    return copy_out(counts, capacity, count, c.size(), [&](size_t k) { return c[k]; });
}

untra_status untra_result_cell_count(const untra_result* result, int col, int row, int* count) {
    if (untra_status s = readable(result)) return s;
    if (!count) return UNTRA_NULL_ARGUMENT;
    const untra::Result& r = result->result;
    const untra::Preparation& p = r.preparation;
    // Columns and rows are the grid's own indices, with both ends included, not offsets from 0:
    // with first_col 3 and last_col 7, columns 3 to 7 are accepted and 0 is refused. The test for
    // an empty table guards the lookup when no counts were stored.
    if (r.cell_counts.empty() || col < p.first_col || col > p.last_col || row < p.first_row || row > p.last_row)
        return UNTRA_INDEX_OUT_OF_RANGE;
    *count = r.cell_count(col, row);
    return UNTRA_OK;
}

}  // extern "C"
