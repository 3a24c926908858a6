// Command-line program: untra input_file min_support tau [OPTIONS]
//
// Hands its arguments to the run driver unchanged. Result files land in the working directory under
// the stem given by -runID ("runID" by default). Started by mpirun (a build with MPI), the run is
// spread over the processes and the first one writes. SIGINT and SIGTERM stop the run cleanly
// (stop_signals.h).
#include "main.h"
#include "stop_signals.h"
#ifdef UNTRA_WITH_MPI
#include "untra_mpi.h"
#endif

namespace {

// The program's exit status: 0 after a completed run, the help or the version, 2 after the syntax
// text or the line saying the positionals come first, 1 when the run failed, 128 + the signal's
// number (130 for SIGINT, 143 for SIGTERM) when a signal stopped it.
int exit_status(untra::DriveOutcome outcome) {
    switch (outcome) {
        case untra::DriveOutcome::done:
        case untra::DriveOutcome::help:
        case untra::DriveOutcome::version: return 0;
        case untra::DriveOutcome::syntax: return 2;
        case untra::DriveOutcome::failed: return 1;
        case untra::DriveOutcome::interrupted: return interrupted_status();
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef UNTRA_WITH_MPI
    if (started_by_mpi()) return exit_status(mpi_main(argc, argv));
#endif
    install_stop_handlers();
    return exit_status(untra::main(argc, argv, &stop_request()));
}
