// Runs a clustering through the C++ API with the program's arguments and prints, per trajectory, its
// cluster and its memberships as hexadecimal floating-point numbers, so that the Python tests can
// compare the module's memberships with the C++ run's bit for bit.
//
//   untra_memberships input_file min_support tau [OPTIONS]
#include <cstdio>
#include <exception>

#include "untra/run.hpp"

int main(int argc, char** argv) {
    const untra::CommandLine cl = untra::parse_command_line(argc, argv);
    if (cl.action != untra::CommandLine::Action::Run) {
        std::fprintf(stderr, "usage: %s input_file min_support tau [OPTIONS]\n", argv[0]);
        return 2;
    }
    try {
        const untra::Tracks tracks = untra::read_tracks(cl.options.input);
        const untra::Result r = untra::run(tracks, cl.options);
        for (size_t i = 0; i < r.assignment.size(); ++i) {
            std::printf("%d", r.assignment[i]);
            for (int j = 0; j < r.clusters; ++j) std::printf(" %a", r.membership(i, static_cast<size_t>(j)));
            std::printf("\n");
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s", e.what());
        return 1;
    }
    return 0;
}
