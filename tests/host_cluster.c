/* A host application of the shared library: one call of its export with the arguments
 *   file_name result_stem min_support tau diff epsilon delta_sigma side cl
 * Exits 0 when the export returned 1, 2 otherwise, and 3 on a wrong argument count. */
#include <stdio.h>
#include <stdlib.h>

#include "untra/untra.h"

int main(int argc, char** argv) {
    int result;
    if (argc != 10) {
        fprintf(stderr, "usage: %s file_name result_stem min_support tau diff epsilon delta_sigma side cl\n",
                argv[0]);
        return 3;
    }
    result = RivOv_E_DED(argv[1], argv[2], atof(argv[3]), atoi(argv[4]), atof(argv[5]), atof(argv[6]),
                         atof(argv[7]), atoi(argv[8]), atoi(argv[9]));
    return result == 1 ? 0 : 2;
}
