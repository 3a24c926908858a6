/* untra_c.h: the C API of untra, for host applications and language bindings.
 *
 * A run on trajectories held in memory, with its results read back from memory: nothing is read
 * from or written to the working directory, and nothing is printed. Three kinds of opaque handles,
 * each made by a create call (or by untra_run) and released by its destroy call:
 *   untra_tracks   a set of trajectories, added from arrays or read from a trajectory file;
 *   untra_options  the options of a run (the program's defaults, changed by one setter per option);
 *   untra_result   what one run computed.
 *
 *   untra_tracks* tracks = NULL;
 *   untra_options* options = NULL;
 *   untra_result* result = NULL;
 *   double t[] = {0, 60, 120}, x[] = {0, 500, 1000}, y[] = {0, 20, 10};
 *   untra_tracks_create(&tracks);
 *   untra_tracks_add(tracks, "boat-7", t, x, y, 3);
 *   ... more trajectories, or untra_tracks_read(tracks, "storms.txt") ...
 *   untra_options_create(&options);
 *   untra_options_set_algorithm(options, UNTRA_RIVOV_E_DED);
 *   untra_options_set_tau(options, 20);
 *   untra_options_set_clusters(options, 4);
 *   if (untra_run(tracks, options, &result) == UNTRA_OK) {
 *       size_t n = 0;
 *       untra_result_assignment(result, NULL, 0, &n);        (asks for the length)
 *       ... allocate n ints, then untra_result_assignment(result, buffer, n, &n) ...
 *   } else {
 *       fprintf(stderr, "%s\n", untra_result_error(result));
 *   }
 *   untra_result_destroy(result);
 *   untra_options_destroy(options);
 *   untra_tracks_destroy(tracks);
 *
 * Conventions:
 * - Every call that can fail returns an untra_status (UNTRA_OK is 0) and gives its results through
 *   out-parameters; untra_status_text describes each status. On failure the out-parameters and the
 *   handle are left as they were, except where a call says otherwise.
 * - No call throws, aborts or exits. A failed call on a tracks or options handle leaves a one-line
 *   message in that handle (untra_tracks_error, untra_options_error); a failed run leaves it in its
 *   result (untra_result_error). Readers of a result change nothing and only return a status.
 * - Arrays are copied into the caller's buffers: a reader of an array takes the buffer, its capacity
 *   (in elements) and a count, which it always sets to the array's length. With a NULL buffer and a
 *   capacity of 0 it only sets the count; with a capacity below the length it writes nothing and
 *   returns UNTRA_INVALID_ARGUMENT.
 * - Indices (trajectories, clusters, time slices) count from 0. The slice k of a centroid is the
 *   one the program writes to the files "..._Tau_<k + 1>.wkt".
 * - Reentrant: the library keeps no global state. Runs may go on at once on any threads; one tracks
 *   and one options handle may serve several runs at once, as long as no call changes them
 *   meanwhile. A handle that a call changes is used by one thread at a time.
 *
 * The export RivOv_E_DED of untra.h is the other entry point of the library: a run from a file in
 * the working directory to result files there. */
#ifndef UNTRA_UNTRA_C_H
#define UNTRA_UNTRA_C_H

#include <stddef.h>

#if defined(_WIN32)
#if defined(UNTRA_BUILDING_LIBRARY)
#define UNTRA_C_API __declspec(dllexport)
#else
#define UNTRA_C_API __declspec(dllimport)
#endif
#else
#define UNTRA_C_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- statuses ---------------------------------------------------------------------------------- */

/* Codes 0 to 9 are those of untra::Status in the C++ API, with the same numbers. */
typedef enum untra_status {
    UNTRA_OK = 0,
    UNTRA_INVALID_ARGUMENT = 1,   /* a buffer too small, a result of a failed run */
    UNTRA_INVALID_OPTION = 2,     /* an option value, or a combination of options, that a run rejects */
    UNTRA_BAD_INPUT = 3,          /* trajectories a run cannot use: non-finite values, no samples */
    UNTRA_FILE_NOT_FOUND = 4,     /* a trajectory file that cannot be opened */
    UNTRA_GRID_TOO_LARGE = 5,     /* the grid cannot be laid over the extent with the side asked for */
    UNTRA_OUT_OF_MEMORY = 6,
    UNTRA_INTERNAL = 7,           /* a fault of the library itself */
    UNTRA_CANCELLED = 8,          /* the progress callback asked the run to stop */
    UNTRA_WRITE_FAILED = 9,       /* a file could not be written; no call of this API writes files */
    UNTRA_NULL_ARGUMENT = 10,     /* a pointer argument that must not be NULL is NULL */
    UNTRA_INDEX_OUT_OF_RANGE = 11 /* a trajectory, cluster, slice or cell index beyond what there is */
} untra_status;

