#include "stop_signals.h"

#include <signal.h>

#include <atomic>

namespace {

untra::StopRequest g_stop;
std::atomic<bool> g_received{false};  // a signal came to this process (the request may come from another)

// Async-signal-safe: lock-free atomics, sigaction and raise only.
extern "C" void on_stop_signal(int signal) {
    if (g_received.exchange(true)) {
        // The second signal: the default action, now.
        struct sigaction dfl = {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(signal, &dfl, nullptr);
        raise(signal);
        return;
    }
    // The reason first: whoever sees the request finds its reason.
    int none = 0;
    g_stop.signal.compare_exchange_strong(none, signal);
    g_stop.requested.store(true);
}

}  // namespace

untra::StopRequest& stop_request() { return g_stop; }

void install_stop_handlers() {
    for (int signal : {SIGINT, SIGTERM}) {
        struct sigaction old = {};
        if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        struct sigaction sa = {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        // Interrupted reads and writes of the standard streams go on as before.
        sa.sa_flags = SA_RESTART;
        sigaction(signal, &sa, nullptr);
    }
}

int interrupted_status() {
    const int signal = g_stop.signal.load();
    return 128 + (signal ? signal : SIGTERM);
}
