#ifndef UNTRA_UTILITIES_H
#define UNTRA_UTILITIES_H

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

namespace untra {

constexpr int MAX_INTEGER = 1073741824;

// Warping-path utilities of the ERP distance. The path runs from (i, j) back to (1, 1) and never
// enters row 0 or column 0. They are inline: the ERP distance traces one path per call.

// Rule 0 picks the cheapest of (i-1, j), (i-1, j-1), (i, j-1), ties going to the earlier one;
// rule 1 always (i, j-1), rule 2 always (i-1, j), any other rule (i-1, j-1). Returns the chosen
// cell's value.
inline double minimum_wpath(double** table, int i, int j, int* pi, int* pj, int rule) {
    int bi, bj;
    if (rule == 0) {
        bi = i - 1;
        bj = j;
        double best = table[i - 1][j];
        if (table[i - 1][j - 1] < best) {
            bj = j - 1;
            best = table[i - 1][j - 1];
        }
        if (table[i][j - 1] < best) {
            bi = i;
            bj = j - 1;
        }
    } else if (rule == 1) {
        bi = i;
        bj = j - 1;
    } else if (rule == 2) {
        bi = i - 1;
        bj = j;
    } else {
        bi = i - 1;
        bj = j - 1;
    }
    *pi = bi;
    *pj = bj;
    return table[bi][bj];
}

// Moves (i, j) one cell back along the path: left along row 1, up along column 1, elsewhere to the
// cell minimum_wpath chooses.
inline void find_prev(double** table, int* i, int* j, int rule) {
    if (*i == 1) {
        *j -= 1;
    } else if (*j == 1) {
        *i -= 1;
    } else {
        int pi, pj;
        minimum_wpath(table, *i, *j, &pi, &pj, rule);
        *i = pi;
        *j = pj;
    }
}

// The number of cells of the path from (i, j) to (1, 1), both included: the number of steps plus
// one, which is what a recursive trace with a shared counter yields.
inline int find_wpath(double** table, int i, int j, int rule) {
    int cells = 1;
    while (!(i == 1 && j == 1)) {
        find_prev(table, &i, &j, rule);
        ++cells;
    }
    return cells;
}

// Thrown to stop a run; `message` is its reason, one line as it is to be shown (with its end of
// line). The run entry turns it into an untra::Error.
struct RunAborted {
    std::string message;
};

// Exhausted memory in a distance computation: stops the run with `message` as its reason.
[[noreturn]] void fail_allocation(const char* message);

// ---- result files -------------------------------------------------------------------------

// The record of the result files one run could not write: each is reported on the run's error
// stream, once per name, and counted as a failure of the run.
class FileSink {
public:
    explicit FileSink(std::ostream& err) : err_(&err) {}
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void report_unwritable(const std::string& name);
    int failures() const;
    std::ostream& err() const { return *err_; }

private:
    std::ostream* err_;
    mutable std::mutex mutex_;
    std::set<std::string> reported_;
    int failures_ = 0;
};

// A result file written in one go. A file that cannot be opened or written is reported to `sink`.
class OutFile {
public:
    OutFile(const std::string& name, bool append, FileSink& sink);
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    bool ok() const { return f_ != nullptr; }
    void write(const std::string& text);
    void close();

private:
    std::FILE* f_ = nullptr;
    std::string name_;
    FileSink* sink_;
    bool failed_ = false;
};

// Writes `text` to the file `name` (afresh or appended); reports a failure as OutFile does.
void write_file(FileSink& sink, const std::string& name, const std::string& text, bool append);

// Fixed-point with six decimals, as "%.6f".
void append_fixed6(std::string& out, double v);
void append_int(std::string& out, long long v);

// ---- threads --------------------------------------------------------------------------------

class WorkerPool;

// The worker threads of one run, for the parallel loops that the run's own thread starts while the
// scope lives. Scopes nest; without one, loops run serially. Two runs on two threads have two
// scopes and share nothing.
class ThreadScope {
public:
    // 0 means the machine's hardware threads.
    explicit ThreadScope(int threads);
    ~ThreadScope();
    ThreadScope(const ThreadScope&) = delete;
    ThreadScope& operator=(const ThreadScope&) = delete;

    int threads() const { return threads_; }

private:
    friend void parallel_for(size_t n, const std::function<void(size_t)>& body);
    ThreadScope* previous_;
    int threads_;
    std::unique_ptr<WorkerPool> pool_;
};

// Threads of the innermost scope of the calling thread (1 without a scope, and inside a loop).
int thread_count();

// Runs body(k) for k = 0 .. n-1, spread over the threads of the calling thread's scope. Each k must
// write only its own results; the caller combines them in order afterwards. The first exception a
// body throws is rethrown once every index has stopped.
void parallel_for(size_t n, const std::function<void(size_t)>& body);

}  // namespace untra

#endif
