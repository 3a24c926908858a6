/* A host application of libuntra: clusters a trajectory file with RivOv-E-DED in a scratch folder
 * and checks that the run wrote its assignment file.
 *
 * Usage: untra_host TRAJECTORY_FILE
 *
 * The library reads its input from, and writes its results to, its run directory, which is the
 * working directory ("./") on Linux; so the host copies the input into a fresh folder and runs there. */
#define _POSIX_C_SOURCE 200809L
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <untra/untra.h>

static int copy_file(const char* from, const char* to) {
    FILE* in = fopen(from, "rb");
    if (!in) return 0;
    FILE* out = fopen(to, "wb");
    if (!out) {
        fclose(in);
        return 0;
    }
    char buf[65536];
    size_t n;
    int ok = 1;
    while ((n = fread(buf, 1, sizeof buf, in)) > 0)
        if (fwrite(buf, 1, n, out) != n) ok = 0;
    fclose(in);
    if (fclose(out) != 0) ok = 0;
    return ok;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s TRAJECTORY_FILE\n", argv[0]);
        return 2;
    }
    const char* tmp = getenv("TMPDIR");
    char dir[4096];
    const int n = snprintf(dir, sizeof dir, "%s/untra_host_XXXXXX", tmp && *tmp ? tmp : "/tmp");
    if (n < 0 || (size_t)n >= sizeof dir || !mkdtemp(dir)) {
        fprintf(stderr, "cannot make a scratch folder under %s\n", tmp && *tmp ? tmp : "/tmp");
        return 1;
    }
    char target[sizeof dir + 32];
    snprintf(target, sizeof target, "%s/trajectories.txt", dir);
    if (!copy_file(argv[1], target)) {
        fprintf(stderr, "cannot copy %s to %s\n", argv[1], target);
        return 1;
    }
    if (chdir(dir) != 0) {
        perror("chdir");
        return 1;
    }

    /* min_support 0.05, tau 20, diff 0, epsilon 50 km, delta_sigma 0.5, side -100 (the longer
     * extent cut 100 times), 4 clusters. */
    const int result = RivOv_E_DED("trajectories.txt", "host_run", 0.05, 20, 0.0, 50000.0, 0.5, -100, 4);
    fflush(stdout);

    struct stat st;
    if (result != 1 || stat("host_run", &st) != 0 || st.st_size == 0) {
        fprintf(stderr, "\nthe run wrote no assignment file in %s\n", dir);
        return 1;
    }
    printf("\nassignment file: %s/host_run (%lld bytes)\n", dir, (long long)st.st_size);
    return 0;
}