/* The text of a status, e.g. "success"; never NULL. */
UNTRA_C_API const char* untra_status_text(untra_status status);

/* The library's version, "MAJOR.MINOR.PATCH". */
UNTRA_C_API const char* untra_version(void);

/* ---- trajectories ------------------------------------------------------------------------------ */

typedef struct untra_tracks untra_tracks;

/* A new, empty set of trajectories in *tracks. */
UNTRA_C_API untra_status untra_tracks_create(untra_tracks** tracks);
/* Releases a set; NULL is allowed. */
UNTRA_C_API void untra_tracks_destroy(untra_tracks* tracks);

/* Appends one trajectory of n samples: times t[0..n-1] and plane coordinates x[], y[] in any unit,
 * in the order they were recorded. The identifier text is copied and carried along; the clustering
 * numbers the trajectories by their position in the set (0, 1, 2, ...). With n = 0 the arrays may be
 * NULL (an empty trajectory). UNTRA_BAD_INPUT when a value is not finite (NaN, infinite). */
UNTRA_C_API untra_status untra_tracks_add(untra_tracks* tracks, const char* id, const double* t, const double* x,
                                          const double* y, size_t n);

/* Appends the trajectories of a file in the program's input format (identifier, sample count, then
 * t x y per sample), read as the program reads it. UNTRA_FILE_NOT_FOUND when it cannot be opened,
 * UNTRA_BAD_INPUT (the message names the record) when a record is cut short or holds a non-finite
 * value; on failure nothing is appended. */
UNTRA_C_API untra_status untra_tracks_read(untra_tracks* tracks, const char* path);

/* The number of trajectories in the set. */
UNTRA_C_API untra_status untra_tracks_count(const untra_tracks* tracks, size_t* count);
/* The number of samples of trajectory `index`. */
UNTRA_C_API untra_status untra_tracks_samples(const untra_tracks* tracks, size_t index, size_t* samples);
/* The identifier of trajectory `index`; the text stays valid until the set is changed or released. */
UNTRA_C_API untra_status untra_tracks_id(const untra_tracks* tracks, size_t index, const char** id);

/* The message of the last failed call that changed the set, "" when there is none; never NULL. */
UNTRA_C_API const char* untra_tracks_error(const untra_tracks* tracks);

/* ---- options ----------------------------------------------------------------------------------- */

typedef struct untra_options untra_options;

typedef enum untra_algorithm {          /* -alg */
    UNTRA_TR_FCM = 1,                   /* fuzzy c-means with averaged centroids */
    UNTRA_RIVOV_E_DED = 2,              /* fuzzy c-means with centroid trajectories grown from dense cells */
    UNTRA_CENTRA = 3,                   /* the centroid trajectory of the whole set */
    UNTRA_TX_CENTRA = 4,                /* that centroid folded along time */
    UNTRA_T_SAMPLING = 5                /* voting-based choice of representative trajectories */
} untra_algorithm;

typedef enum untra_distance {           /* -gfunc: distance of two uncertain trajectories */
    UNTRA_DISTANCE_EUCLIDEAN = 1,
    UNTRA_DISTANCE_COMBINED = 2,        /* 0.8 (1 - intuitionistic similarity) + 0.2 ERP */
    UNTRA_DISTANCE_ERP = 3,             /* edit distance with real penalty */
    UNTRA_DISTANCE_DTW = 4,             /* dynamic time warping of the real samples */
    UNTRA_DISTANCE_NORMALIZED_EUCLIDEAN = 11
} untra_distance;

