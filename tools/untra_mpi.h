// The program under mpirun: one run spread over the processes MPI started.
#ifndef UNTRA_TOOLS_UNTRA_MPI_H
#define UNTRA_TOOLS_UNTRA_MPI_H

// Whether MPI started this process (mpirun's environment is present).
bool started_by_mpi();

// Initialises MPI, runs the driver on the first process and serve() on the others, and finalises
// MPI. Returns the driver's status (as untra::main does).
int mpi_main(int argc, char** argv);

#endif
