/* A C host of untra's C API: clusters trajectories with RivOv-E-DED and prints the cluster and the
 * memberships of every trajectory, then the cells of every centroid.
 *
 * Usage: untra_c_host [TRAJECTORY_FILE]
 *
 * With a file (in untra's input format) it clusters the file's trajectories into 4 clusters with the
 * options of the README's example run; without one, two routes of four tracks built in memory into
 * 2 clusters. Lines starting with '#' are comments; every other line is a trajectory:
 * "position identifier cluster membership_0 membership_1 ...". */
#include <stdio.h>
#include <stdlib.h>

#include <untra/untra_c.h>

/* Reports a failed call and makes main end with status 1. */
static int failed(untra_status s, const char* call, const char* message) {
    fprintf(stderr, "untra_c_host: %s: %s%s%s\n", call, untra_status_text(s), *message ? ": " : "", message);
    return 1;
}

/* Two routes, in metres and seconds: one heading east, one heading south-west. */
static untra_status add_routes(untra_tracks* tracks) {
    char id[32];
    double t[8], x[8], y[8];
    int route, k, s;
    for (route = 0; route < 2; ++route)
        for (k = 0; k < 4; ++k) {
            for (s = 0; s < 8; ++s) {
                t[s] = s * 3600.0 / 7;
                x[s] = route == 0 ? 400000.0 * s + 20000 * k : 3000000 - 400000.0 * s;
                y[s] = route == 0 ? 100000.0 * k + 30000 * s : 2500000 + 80000.0 * k - 150000 * s;
            }
            snprintf(id, sizeof id, "%s-%d", route == 0 ? "east" : "southwest", k);
            untra_status st = untra_tracks_add(tracks, id, t, x, y, 8);
            if (st != UNTRA_OK) return st;
        }
    return UNTRA_OK;
}

/* Prints the clusters and memberships of every trajectory and the cells of every centroid. */
static int print_result(const untra_tracks* tracks, const untra_result* result) {
    size_t n = 0, c = 0, i, j, slices, slice, cells;
    int iterations = 0;
    int* assignment;
    double* memberships;
    untra_result_trajectories(result, &n);
    untra_result_clusters(result, &c);
    untra_result_iterations(result, &iterations);
    assignment = malloc((n > 0 ? n : 1) * sizeof *assignment);
    memberships = malloc((n * c > 0 ? n * c : 1) * sizeof *memberships);
    if (!assignment || !memberships) {
        free(assignment);
        free(memberships);
        return failed(UNTRA_OUT_OF_MEMORY, "malloc", "");
    }
    untra_result_assignment(result, assignment, n, &n);
    untra_result_memberships(result, memberships, n * c, &i);

    printf("# untra %s: %zu trajectories, %zu clusters, %d iterations\n", untra_version(), n, c, iterations);
    printf("# position identifier cluster memberships\n");
    for (i = 0; i < n; ++i) {
        const char* id = "";
        untra_tracks_id(tracks, i, &id);
        printf("%zu %s %d", i, id, assignment[i]);
        for (j = 0; j < c; ++j) printf(" %.4f", memberships[i * c + j]);
        printf("\n");
    }
    for (j = 0; j < c; ++j) {
        size_t total = 0;
        untra_result_centroid_slices(result, j, &slices);
        for (slice = 0; slice < slices; ++slice) {
            untra_result_centroid_cells(result, j, slice, NULL, NULL, 0, &cells);
            total += cells;
        }
        printf("# centroid %zu: %zu slices, %zu cells\n", j, slices, total);
    }
    free(assignment);
    free(memberships);
    return 0;
}

int main(int argc, char** argv) {
    untra_tracks* tracks = NULL;
    untra_options* options = NULL;
    untra_result* result = NULL;
    untra_status s;
    int status = 1;

    if (argc > 2) {
        fprintf(stderr, "usage: %s [TRAJECTORY_FILE]\n", argv[0]);
        return 2;
    }
    if ((s = untra_tracks_create(&tracks)) != UNTRA_OK || (s = untra_options_create(&options)) != UNTRA_OK) {
        failed(s, "create", "");
        goto done;
    }
    s = argc == 2 ? untra_tracks_read(tracks, argv[1]) : add_routes(tracks);
    if (s != UNTRA_OK) {
        failed(s, argc == 2 ? argv[1] : "untra_tracks_add", untra_tracks_error(tracks));
        goto done;
    }

    /* RivOv-E-DED with the settings of the README's quick start: min_support 0.05, 16 time slices,
     * diff 0, epsilon 0, delta_sigma 0.5, the longer extent cut 100 times, ERP over the gaps between
     * region extents, a spread start and the best of 5 starts, seed 11. */
    if ((s = untra_options_set_algorithm(options, UNTRA_RIVOV_E_DED)) != UNTRA_OK ||
        (s = untra_options_set_min_support(options, 0.05)) != UNTRA_OK ||
        (s = untra_options_set_tau(options, 16)) != UNTRA_OK ||
        (s = untra_options_set_diff(options, 0.0)) != UNTRA_OK ||
        (s = untra_options_set_epsilon(options, 0.0)) != UNTRA_OK ||
        (s = untra_options_set_delta_sigma(options, 0.5)) != UNTRA_OK ||
        (s = untra_options_set_side(options, -100.0)) != UNTRA_OK ||
        (s = untra_options_set_clusters(options, argc == 2 ? 4 : 2)) != UNTRA_OK ||
        (s = untra_options_set_distance(options, UNTRA_DISTANCE_ERP)) != UNTRA_OK ||
        (s = untra_options_set_region_distance(options, UNTRA_REGION_EXTENT_GAP)) != UNTRA_OK ||
        (s = untra_options_set_init(options, UNTRA_INIT_SPREAD)) != UNTRA_OK ||
        (s = untra_options_set_restarts(options, 5)) != UNTRA_OK ||
        (s = untra_options_set_seed(options, 11)) != UNTRA_OK) {
        failed(s, "options", untra_options_error(options));
        goto done;
    }

    s = untra_run(tracks, options, &result);
    if (s != UNTRA_OK) {
        failed(s, "untra_run", untra_result_error(result));
        goto done;
    }
    status = print_result(tracks, result);

done:
    untra_result_destroy(result);
    untra_options_destroy(options);
    untra_tracks_destroy(tracks);
    return status;
}
