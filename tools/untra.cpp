// Command-line program: untra input_file min_support tau [OPTIONS]
//
// Hands its arguments to the run driver unchanged. Result files land in the working directory under
// the stem given by -runID ("runID" by default). Started by mpirun (a build with MPI), the run is
// spread over the processes and the first one writes.
#include "main.h"
#include "untra/options.hpp"
#ifdef UNTRA_WITH_MPI
#include "untra_mpi.h"
#endif

int main(int argc, char** argv) {
#ifdef UNTRA_WITH_MPI
    const int result = started_by_mpi() ? mpi_main(argc, argv) : untra::main(argc, argv);
#else
    const int result = untra::main(argc, argv);
#endif
    if (result == -1) {
        // 0 after the help or the version, 2 after the syntax text
        const untra::CommandLine::Action a = untra::parse_command_line(argc, argv).action;
        return a == untra::CommandLine::Action::Help || a == untra::CommandLine::Action::Version ? 0 : 2;
    }
    return result == 0 ? 0 : 1;
}