typedef enum untra_region_distance {    /* -dfunc: distance of two sample regions */
    UNTRA_REGION_EXTENT_GAP = 1,        /* the gap between the regions' extents */
    UNTRA_REGION_EXTENT_DISSIMILARITY = 2, /* 0 for equal extents, at most 1 */
    UNTRA_REGION_CENTRED_GAP = 3        /* the gap plus 1/20 of the distance of the extents' middles */
} untra_region_distance;

typedef enum untra_init {               /* -init: how the initial centroids are chosen */
    UNTRA_INIT_EVEN = 0,                /* the trajectories at positions init, init + N/C, ... */
    UNTRA_INIT_SPREAD = 1               /* k-means++ under the run's trajectory distance */
} untra_init;

typedef enum untra_cluster_index {      /* -cl_index: how a range of cluster numbers is chosen among */
    UNTRA_INDEX_XIE_BENI = 0,           /* the lowest Xie-Beni index */
    UNTRA_INDEX_SILHOUETTE = 1          /* the highest fuzzy silhouette */
} untra_cluster_index;

typedef enum untra_time_frame {         /* -time: the time frame of the slices */
    UNTRA_TIME_COMMON = 0,              /* the time span of all trajectories */
    UNTRA_TIME_OWN = 1                  /* each trajectory from its first to its last sample */
} untra_time_frame;

typedef enum untra_extent_rule {        /* -extent: what a derived side is measured on */
    UNTRA_EXTENT_FULL = 0,              /* the extent of all samples */
    UNTRA_EXTENT_ROBUST = 1             /* the 5th to 95th percentiles of the coordinates, / 0.9 */
} untra_extent_rule;

/* New options in *options, with the program's defaults: Tr-FCM, 2 clusters, -gfunc 2, -dfunc 2,
 * epsilon 0, diff 0, delta_sigma -1, the side 1/100 of the longer extent, the density threshold
 * ceil(N * min_support), a seed from the clock, all hardware threads, interpolation on. tau is 0,
 * which a run rejects: set it. */
UNTRA_C_API untra_status untra_options_create(untra_options** options);
/* Releases options; NULL is allowed. */
UNTRA_C_API void untra_options_destroy(untra_options* options);

/* One setter per option, named after the program's option. A value the setter rejects leaves the
 * option as it was and returns UNTRA_INVALID_OPTION; every real value must be finite. Checks that
 * need the data or several options (the cluster count against the number of trajectories, -gfunc
 * against the algorithm) are made by untra_run. The setters of the four enumerations above take
 * their value as an int, so that a value outside the enumeration is rejected rather than undefined. */
/* An untra_algorithm. */
UNTRA_C_API untra_status untra_options_set_algorithm(untra_options* options, int algorithm);
/* Fraction of the trajectories that makes a cell dense (positional min_support). */
UNTRA_C_API untra_status untra_options_set_min_support(untra_options* options, double min_support);
/* Number of time slices (positional tau), at least 1. */
UNTRA_C_API untra_status untra_options_set_tau(untra_options* options, int tau);
/* Number of clusters (-cl), at least 1; for UNTRA_T_SAMPLING the number of trajectories to pick. */
UNTRA_C_API untra_status untra_options_set_clusters(untra_options* options, int clusters);
/* Tolerance by which every position is widened, in the data's units (-epsilon). */
UNTRA_C_API untra_status untra_options_set_epsilon(untra_options* options, double epsilon);
/* Every trajectory widened by this many times its own scatter, at least by epsilon; 0 (the default):
   by epsilon alone (-epsilon_own). Negative and non-finite values are rejected. */
UNTRA_C_API untra_status untra_options_set_epsilon_own(untra_options* options, double factor);
/* A cluster's centroid grows from its members whose own scatter is at most this many cell sides or
   the median scatter of all trajectories, whichever is more (from all of them when none is); 0 (the
   default): from all members (-growth_scatter). Negative and non-finite values are rejected. */
