// untra._untra: the run of untra's C++ API for Python. Trajectories are held in a Tracks object made
// from numpy arrays or read from a file; run() computes on a worker thread of its own while the
// calling thread waits without the GIL, wakes every 50 ms to pass on the progress lines and to look
// for a signal, and on Ctrl-C asks the run to stop, waits for it and raises KeyboardInterrupt.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "untra/run.hpp"

namespace py = pybind11;

namespace {

// Strips line ends from the end only: "bad tau\r\n" becomes "bad tau", while a line break inside
// the message stays. An empty message comes back empty.
std::string one_line(const std::string& message) {
    std::string s = message;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// The Python exception of a failed run: ValueError for what the caller gave (options, trajectories,
// a side too small for the extent), FileNotFoundError, MemoryError, RuntimeError for the rest.
void raise_error(const untra::Error& e) {
    // RuntimeError stands unless a case below replaces it, so a status with no case of its own
    // still raises something.
    PyObject* type = PyExc_RuntimeError;
    switch (e.status()) {
        case untra::Status::InvalidArgument:
        case untra::Status::InvalidOption:
        case untra::Status::BadInput:
        case untra::Status::GridTooLarge: type = PyExc_ValueError; break;
        case untra::Status::FileNotFound: type = PyExc_FileNotFoundError; break;
        case untra::Status::OutOfMemory: type = PyExc_MemoryError; break;
        case untra::Status::Cancelled: type = PyExc_KeyboardInterrupt; break;
        default: break;
    }
    // Needs the GIL. Python makes its own string from the text, so the temporary may die at the
    // end of this statement.
    PyErr_SetString(type, one_line(e.what()).c_str());
}

// The objective of a clustering; None for the other algorithms.
py::object objective_of(const untra::Result& r) {
    // Both arms below are wrapped in py::object because float_ and none have no common type for
    // the conditional operator to pick.
    const bool clustering = r.algorithm == untra::Algorithm::TrFCM || r.algorithm == untra::Algorithm::RivOvEDED;
    return clustering ? py::object(py::float_(r.objective)) : py::object(py::none());
}

// Trajectories held for runs: immutable once made, so that runs on several threads may read them.
struct TrackSet {
    // The Python class offers no way to change this after it is filled, and the work's thread
    // reads it without the GIL and without a lock. A method that modified it would break that.
    untra::Tracks tracks;
};

// Writes a shape as Python does, for error messages: (4, 2) for two dimensions, (5,) with its
// comma for one, () for none.
std::string shape_text(const py::array& a) {
    std::string s = "(";
    for (py::ssize_t d = 0; d < a.ndim(); ++d) {
        if (d) s += ", ";
        s += std::to_string(a.shape(d));
    }
    if (a.ndim() == 1) s += ",";
    return s + ")";
}

// Only for values that have failed std::isfinite: a finite 0.5 passed here would come out as
// "inf".
std::string number_text(double v) {
    if (std::isnan(v)) return "nan";
    return v > 0 ? "inf" : "-inf";
}

// Tracks from a sequence of arrays of shape (n, 3) holding t, x, y, with their identifiers (None: the
// positions). A trajectory that is not such an array, or that holds a value that is not a finite
// number, is named by its position.
std::shared_ptr<TrackSet> tracks_from_arrays(const py::sequence& arrays, const py::object& ids) {
    // Filled locally and returned only when every trajectory has passed, so a throw on the way
    // frees it and Python never gets a partly filled set.
    auto set = std::make_shared<TrackSet>();
    const size_t n = arrays.size();
    std::vector<std::string> names;
    if (!ids.is_none()) {
        // The borrow neither checks nor converts the object; it is the size and item calls below
        // that need it to be a sequence.
        py::sequence seq = py::reinterpret_borrow<py::sequence>(ids);
        if (seq.size() != n)
            throw py::value_error("ids holds " + std::to_string(seq.size()) + " identifiers for " +
                                  std::to_string(n) + " trajectories");
        names.reserve(n);
        // Identifiers of any type are stored as their str(): the number 7 becomes "7".
        for (size_t i = 0; i < n; ++i) names.push_back(py::str(seq[i]));
    }
    set->tracks.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const std::string which = "trajectory " + std::to_string(i) + " (counted from 0)";
        // ensure() gives a null array, and no Python error, for what numpy cannot make an array of.
        py::array raw = py::array::ensure(arrays[i]);
        // These kinds must be refused before the conversion to double, because forcecast would let
        // numpy parse text such as "1.5" or drop the imaginary part of a complex number. The null
        // test comes first, since a null array has no dtype to ask for.
        if (!raw || raw.dtype().kind() == 'O' || raw.dtype().kind() == 'U' || raw.dtype().kind() == 'S' ||
            raw.dtype().kind() == 'c')
            throw py::value_error(which + " is not an array of numbers");
        // The number of dimensions is tested first, so shape(1) is asked only of an array that has
        // it. Shape (0, 3) passes and gives a track without samples.
        if (raw.ndim() != 2 || raw.shape(1) != 3)
            throw py::value_error(which + " must be an array of shape (n, 3) holding t, x, y; its shape is " +
                                  shape_text(raw));
        // Integers and narrower floats become doubles here, and a strided or transposed array
        // becomes a contiguous one.
        auto a = py::array_t<double, py::array::c_style | py::array::forcecast>::ensure(raw);
        if (!a) throw py::value_error(which + " is not an array of numbers");
        // This view checks no index, so the loops below rely on the shape test above.
        auto v = a.unchecked<2>();
        untra::Track& t = set->tracks[i];
        // The list of names is empty here only when ids was None, since a given list has n entries
        // and n is at least 1 inside the loop.
        t.id = names.empty() ? std::to_string(i) : names[i];
        t.samples.resize(static_cast<size_t>(v.shape(0)));
        static const char* const roles[] = {"t", "x", "y"};
        for (py::ssize_t k = 0; k < v.shape(0); ++k) {
            for (py::ssize_t c = 0; c < 3; ++c)
                if (!std::isfinite(v(k, c)))
                    throw py::value_error(which + " holds a value that is not a finite number: " +
                                          number_text(v(k, c)) + " (sample " + std::to_string(k) + ", " +
                                          roles[c] + ")");
            // Columns 0, 1 and 2 go to the sample's members in order, as t, x and y; samples_array
            // writes them back in the same order.
            t.samples[static_cast<size_t>(k)] = {v(k, 0), v(k, 1), v(k, 2)};
        }
    }
    return set;
}

// Runs `work` on a thread of its own while the calling thread, without the GIL, waits for it in
// steps of 50 ms. Between steps it passes the progress lines gathered so far to `emit` and looks for a
// signal; a signal (or a failing `emit`) sets `cancel`, waits for the work to end and raises the
// signal's exception (KeyboardInterrupt for Ctrl-C).
bool was_cancelled(const std::exception_ptr& failure) {
    // A null pointer means the work ended normally. It must be caught here, as rethrowing a null
    // exception_ptr is undefined.
    if (!failure) return false;
    try {
        // An exception_ptr cannot be inspected directly, so the exception is thrown again just to
        // see its type and status. Nothing escapes from this function.
        std::rethrow_exception(failure);
    } catch (const untra::Error& e) {
        return e.status() == untra::Status::Cancelled;
    } catch (...) {
    }
    return false;
}

// Serves one run: the work's thread adds lines and sets the end flag, the calling thread collects
// both under the same mutex. The flag is never cleared, so a second run on the same object would
// stop waiting at once; make a new Worker for each run.
class Worker {
public:
    using Emit = std::function<void(const std::string&)>;

