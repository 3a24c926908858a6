// The program under mpirun: one run spread over the processes MPI started.
#ifndef UNTRA_TOOLS_UNTRA_MPI_H
#define UNTRA_TOOLS_UNTRA_MPI_H

#include "main.h"

// Whether MPI started this process (mpirun's environment is present).
bool started_by_mpi();

// Initialises MPI, runs the driver on the first process and serve() on the others, and finalises
// MPI. Returns the driver's outcome (as untra::main does); every process returns the first one's.
untra::DriveOutcome mpi_main(int argc, char** argv);

#endif