UNTRA_C_API untra_status untra_options_set_growth_scatter(untra_options* options, double factor);
/* Difference tolerance of the centroid growth (-diff). */
UNTRA_C_API untra_status untra_options_set_diff(untra_options* options, double diff);
/* Spread tolerance of the centroid growth (-delta_sigma). */
UNTRA_C_API untra_status untra_options_set_delta_sigma(untra_options* options, double delta_sigma);
/* Cell side in the data's units (-side); -n cuts the longer extent n times; 0 is rejected. */
UNTRA_C_API untra_status untra_options_set_side(untra_options* options, double side);
/* Back to the derived side, 1/100 of the longer extent. */
UNTRA_C_API untra_status untra_options_clear_side(untra_options* options);
/* An untra_distance and an untra_region_distance. */
UNTRA_C_API untra_status untra_options_set_distance(untra_options* options, int distance);
UNTRA_C_API untra_status untra_options_set_region_distance(untra_options* options, int region_distance);
/* Density threshold in trajectories per cell (-density), instead of ceil(N * min_support). */
UNTRA_C_API untra_status untra_options_set_density(untra_options* options, int density);
UNTRA_C_API untra_status untra_options_clear_density(untra_options* options);
/* Seed of the run's random generator (-seed), at most 4294967295: the same tracks, options and seed
 * give the same results. Without one the clock seeds it. */
UNTRA_C_API untra_status untra_options_set_seed(untra_options* options, unsigned long seed);
UNTRA_C_API untra_status untra_options_clear_seed(untra_options* options);
/* Worker threads of a run (-threads): 0 all hardware threads, 1 serial. Results do not depend on it. */
UNTRA_C_API untra_status untra_options_set_threads(untra_options* options, int threads);
/* Nonzero (the default): the cells between samples are bounded too; 0: the samples only
 * (-no_interpolate). */
UNTRA_C_API untra_status untra_options_set_interpolate(untra_options* options, int interpolate);
/* An untra_init. */
UNTRA_C_API untra_status untra_options_set_init(untra_options* options, int init);
/* Number of starts of a clustering (-restarts), at least 1. */
UNTRA_C_API untra_status untra_options_set_restarts(untra_options* options, int restarts);
/* The most membership passes of a start (-max_iter), at least 1; 10 by default. */
UNTRA_C_API untra_status untra_options_set_max_iter(untra_options* options, int max_iter);
/* Nonzero: every start keeps its pass of the lowest objective and stops once the passes no longer
 * lower it (-keep_best); 0 (the default): the passes run to the tolerance or the limit. */
UNTRA_C_API untra_status untra_options_set_keep_best(untra_options* options, int keep_best);
/* Nonzero: the passes move medoids and the centroids are grown from the partition found (-medoids;
 * every pair's distance is kept: at most 20,000 trajectories, one process). */
UNTRA_C_API untra_status untra_options_set_medoids(untra_options* options, int medoids);
/* Nonzero: -gfunc 4 aligns by the least mean square of the region distances (-squares). */
UNTRA_C_API untra_status untra_options_set_squares(untra_options* options, int squares);
/* Every number of clusters from `from` to `to` (2 <= from <= to; -cl FROM:TO, -cl auto is 2, 12) is
 * run and the one of the best validity index kept; untra_options_set_clusters sets one number again. */
UNTRA_C_API untra_status untra_options_set_cluster_range(untra_options* options, int from, int to);
/* An untra_cluster_index. */
UNTRA_C_API untra_status untra_options_set_cluster_index(untra_options* options, int index);
/* An untra_time_frame (-time). */
UNTRA_C_API untra_status untra_options_set_time_frame(untra_options* options, int time_frame);
/* An untra_extent_rule (-extent). */
UNTRA_C_API untra_status untra_options_set_extent_rule(untra_options* options, int extent_rule);
/* Sets every option of a preset (-preset), as the program does before it reads the other options:
 * "robust" (see the README). Setters called afterwards override it. UNTRA_INVALID_OPTION for an
 * unknown name or NULL. */
UNTRA_C_API untra_status untra_options_set_preset(untra_options* options, const char* name);
/* Memory budget of a run in bytes (-max_memory), above 0; cleared: half the machine's memory. */
UNTRA_C_API untra_status untra_options_set_max_memory(untra_options* options, double bytes);
UNTRA_C_API untra_status untra_options_clear_max_memory(untra_options* options);