    // Called on the work's thread.
    void add_line(std::string line) {
        // Takes only the mutex and touches no Python object, so the work can report progress
        // without holding the GIL.
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(std::move(line));
        wake_.notify_all();
    }

    // The thread is joined on every way out, so `work` may capture the caller's locals by
    // reference. An exception of the work is thrown again on the calling thread. Call it with the
    // GIL held, since it releases and retakes it.
    template <class Work>
    void run(Work&& work, std::atomic<bool>& cancel, const Emit& emit) {
        // Written by the work's thread and read only after the join, which orders the two accesses
        // without a lock.
        std::exception_ptr failure;
        std::thread thread([&] {
            try {
                work();
            } catch (...) {
                // An exception leaving the function of a std::thread ends the process, so it is
                // stored and carried over to the calling thread.
                failure = std::current_exception();
            }
            // The flag changes under the mutex so that the waiting thread cannot miss the wake-up
            // between testing its condition and going to sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
            wake_.notify_all();
        });
        // Whatever leaves this function, the work is asked to stop and waited for first.
        struct Join {
            // Covers the exits the catch below does not, such as a C++ exception that is not a
            // Python error. Destroying a std::thread that is still joinable would end the process.
            std::thread& thread;
            std::atomic<bool>& cancel;
            ~Join() {
                // After an ordinary end or a Python error the thread has already been joined, so
                // nothing is done and `cancel` is left as it is.
                if (!thread.joinable()) return;
                cancel.store(true);
                // The wait may be long, so other Python threads are allowed to run during it.
                py::gil_scoped_release nogil;
                thread.join();
            }
        } join{thread, cancel};

        try {
            for (;;) {
                std::vector<std::string> lines;
                bool done = false;
                {
                    py::gil_scoped_release nogil;
                    // Declared after the GIL release, so it is destroyed first: the mutex is free
                    // before the GIL is asked for again. In the other order the work could be held
                    // up in add_line while this thread waits for the GIL.
                    std::unique_lock<std::mutex> lock(mutex_);
                    // Returns early when there are lines or the work has ended; the condition also
                    // absorbs spurious wake-ups. A run that is silent for one second still gets
                    // about 20 looks for a signal.
                    wake_.wait_for(lock, std::chrono::milliseconds(50), [&] { return done_ || !lines_.empty(); });
                    // Takes all waiting lines at once and leaves an empty list behind, so `emit`
                    // can run Python code below without the mutex.
                    lines.swap(lines_);
                    // Read under the same lock as the swap: if the work has ended, its last lines
                    // are already in `lines` and are passed on before the loop stops.
                    done = done_;
                }
                for (const std::string& line : lines) emit(line);
                if (done) break;
                // Runs the pending Python signal handlers, which needs the GIL and happens only on
                // Python's main thread; elsewhere it returns 0. A nonzero result means a handler
                // raised, and error_already_set takes over that exception.
                if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            }
        } catch (py::error_already_set& e) {
            // Reached both for a signal and for an exception raised by the progress callable. The
            // flag must be set before the join, or the wait would last for the whole of the
            // remaining work.
            cancel.store(true);
            {
                py::gil_scoped_release nogil;
                thread.join();
            }
            // Tell whether the run itself was stopped (it may have ended just before).
            if (was_cancelled(failure) && py::hasattr(e.value(), "add_note"))
                e.value().attr("add_note")("untra: the run was stopped at its next stage or iteration");
            // The signal's or callable's exception wins: a failure or a finished result of the
            // work is dropped.
            throw;
        }
        {
            // The end flag has been seen, so the thread has only to leave its function and this
            // wait is short.
            py::gil_scoped_release nogil;
            thread.join();
        }
        // Thrown with the GIL held, so the module's translator can turn an untra::Error into its
        // Python exception.
        if (failure) std::rethrow_exception(failure);
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> lines_;
    bool done_ = false;
};

// Called on the work's thread, so it builds plain text and no Python object. Iteration 3 with
// change 0.5 after 1.25 s gives "iteration 3: change 0.5, 1.250 s". Text beyond 159 characters is
// cut by snprintf.
std::string progress_line(const untra::Progress& p) {
    char buf[160];
    if (p.kind == untra::Progress::Kind::Stage)
        std::snprintf(buf, sizeof buf, "stage %s: %.3f s\n", p.stage.c_str(), p.elapsed);
    else
        std::snprintf(buf, sizeof buf, "iteration %d: change %g, %.3f s\n", p.iteration, p.change, p.elapsed);
    return buf;
}

// The returned function holds its own reference to the callable, so it must be copied, called and
// destroyed with the GIL held. An exception in the callable arrives in Worker::run as
// error_already_set and stops the work.
Worker::Emit emitter(const py::object& progress) {
    if (progress.is_none()) return [](const std::string&) {};
    return [progress](const std::string& line) { progress(line); };
}

// Reads the number as a long long first, so that one too large for T is refused instead of
// wrapped: for uint32_t, -1 and 4294967296 both raise ValueError, while 4294967295 passes. `name`
// is used only in the message.
template <class T>
T int_in_range(const py::handle& v, const char* name) {
    const long long x = v.cast<long long>();
    if (x < static_cast<long long>(std::numeric_limits<T>::min()) ||
        x > static_cast<long long>(std::numeric_limits<T>::max()))
        throw py::value_error(std::string(name) + " is out of range: " + std::to_string(x));
    return static_cast<T>(x);
}

// Options from the keyword names of untra::Options (algorithm, distance and region_distance as their
// numbers, init as "even" or "spread"); absent keys keep their defaults, None leaves an optional unset.
untra::Options options_from(const py::dict& d) {
    untra::Options o;
    for (auto item : d) {
        // The keys are those of the options, but the range messages use the estimators' names: a
        // bad "distance" is reported as gfunc and a bad "threads" as n_jobs.
        const std::string key = py::str(item.first);
        const py::handle v = item.second;
        // The range test covers only the width of an int, so 9 passes here; run() refuses
        // algorithms outside 1 to 5.
        if (key == "algorithm") o.algorithm = static_cast<untra::Algorithm>(int_in_range<int>(v, "algorithm"));
        else if (key == "min_support") o.min_support = v.cast<double>();
        else if (key == "tau") o.tau = int_in_range<int>(v, "tau");
        else if (key == "clusters") o.clusters = int_in_range<int>(v, "n_clusters");
        else if (key == "epsilon") o.epsilon = v.cast<double>();
        else if (key == "diff") o.diff = v.cast<double>();
        else if (key == "delta_sigma") o.delta_sigma = v.cast<double>();
        else if (key == "epsilon_own") o.epsilon_own = v.cast<double>();
        else if (key == "growth_scatter") o.growth_scatter = v.cast<double>();
        else if (key == "side") { if (!v.is_none()) o.side = v.cast<double>(); }
        else if (key == "distance")
            o.distance = static_cast<untra::TrajectoryDistance>(int_in_range<int>(v, "gfunc"));
        else if (key == "region_distance")
            o.region_distance = static_cast<untra::RegionDistance>(int_in_range<int>(v, "dfunc"));
        else if (key == "density") { if (!v.is_none()) o.density = int_in_range<int>(v, "density"); }
        else if (key == "interpolate") o.interpolate = v.cast<bool>();
        else if (key == "seed") { if (!v.is_none()) o.seed = int_in_range<uint32_t>(v, "random_state"); }
        else if (key == "threads") o.threads = int_in_range<int>(v, "n_jobs");
        else if (key == "init") {
            // The words are compared exactly, so "Even" is refused with the message below.
            const std::string s = v.cast<std::string>();
            if (s == "even") o.init = untra::Init::Even;
            else if (s == "spread") o.init = untra::Init::Spread;
            else throw py::value_error("init must be \"even\" or \"spread\"; it is \"" + s + "\"");
        }
        else if (key == "restarts") o.restarts = int_in_range<int>(v, "restarts");
        else if (key == "clusters_to") o.clusters_to = int_in_range<int>(v, "n_clusters");
        else if (key == "max_iter") o.max_iter = int_in_range<int>(v, "max_iter");
        else if (key == "keep_best") o.keep_best = v.cast<bool>();
        else if (key == "medoids") o.medoids = v.cast<bool>();
        else if (key == "squares") o.squares = v.cast<bool>();
        else if (key == "cluster_index") {
            const std::string s = v.cast<std::string>();
            if (s == "xb") o.cluster_index = untra::ClusterIndex::XieBeni;
            else if (s == "fs") o.cluster_index = untra::ClusterIndex::Silhouette;
            else throw py::value_error("cluster_index must be \"xb\" or \"fs\"; it is \"" + s + "\"");
        }
        else if (key == "time") {
            const std::string s = v.cast<std::string>();
            if (s == "common") o.time = untra::TimeFrame::Common;
            else if (s == "own") o.time = untra::TimeFrame::Own;
            else throw py::value_error("time must be \"common\" or \"own\"; it is \"" + s + "\"");
        }
        else if (key == "extent") {
            const std::string s = v.cast<std::string>();
            if (s == "full") o.extent = untra::ExtentRule::Full;
            else if (s == "robust") o.extent = untra::ExtentRule::Robust;
            else throw py::value_error("extent must be \"full\" or \"robust\"; it is \"" + s + "\"");
        }
        else throw py::value_error("unknown option " + key);
    }
    return o;
}

// The settings the preset `name` gives (apply_preset), under the keyword names of the estimators:
// algorithm, gfunc, dfunc, time, delta_sigma, diff, init and restarts.
py::dict preset_options(const std::string& name) {
    // Starts from the defaults, so a setting the preset leaves alone is returned with its default
    // value.
    untra::Options o;
    if (!untra::apply_preset(o, name)) throw py::value_error("preset must be \"robust\" or None; it is \"" + name + "\"");
    py::dict d;
    d["algorithm"] = static_cast<int>(o.algorithm);
    // These two keys are the estimators' names; options_from takes the same numbers under
    // "distance" and "region_distance".
    d["gfunc"] = static_cast<int>(o.distance);
    d["dfunc"] = static_cast<int>(o.region_distance);
    d["time"] = o.time == untra::TimeFrame::Own ? "own" : "common";
    d["delta_sigma"] = o.delta_sigma;
    d["diff"] = o.diff;
    d["init"] = o.init == untra::Init::Spread ? "spread" : "even";
    d["restarts"] = o.restarts;
    return d;
}

// Cell k of the slice is (cols[k], rows[k]). The position in the tuple is the only label its six
// values have, so code that unpacks it depends on this order. A slice without cells gives two
// empty arrays.
py::tuple slice_tuple(const untra::SliceRegion& s) {
    py::array_t<int32_t> cols(static_cast<py::ssize_t>(s.cells.size()));
    py::array_t<int32_t> rows(static_cast<py::ssize_t>(s.cells.size()));
    auto c = cols.mutable_unchecked<1>();
    auto r = rows.mutable_unchecked<1>();
    for (size_t k = 0; k < s.cells.size(); ++k) {
        c(static_cast<py::ssize_t>(k)) = s.cells[k].col;
        r(static_cast<py::ssize_t>(k)) = s.cells[k].row;
    }
    return py::make_tuple(cols, rows, s.time, s.mem, s.non_mem, s.hes);
}

py::list slices_list(const untra::UncertainTrajectory& u) {
    py::list out;
    for (const untra::SliceRegion& s : u.slices) out.append(slice_tuple(s));
    return out;
}

// Copies the values into memory owned by numpy, so the array stays valid after the Result is gone.
template <class T>
py::array_t<T> array_of(const std::vector<T>& v) {
    py::array_t<T> a(static_cast<py::ssize_t>(v.size()));
    std::copy(v.begin(), v.end(), a.mutable_data());
    return a;
}

// Builds Python objects throughout, so it runs on the calling thread with the GIL, after the work
// has been joined.
py::dict result_dict(const untra::Result& r) {
    const untra::Preparation& p = r.preparation;
    py::dict prep;
    prep["trajectories"] = p.trajectories;
    prep["min_x"] = p.min_x, prep["min_y"] = p.min_y, prep["min_t"] = p.min_t;
    prep["max_x"] = p.max_x, prep["max_y"] = p.max_y, prep["max_t"] = p.max_t;
    prep["side"] = p.side;
    prep["first_col"] = p.first_col, prep["first_row"] = p.first_row;
    prep["last_col"] = p.last_col, prep["last_row"] = p.last_row;
    prep["density_threshold"] = p.density_threshold;
    prep["max_cell_distance"] = p.max_cell_distance;

    py::dict d;
    d["algorithm"] = static_cast<int>(r.algorithm);
    d["preparation"] = prep;
    // First and last are both inside the range, hence the 1: columns 3 to 7 are 5 columns.
    const py::ssize_t cols = p.last_col - p.first_col + 1, rows = p.last_row - p.first_row + 1;
    py::array counts = array_of(r.cell_counts);
    // Shaped only when the counts fill the grid exactly, otherwise they stay flat. The array is
    // indexed [column, row], both from the first: with 5 columns of 4 rows, element 2 * 4 + 3 = 11
    // is at [2, 3].
    if (cols > 0 && rows > 0 && static_cast<size_t>(cols * rows) == r.cell_counts.size())
        counts = counts.reshape({cols, rows});
    d["cell_counts"] = counts;
    d["clusters"] = r.clusters;
    d["init"] = r.init;
    // array_of keeps the element type of its vector, so the labels are copied here on their own to
    // widen them to 64 bits.
    py::array_t<int64_t> labels(static_cast<py::ssize_t>(r.assignment.size()));
    std::copy(r.assignment.begin(), r.assignment.end(), labels.mutable_data());
    d["assignment"] = labels;
    py::array u = array_of(r.memberships);
    // One row per trajectory and one column per cluster, as take_clustering stores them: with 3
    // clusters, trajectory 2 and cluster 1 are at 2 * 3 + 1 = 7. Without clusters the array stays
    // one-dimensional.
    if (r.clusters > 0) u = u.reshape({static_cast<py::ssize_t>(r.assignment.size()), static_cast<py::ssize_t>(r.clusters)});
    d["memberships"] = u;
    py::list centroids;
    for (const untra::UncertainTrajectory& c : r.centroids) centroids.append(slices_list(c));
    d["centroids"] = centroids;
    d["iterations"] = r.iterations;
    d["changes"] = array_of(r.changes);
    d["cpu_seconds"] = r.cpu_seconds;
    d["objective"] = objective_of(r);
    d["start_agreement"] = r.start_agreement;
    py::list validity;
    for (const untra::ValidityRow& v : r.validity) {
        py::dict row;
        row["n_clusters"] = v.clusters;
        row["objective"] = v.objective;
        row["xie_beni"] = v.xie_beni;
        row["silhouette"] = v.silhouette;
        validity.append(row);
    }
    d["validity"] = validity;
    d["centra"] = slices_list(r.centra);
    d["tx_centra"] = slices_list(r.tx_centra);
    d["tx_delta_sigma"] = r.tx_delta_sigma;
    py::array_t<int64_t> sampled(static_cast<py::ssize_t>(r.sampled.size()));
    std::copy(r.sampled.begin(), r.sampled.end(), sampled.mutable_data());
    d["sampled"] = sampled;
    return d;
}

// The options are read and checked before the thread starts, so a bad one raises ValueError
// without any work done.
py::dict run(const std::shared_ptr<TrackSet>& set, const py::dict& options, const py::object& progress) {
    untra::Options o = options_from(options);
    const std::vector<untra::Problem> problems = untra::validate(o);
    // Only the first problem is reported, even when validate finds several.
    if (!problems.empty()) throw py::value_error(one_line(problems.front().message));
    const int alg = static_cast<int>(o.algorithm);
    if (alg < 1 || alg > 5) throw py::value_error("algorithm must be from 1 to 5; it is " + std::to_string(alg));

    Worker worker;
    // The options point at this local flag and the callback below refers to `worker`; both stay
    // valid because Worker::run joins the thread before it returns or throws.
    std::atomic<bool> cancel{false};
    o.cancel = &cancel;
    // Runs on the work's thread and only queues text; the Python callable itself is called by
    // Worker::run on the calling thread.
    if (!progress.is_none()) o.progress = [&worker](const untra::Progress& p) { worker.add_line(progress_line(p)); };
    // Filled by the work's thread and read here only after the join.
    untra::Result result;
    worker.run([&] { result = untra::run(set->tracks, o); }, cancel, emitter(progress));
    return result_dict(result);
}

// The reader is not given the `cancel` flag, so on Ctrl-C KeyboardInterrupt is raised once the
// reading has ended.
std::shared_ptr<TrackSet> read_file(const std::string& path) {
    auto set = std::make_shared<TrackSet>();
    Worker worker;
    std::atomic<bool> cancel{false};
    worker.run([&] { set->tracks = untra::read_tracks(path); }, cancel, Worker::Emit([](const std::string&) {}));
    return set;
}

// Each call makes a new array, so writing to it from Python leaves the held trajectory unchanged.
py::array_t<double> samples_array(const untra::Track& t) {
    py::array_t<double> a({static_cast<py::ssize_t>(t.samples.size()), static_cast<py::ssize_t>(3)});
    auto v = a.mutable_unchecked<2>();
    for (size_t k = 0; k < t.samples.size(); ++k) {
        const py::ssize_t i = static_cast<py::ssize_t>(k);
        v(i, 0) = t.samples[k].t;
        v(i, 1) = t.samples[k].x;
        v(i, 2) = t.samples[k].y;
    }
    return a;
}

}  // namespace

PYBIND11_MODULE(_untra, m) {
    m.doc() = "untra's C++ run: trajectories, the run on a worker thread, its result as plain values.";

    // An exception of another type leaves this function again, and pybind11 hands it to its next
    // translator. Returning normally tells pybind11 that the Python error has been set.
    py::register_exception_translator([](std::exception_ptr p) {
        try {
            if (p) std::rethrow_exception(p);
        } catch (const untra::Error& e) {
            raise_error(e);
        }
    });

    // The holder must be a shared_ptr, because run() takes one and the two factories return one.
    // No constructor is bound, so from Python a Tracks object comes only from from_arrays or read.
    py::class_<TrackSet, std::shared_ptr<TrackSet>>(m, "Tracks", R"(Trajectories held for runs (immutable); untra.as_tracks makes them.

Example::

    >>> t = untra.Tracks.from_arrays([np.zeros((2, 3)), np.ones((1, 3))], ids=["a", "b"])
    >>> len(t), t.ids, t.array(0).shape
    (2, ['a', 'b'], (2, 3))
)")
        .def_static("from_arrays", &tracks_from_arrays, py::arg("arrays"), py::arg("ids") = py::none(),
                    "Tracks from a sequence of (n, 3) arrays of t, x, y and their identifiers.")
        .def_static("read", &read_file, py::arg("path"),
                    "Tracks read from a file in the input format (the program's loader).")
        .def("__len__", [](const TrackSet& s) { return s.tracks.size(); })
        .def_property_readonly("ids",
                               [](const TrackSet& s) {
                                   py::list out;
                                   for (const untra::Track& t : s.tracks) out.append(py::str(t.id));
                                   return out;
                               })
        .def(
            "array", [](const TrackSet& s, size_t i) {
                // The index is unsigned, so a negative one fails in the argument conversion and
                // does not count from the end.
                if (i >= s.tracks.size()) throw py::index_error("trajectory " + std::to_string(i) + " out of range");
                return samples_array(s.tracks[i]);
            },
            py::arg("i"), "The samples of trajectory i as an (n, 3) array of t, x, y.")
        .def("arrays", [](const TrackSet& s) {
            py::list out;
            for (const untra::Track& t : s.tracks) out.append(samples_array(t));
            return out;
        });

    // Bound without a GIL release of its own: reading the options and building the result need the
    // GIL, and Worker::run gives it up only while it waits.
    m.def("run", &run, py::arg("tracks"), py::arg("options"), py::arg("progress") = py::none(),
          "Runs the algorithm of the options on the tracks; progress(line) receives the progress lines.");
    m.def("preset_options", &preset_options, py::arg("name"),
          "The settings of a preset under the estimators' keyword names (algorithm, gfunc, dfunc, time, "
          "delta_sigma, diff, init, restarts).");
    m.def("version", [] { return std::string(untra::version()); });
}
