// The run driver: the argument vector of the program and of the export read into Options, the data
// read, the run computed (run/) and its Result written (output/), in that order. A driver call is
// one run; it writes its files under the folder and stem of DriverIO and reports on its streams.
#ifndef UNTRA_MAIN_H
#define UNTRA_MAIN_H

#include <atomic>
#include <iostream>
#include <string>

namespace untra {

class Ranks;

// Run directory of the export, put in front of its input file name and its result stem.
extern const std::string RunPath;

// The export's argument vector: 20 separately allocated texts (see ReleaseInParamsStr).
char** CreateInParamsStr(const char* path, double min_support, int tau, double diff, double epsilon,
                         double delta_sigma, int side, int gfunc, int dfunc, int cl, int alg);
void ReleaseInParamsStr(char** vector);

// A request from outside a run that it stop: the program's handlers of SIGINT and SIGTERM set it.
// The run sees it at its next check (a stage, an iteration, a result file begun or written), stops,
// removes its temporaries and ends its manifest with the status "interrupted". Both fields are
// lock-free atomics, so that a signal handler may set them.
struct StopRequest {
    std::atomic<bool> requested{false};
    std::atomic<int> signal{0};  // the signal that asked for the stop (SIGINT, SIGTERM), 0 for none
};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler sets a StopRequest");

// Where a driver call writes: its two streams, the folder in front of the result stem (of a relative
// one: an absolute stem is taken as it is), and the stem itself when it is not the one of the
// argument vector's -runID.
struct DriverIO {
    std::ostream* out = &std::cout;
    std::ostream* err = &std::cerr;
    std::string folder;
    const std::string* stem = nullptr;
    // The processes of a run spread over several (the program under mpirun): this driver is the
    // first of them, and the others wait in serve(). Null for a run in one process.
    Ranks* ranks = nullptr;
    int threads = 0;  // the worker threads of a run whose options ask for the machine's (0)
    // Asks the run to stop; null when nothing outside the run may stop it (the export).
    StopRequest* stop = nullptr;
};

// How a driver call ended. The program turns it into its exit status; the export returns 1
// whatever it is. The first process of a spread run sends it to the others as its number.
enum class DriveOutcome : int {
    done = 0,     // the run completed and every result file was written
    failed = 1,   // the run was refused before it began (unreadable input, rejected options), stopped
                  // early, or ended without some of its result files
    help = 2,     // the help text was shown (-help, -h or --help alone)
    version = 3,  // the version line was shown (--version alone)
    syntax = 4,   // the command line lacks the input file, min_support or tau: the syntax text was shown; or
                  // an option stands among them: the line saying they come first was shown
    interrupted = 5,  // the run stopped on the StopRequest of DriverIO (a signal), after one line saying so
};

// The run driver. Reads entries 0 .. argc (the entry at argc counts as empty text when it is a null
// pointer).
DriveOutcome drive(int argc, char** argv, const DriverIO& io);

// The part of the other processes of a spread run (ranks 1 ...): each takes the same arguments,
// reads its block of the trajectories, prepares and clusters it with the others, and writes
// nothing. Returns the first process's outcome. A `stop` on any process stops all of them together
// at the run's next check; when the first process's outcome is `interrupted`, the signal that
// stopped the run is put in `stop` of a process that was not itself given one.
DriveOutcome serve(int argc, char** argv, Ranks& ranks, int threads, StopRequest* stop = nullptr);

// The program's driver call: result files under RunPath and the -runID stem, on the standard streams.
DriveOutcome main(int argc, char** argv, StopRequest* stop = nullptr);

// The name of a signal for the lines of a stopped run: "SIGINT", "SIGTERM", else "signal N".
std::string signal_name(int signal);

}  // namespace untra

#endif
