// Command-line program: untra input_file min_support tau [OPTIONS]
//
// Hands its arguments to the run driver unchanged. Result files land in the working directory under
// the stem given by -runID ("runID" by default). Started by mpirun (a build with MPI), the run is
// spread over the processes and the first one writes.
#include "main.h"
#ifdef UNTRA_WITH_MPI
#include "untra_mpi.h"
#endif

namespace {

// The program's exit status: 0 after a completed run, the help or the version, 2 after the syntax
// text or the line saying the positionals come first, 1 when the run failed.
int exit_status(untra::DriveOutcome outcome) {
    switch (outcome) {
        case untra::DriveOutcome::done:
        case untra::DriveOutcome::help:
        case untra::DriveOutcome::version: return 0;
        case untra::DriveOutcome::syntax: return 2;
        case untra::DriveOutcome::failed: return 1;
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef UNTRA_WITH_MPI
    return exit_status(started_by_mpi() ? mpi_main(argc, argv) : untra::main(argc, argv));
#else
    return exit_status(untra::main(argc, argv));
#endif
}
