// The worker threads of a run and its parallel loops. A loop's indices are spread over the
// threads of the calling thread's ThreadScope; each index writes only its own results, which the
// caller combines in order, so results never depend on the number of threads.
#ifndef UNTRA_UTILITIES_THREADS_H
#define UNTRA_UTILITIES_THREADS_H

#include <cstddef>
#include <functional>
#include <memory>

namespace untra {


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
