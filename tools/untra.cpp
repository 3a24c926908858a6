// Command-line program: untra input_file min_support tau [OPTIONS]
//
// Hands its arguments to the run driver unchanged. Result files land in the working directory under
// the stem given by -runID ("runID" by default).
#include <cstring>

#include "main.h"

int main(int argc, char** argv) {
    const int result = untra::main(argc, argv);
    if (result == -1) return argc == 2 && std::strcmp(argv[1], "-help") == 0 ? 0 : 2;
    return result == 0 ? 0 : 1;
}
