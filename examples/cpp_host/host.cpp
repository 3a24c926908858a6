// A C++ host of untra: builds trajectories in memory, clusters them with RivOv-E-DED through the C++
// API and prints the cluster and the memberships of every trajectory.
//
// Usage: untra_cpp_host
#include <cstdio>
#include <iostream>
#include <string>

#include <untra/run.hpp>

namespace {

// Three routes of four tracks each, in metres and seconds: one heading east, one heading south-west
// and one heading north. Each track has eight positions an hour apart in total (times 0 .. 3600).
untra::Tracks make_tracks() {
    untra::Tracks tracks;
    const char* const routes[] = {"east", "southwest", "north"};
    for (int route = 0; route < 3; ++route)
        for (int k = 0; k < 4; ++k) {
            untra::Track track;
            track.id = std::string(routes[route]) + "-" + std::to_string(k);
            for (int s = 0; s < 8; ++s) {
                const double t = s * 3600.0 / 7;
                double x = 0, y = 0;
                if (route == 0) x = 400000.0 * s + 20000 * k, y = 100000.0 * k + 30000 * s;
                if (route == 1) x = 3000000 - 400000.0 * s, y = 2500000 + 80000.0 * k - 150000 * s;
                if (route == 2) x = 1500000 + 60000.0 * k, y = -1500000 + 250000.0 * s;
                track.samples.push_back({t, x, y});
            }
            tracks.push_back(track);
        }
    return tracks;
}

}  // namespace

int main() {
    const untra::Tracks tracks = make_tracks();

    // The options of the README's example run, with three clusters.
    untra::Options o;
    o.algorithm = untra::Algorithm::RivOvEDED;
    o.distance = untra::TrajectoryDistance::ERP;
    o.region_distance = untra::RegionDistance::ExtentDissimilarity;
    o.min_support = 0.05;
    o.tau = 20;
    o.diff = 0;
    o.epsilon = 50000;
    o.delta_sigma = 0.5;
    o.side = -100;  // the longer extent cut 100 times
    o.clusters = 3;
    o.seed = 11;
    for (const untra::Problem& p : untra::validate(o)) {
        std::cerr << p.message;
        return 1;
    }

    try {
        const untra::Result r = untra::run(tracks, o);
        std::printf("# untra %s: %zu trajectories, %d clusters, %d iterations\n", untra::version(),
                    tracks.size(), r.clusters, r.iterations);
        std::printf("# trajectory cluster memberships\n");
        for (size_t i = 0; i < tracks.size(); ++i) {
            std::printf("%-12s %d", tracks[i].id.c_str(), r.assignment[i]);
            for (int j = 0; j < r.clusters; ++j) std::printf(" %.4f", r.membership(i, static_cast<size_t>(j)));
            std::printf("\n");
        }
    } catch (const untra::Error& e) {
        std::cerr << "untra_cpp_host: " << untra::describe(e.status()) << ": " << e.what();
        return 1;
    }
    return 0;
}
