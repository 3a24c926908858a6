#ifndef UNTRA_MAIN_H
#define UNTRA_MAIN_H

#include <map>
#include <string>

namespace untra {

// Run directory, put in front of the input file name of the export and of every result stem.
extern std::string RunPath;
// Result-file stem of the current run; the text belongs to the caller.
extern const char* GlobalMSG;
// Option word to its index in the argument vector of the current driver call.
extern std::map<std::string, int> params;

// RunPath followed by GlobalMSG: the start of every result file name of a run.
std::string run_prefix();

// The export's argument vector: 20 separately allocated texts (see ReleaseInParamsStr).
char** CreateInParamsStr(const char* path, double min_support, int tau, double diff, double epsilon,
                         double delta_sigma, int side, int gfunc, int dfunc, int cl, int alg);
void ReleaseInParamsStr(char** vector);

// The run driver. Reads entries 0 .. argc (the entry at argc counts as empty text when it is a null
// pointer). Returns -1 after the help or syntax text, 0 after a completed run and 1 when the run
// stopped early or a result file could not be written.
int main(int argc, char** argv);

}  // namespace untra

#endif