/* What a run tells while it works. */
typedef struct untra_progress {
    const char* stage;  /* the stage just finished ("bounds", "densities", "uncertain trajectories",
                           "uncertainty", "clustering", "centroid", "voting", "sampling"), or NULL
                           after an iteration of the clustering */
    int iteration;      /* after an iteration: its number (1, 2, ...) */
    double change;      /* after an iteration: the change of its membership pass */
    double elapsed;     /* wall-clock seconds since the run began */
} untra_progress;

/* Called on the run's thread after every stage and every iteration. Returning nonzero stops the run,
 * which then returns UNTRA_CANCELLED. It must not throw or jump out of the run. */
typedef int (*untra_progress_fn)(const untra_progress* progress, void* user_data);

/* Sets (or, with NULL, removes) the progress callback and the pointer handed to it. */
UNTRA_C_API untra_status untra_options_set_progress(untra_options* options, untra_progress_fn callback,
                                                    void* user_data);

/* The message of the last failed call that changed the options, "" when there is none; never NULL. */
UNTRA_C_API const char* untra_options_error(const untra_options* options);

/* ---- a run ------------------------------------------------------------------------------------- */

typedef struct untra_result untra_result;

/* Runs the algorithm of `options` on `tracks` on the calling thread (with the options' worker
 * threads). *result receives a new result handle whatever the status, unless result is NULL or
 * memory ran out before the handle could be made (*result is then NULL); release it with
 * untra_result_destroy. A failed run's result holds its status and message and no data. */
UNTRA_C_API untra_status untra_run(const untra_tracks* tracks, const untra_options* options, untra_result** result);

/* Releases a result; NULL is allowed. */
UNTRA_C_API void untra_result_destroy(untra_result* result);
/* The message of a failed run, one line; "" for a successful run or NULL. Never NULL. */
UNTRA_C_API const char* untra_result_error(const untra_result* result);
/* The status untra_run returned for this result. */
UNTRA_C_API untra_status untra_result_status(const untra_result* result, untra_status* status);

/* The readers below return UNTRA_INVALID_ARGUMENT for the result of a failed run. */

UNTRA_C_API untra_status untra_result_algorithm(const untra_result* result, untra_algorithm* algorithm);
/* N, the number of trajectories of the run. */
UNTRA_C_API untra_status untra_result_trajectories(const untra_result* result, size_t* trajectories);
/* C, the number of clusters of a clustering (UNTRA_TR_FCM, UNTRA_RIVOV_E_DED), 0 for the others. */
UNTRA_C_API untra_status untra_result_clusters(const untra_result* result, size_t* clusters);

/* The cluster (0 .. C-1) of every trajectory, in input order: N values (0 when not a clustering). */
UNTRA_C_API untra_status untra_result_assignment(const untra_result* result, int* assignment, size_t capacity,
                                                 size_t* count);
/* The N x C membership matrix, row after row: memberships[i * C + j] is trajectory i's membership of
 * cluster j. */
UNTRA_C_API untra_status untra_result_memberships(const untra_result* result, double* memberships,
                                                  size_t capacity, size_t* count);
/* Trajectory i's membership of cluster j. */
UNTRA_C_API untra_status untra_result_membership(const untra_result* result, size_t i, size_t j,
                                                 double* membership);
/* The number of membership passes of the clustering. */
UNTRA_C_API untra_status untra_result_iterations(const untra_result* result, int* iterations);
/* The change of every membership pass after the first. */
UNTRA_C_API untra_status untra_result_changes(const untra_result* result, double* changes, size_t capacity,
                                              size_t* count);
/* The objective of the clustering, sum over i and j of u_ij^m d_ij, when the run computed one:
 * *present is then 1, else 0 (and *objective is left as it was). */
UNTRA_C_API untra_status untra_result_objective(const untra_result* result, double* objective, int* present);
/* With restarts: the lowest adjusted Rand index between the partitions of the best starts (1 without
 * restarts); below 0.8 the run warns that the clusters depend on the start. */
UNTRA_C_API untra_status untra_result_start_agreement(const untra_result* result, double* agreement);

/* One number of clusters tried by a cluster range: J and the validity indices at its final
 * centroids (an index that cannot be taken is +inf for Xie-Beni, -inf for the silhouette). */
