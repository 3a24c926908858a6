/* A host of the C API in strict C90 (test_capi compiles it with -std=c90 -pedantic-errors): eight
 * tracks on two routes built in memory, clustered with RivOv-E-DED into two clusters. */
#include <stddef.h>

#include "untra/untra_c.h"

untra_status capi_host_two_routes(int* assignment, size_t capacity, size_t* count);

/* The assignment of the eight tracks (the first four on one route, the last four on the other). */
untra_status capi_host_two_routes(int* assignment, size_t capacity, size_t* count) {
    untra_tracks* tracks = NULL;
    untra_options* options = NULL;
    untra_result* result = NULL;
    double t[8], x[8], y[8];
    char id[2];
    int route, k, s;
    untra_status st = untra_tracks_create(&tracks);
    if (st == UNTRA_OK) st = untra_options_create(&options);
    for (route = 0; route < 2 && st == UNTRA_OK; ++route)
        for (k = 0; k < 4 && st == UNTRA_OK; ++k) {
            for (s = 0; s < 8; ++s) {
                t[s] = s * 3600.0 / 7;
                x[s] = route == 0 ? 400000.0 * s + 20000 * k : 3000000 - 400000.0 * s;
                y[s] = route == 0 ? 100000.0 * k + 30000 * s : 2500000 + 80000.0 * k - 150000 * s;
            }
            id[0] = (char)('a' + 4 * route + k);
            id[1] = '\0';
            st = untra_tracks_add(tracks, id, t, x, y, 8);
        }
    if (st == UNTRA_OK) st = untra_options_set_algorithm(options, UNTRA_RIVOV_E_DED);
    if (st == UNTRA_OK) st = untra_options_set_min_support(options, 0.05);
    if (st == UNTRA_OK) st = untra_options_set_tau(options, 20);
    if (st == UNTRA_OK) st = untra_options_set_epsilon(options, 50000.0);
    if (st == UNTRA_OK) st = untra_options_set_delta_sigma(options, 0.5);
    if (st == UNTRA_OK) st = untra_options_set_side(options, -100.0);
    if (st == UNTRA_OK) st = untra_options_set_clusters(options, 2);
    if (st == UNTRA_OK) st = untra_options_set_distance(options, UNTRA_DISTANCE_ERP);
    if (st == UNTRA_OK) st = untra_options_set_region_distance(options, UNTRA_REGION_EXTENT_DISSIMILARITY);
    if (st == UNTRA_OK) st = untra_options_set_seed(options, 11UL);
    if (st == UNTRA_OK) st = untra_options_set_threads(options, 1);
    if (st == UNTRA_OK) st = untra_run(tracks, options, &result);
    if (st == UNTRA_OK) st = untra_result_assignment(result, assignment, capacity, count);
    untra_result_destroy(result);
    untra_options_destroy(options);
    untra_tracks_destroy(tracks);
    return st;
}
