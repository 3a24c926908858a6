#include "utilities.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "untra/run.hpp"

namespace untra {

void fail_allocation(const char* message) { throw Error(Status::OutOfMemory, message); }

// ---- number texts of the result files ----------------------------------------------------

// "%.6f" without the C library's format parsing. When the shortest decimal form that reads back as
// v has at most six decimals and |v| < 2^32 (so that half a unit in the last place is below
// 0.5e-6), v lies strictly within 0.5e-6 of that form, which is then also v rounded to six
// decimals: it only needs its zeros. Every other value takes the exact fixed-point conversion.
void append_fixed6(std::string& out, double v) {
    // The longest "%.6f" of a double has 309 digits before the point.
    char buf[400];
    if (std::fabs(v) < 4294967296.0) {
        auto res = std::to_chars(buf, buf + 64, v, std::chars_format::fixed);
        if (res.ec == std::errc()) {
            const char* dot = static_cast<const char*>(std::memchr(buf, '.', static_cast<size_t>(res.ptr - buf)));
            const size_t decimals = dot ? static_cast<size_t>(res.ptr - dot - 1) : 0;
            if (decimals <= 6) {
                out.append(buf, static_cast<size_t>(res.ptr - buf));
                if (!dot) out += '.';
                out.append(6 - decimals, '0');
                return;
            }
        }
    }
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    if (res.ec == std::errc()) {
        out.append(buf, static_cast<size_t>(res.ptr - buf));
        return;
    }
    int n = std::snprintf(buf, sizeof buf, "%.6f", v);
    out.append(buf, static_cast<size_t>(n));
}

void append_int(std::string& out, long long v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, static_cast<size_t>(res.ptr - buf));
}

// ---- threads --------------------------------------------------------------------------------

namespace {

// Per-thread markers: the innermost scope of this thread, and whether it is working on a loop.
thread_local ThreadScope* t_scope = nullptr;
thread_local bool t_in_loop = false;

}  // namespace

// A fixed set of workers that take indices of the current loop from a shared counter. The caller
// works on the loop too and returns when every index is done.
class WorkerPool {
public:
    void run(size_t n, const std::function<void(size_t)>& body, int threads) {
        std::unique_lock<std::mutex> run_lock(run_mutex_);
        ensure_workers(threads - 1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            body_ = &body;
            n_ = n;
            next_.store(0);
            active_ = std::min<int>(threads - 1, static_cast<int>(workers_.size()));
            pending_ = active_;
            ++generation_;
        }
        cv_.notify_all();
        work();
        std::unique_lock<std::mutex> lock(mutex_);
        done_cv_.wait(lock, [this] { return pending_ == 0; });
        body_ = nullptr;
        lock.unlock();
        std::exception_ptr error;
        {
            std::lock_guard<std::mutex> elock(error_mutex_);
            std::swap(error, error_);
        }
        if (error) std::rethrow_exception(error);
    }

    ~WorkerPool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
            ++generation_;
        }
        cv_.notify_all();
        for (auto& t : workers_) t.join();
    }

private:
    void ensure_workers(int wanted) {
        while (static_cast<int>(workers_.size()) < wanted) {
            int index = static_cast<int>(workers_.size());
            workers_.emplace_back([this, index] { loop(index); });
        }
    }

    void work() {
        const std::function<void(size_t)>& body = *body_;
        t_in_loop = true;
        for (;;) {
            size_t k = next_.fetch_add(1);
            if (k >= n_) break;
            try {
                body(k);
            } catch (...) {
                std::lock_guard<std::mutex> lock(error_mutex_);
                if (!error_) error_ = std::current_exception();
                next_.store(n_);
            }
        }
        t_in_loop = false;
    }

    void loop(int index) {
        unsigned long long seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                cv_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
                if (index >= active_) continue;
            }
            work();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (--pending_ == 0) done_cv_.notify_one();
            }
        }
    }

    std::mutex run_mutex_;
    std::mutex error_mutex_;
    std::exception_ptr error_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::condition_variable done_cv_;
    std::vector<std::thread> workers_;
    const std::function<void(size_t)>* body_ = nullptr;
    size_t n_ = 0;
    std::atomic<size_t> next_{0};
    int active_ = 0;
    int pending_ = 0;
    unsigned long long generation_ = 0;
    bool stop_ = false;
};

ThreadScope::ThreadScope(int threads) : previous_(t_scope), threads_(threads) {
    if (threads_ <= 0) {
        unsigned hw = std::thread::hardware_concurrency();
        threads_ = hw == 0 ? 1 : static_cast<int>(hw);
    }
    t_scope = this;
}

ThreadScope::~ThreadScope() { t_scope = previous_; }

int thread_count() { return t_scope && !t_in_loop ? t_scope->threads() : 1; }

void parallel_for(size_t n, const std::function<void(size_t)>& body) {
    int threads = thread_count();
    if (threads <= 1 || n < 2) {
        for (size_t k = 0; k < n; ++k) body(k);
        return;
    }
    if (static_cast<size_t>(threads) > n) threads = static_cast<int>(n);
    if (!t_scope->pool_) t_scope->pool_ = std::make_unique<WorkerPool>();
    t_scope->pool_->run(n, body, threads);
}

}  // namespace untra
