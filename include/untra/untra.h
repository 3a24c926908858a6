/* untra: clustering of uncertain trajectories.
 *
 * The export of the library for host applications that work with files. A call is one complete run on the caller's
 * thread: it reads the trajectory file RunPath + file_name, clusters its trajectories with
 * RivOv-E-DED and writes the result files under the stem RunPath + result_stem. Calls may overlap
 * only with distinct inputs and stems; hosts that hold their trajectories in memory use the C API of
 * untra/untra_c.h instead, which is reentrant and writes nothing. */
#ifndef UNTRA_UNTRA_H
#define UNTRA_UNTRA_H

#if defined(_WIN32)
#if defined(UNTRA_BUILDING_LIBRARY)
#define UNTRA_API __declspec(dllexport)
#else
#define UNTRA_API __declspec(dllimport)
#endif
#define UNTRA_CALL __cdecl
#else
#define UNTRA_API __attribute__((visibility("default")))
#define UNTRA_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Clusters the trajectories of `file_name` (relative to the run directory, "./" on Linux).
 *   min_support  fraction of the trajectories that makes a cell dense
 *   tau          number of time slices of every uncertain trajectory
 *   diff         difference tolerance
 *   epsilon      bounding tolerance of the positions, in the data's units
 *   delta_sigma  spread tolerance of the centroid growth
 *   side         cell side in the data's units; -n lets the grid cut the longer extent n times
 *   cl           number of clusters
 * Numbers reach the run as text with three decimals ("%.3f"). Returns 1. */
UNTRA_API int UNTRA_CALL RivOv_E_DED(const char* file_name, const char* result_stem, double min_support, int tau,
                                     double diff, double epsilon, double delta_sigma, int side, int cl);

#ifdef __cplusplus
}
#endif

#endif