typedef struct untra_validity {
    int clusters;
    double objective;
    double xie_beni;
    double silhouette;
} untra_validity;

/* The numbers of clusters a cluster range tried (0 without one), in increasing order, and row k. */
UNTRA_C_API untra_status untra_result_validity_rows(const untra_result* result, size_t* rows);
UNTRA_C_API untra_status untra_result_validity_row(const untra_result* result, size_t k, untra_validity* row);

/* Processor time of the clustering in seconds, all threads together. */
UNTRA_C_API untra_status untra_result_cpu_seconds(const untra_result* result, double* seconds);

/* One time slice of an uncertain trajectory (a centroid, CenTra, TX_CenTra). */
typedef struct untra_slice {
    size_t cells;   /* the number of its cells; 0 for a slice the trajectory does not visit */
    double time;    /* the slice's start time */
    double mem;     /* intuitionistic-fuzzy membership, non-membership and hesitation */
    double non_mem;
    double hes;
} untra_slice;

/* Centroid `cluster` of a clustering: its number of slices (tau; 0 for a cluster left without
 * members), one slice, and the columns and rows of that slice's cells (cell (col, row) covers x from
 * col * side to (col + 1) * side, y likewise). */
UNTRA_C_API untra_status untra_result_centroid_slices(const untra_result* result, size_t cluster, size_t* slices);
UNTRA_C_API untra_status untra_result_centroid_slice(const untra_result* result, size_t cluster, size_t slice,
                                                     untra_slice* info);
UNTRA_C_API untra_status untra_result_centroid_cells(const untra_result* result, size_t cluster, size_t slice,
                                                     int* cols, int* rows, size_t capacity, size_t* count);

/* The centroid trajectory of the whole set (UNTRA_CENTRA, UNTRA_TX_CENTRA; 0 slices otherwise). */
UNTRA_C_API untra_status untra_result_centra_slices(const untra_result* result, size_t* slices);
UNTRA_C_API untra_status untra_result_centra_slice(const untra_result* result, size_t slice, untra_slice* info);
UNTRA_C_API untra_status untra_result_centra_cells(const untra_result* result, size_t slice, int* cols, int* rows,
                                                   size_t capacity, size_t* count);

/* That centroid folded along time (UNTRA_TX_CENTRA; 0 slices otherwise). */
UNTRA_C_API untra_status untra_result_tx_centra_slices(const untra_result* result, size_t* slices);
UNTRA_C_API untra_status untra_result_tx_centra_slice(const untra_result* result, size_t slice,
                                                      untra_slice* info);
UNTRA_C_API untra_status untra_result_tx_centra_cells(const untra_result* result, size_t slice, int* cols,
                                                      int* rows, size_t capacity, size_t* count);

/* UNTRA_T_SAMPLING: the positions of the picked trajectories, in the order they were picked. */
UNTRA_C_API untra_status untra_result_sampled(const untra_result* result, int* positions, size_t capacity,
                                              size_t* count);

/* The grid laid over the data and its extent. */
typedef struct untra_preparation {
    size_t trajectories;
    double min_x, min_y, min_t, max_x, max_y, max_t;  /* the extent of the samples */
    double side;                                      /* the cell side used */
    int first_col, first_row, last_col, last_row;     /* the cells laid, both ends included */
    int num_x, num_y;                                 /* last minus first column, and row */
    int density_threshold;                            /* trajectories that make a cell dense */
    double max_cell_distance;                         /* the distance of the grid's corner cells */
} untra_preparation;

UNTRA_C_API untra_status untra_result_preparation(const untra_result* result, untra_preparation* preparation);
/* The density of every cell laid (the number of trajectories whose cells cover it), column after
 * column and within a column row after row: (last_col - first_col + 1) * (last_row - first_row + 1)
 * values. */
UNTRA_C_API untra_status untra_result_cell_counts(const untra_result* result, int* counts, size_t capacity,
                                                  size_t* count);
/* The density of cell (col, row); UNTRA_INDEX_OUT_OF_RANGE outside the cells laid. */
UNTRA_C_API untra_status untra_result_cell_count(const untra_result* result, int col, int row, int* count);

#ifdef __cplusplus
}
#endif

#endif
