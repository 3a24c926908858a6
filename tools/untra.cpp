// Command-line program: untra input_file min_support tau [OPTIONS]
//
// Hands its arguments to the run driver unchanged. Result files land in the working directory under
// the stem given by -runID ("runID" by default).
#include "main.h"
#include "untra/options.hpp"

int main(int argc, char** argv) {
    const int result = untra::main(argc, argv);
    if (result == -1) {
        // 0 after the help or the version, 2 after the syntax text
        const untra::CommandLine::Action a = untra::parse_command_line(argc, argv).action;
        return a == untra::CommandLine::Action::Help || a == untra::CommandLine::Action::Version ? 0 : 2;
    }
    return result == 0 ? 0 : 1;
}
