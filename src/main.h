#ifndef UNTRA_MAIN_H
#define UNTRA_MAIN_H

#include <iostream>
#include <string>

namespace untra {

// Run directory of the export, put in front of its input file name and its result stem.
extern const std::string RunPath;

// The export's argument vector: 20 separately allocated texts (see ReleaseInParamsStr).
char** CreateInParamsStr(const char* path, double min_support, int tau, double diff, double epsilon,
                         double delta_sigma, int side, int gfunc, int dfunc, int cl, int alg);
void ReleaseInParamsStr(char** vector);

// Where a driver call writes: its two streams, the folder in front of the result stem, and the stem
// itself when it is not the one of the argument vector's -runID.
struct DriverIO {
    std::ostream* out = &std::cout;
    std::ostream* err = &std::cerr;
    std::string folder;
    const std::string* stem = nullptr;
};

// The run driver. Reads entries 0 .. argc (the entry at argc counts as empty text when it is a null
// pointer). Returns -1 after the help, version or syntax text, 0 after a completed run and 1 when
// the run stopped early or a result file could not be written.
int drive(int argc, char** argv, const DriverIO& io);

// The program's driver call: result files under RunPath and the -runID stem, on the standard streams.
int main(int argc, char** argv);

}  // namespace untra

#endif
