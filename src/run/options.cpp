// The argument vector read into Options by the program's own rules, and the checks of Options that
// come before any data is read.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "untra/options.hpp"

namespace untra {

CommandLine parse_command_line(int argc, const char* const* argv) {
    CommandLine cl;
    // Entries 0 .. argc; a null entry (the end of a program's own argv) reads as empty text.
    auto entry = [&](int i) -> std::string { return i >= 0 && i <= argc && argv && argv[i] ? argv[i] : ""; };
    cl.program = entry(0);
    if (argc == 2 && (entry(1) == "-help" || entry(1) == "--help" || entry(1) == "-h")) {
        cl.action = CommandLine::Action::Help;
        return cl;
    }
    if (argc == 2 && entry(1) == "--version") {
        cl.action = CommandLine::Action::Version;
        return cl;
    }
    if (argc < 4) {
        cl.action = CommandLine::Action::Syntax;
        return cl;
    }
    cl.action = CommandLine::Action::Run;
    // Each word maps to its last position; a value is read when its word is present and the value
    // test holds: i + 1 <= argc for -cl, -alg and -density, i + 1 < argc for the others.
    std::map<std::string, int> params;
    for (int i = 0; i < argc; ++i) params[entry(i)] = i;
    auto at = [&](const char* word) {
        auto it = params.find(word);
        return it == params.end() ? 0 : it->second;
    };
    int i = 0;
    auto upto = [&](const char* word, int& i) { return (i = at(word)) != 0 && i + 1 <= argc; };
    auto below = [&](const char* word, int& i) { return (i = at(word)) != 0 && i + 1 < argc; };
    auto atoi_of = [&](int i) { return std::atoi(entry(i).c_str()); };
    auto atof_of = [&](int i) { return std::atof(entry(i).c_str()); };

    Options& o = cl.options;
    // A preset sets its values first; every option given beside it, before or after, overrides them.
    if (below("-preset", i)) {
        o.preset = entry(i + 1);
        apply_preset(o, o.preset);
    }
    o.input = entry(1);
    o.min_support_text = entry(2);
    o.min_support = std::atof(o.min_support_text.c_str());
    o.tau_text = entry(3);
    o.tau = std::atoi(o.tau_text.c_str());
    o.output_table = at("-output_table") != 0;
    if (upto("-cl", i)) o.clusters = atoi_of(i + 1);
    if (upto("-alg", i)) o.algorithm = static_cast<Algorithm>(atoi_of(i + 1));
    if (below("-epsilon", i)) o.epsilon = atof_of(i + 1);
    if (below("-delta_sigma", i)) o.delta_sigma = atof_of(i + 1);
    if (below("-gfunc", i)) o.distance = static_cast<TrajectoryDistance>(atoi_of(i + 1));
    if (below("-dfunc", i)) o.region_distance = static_cast<RegionDistance>(atoi_of(i + 1));
    if (below("-max_n_trajs", i)) o.max_n_trajs = atoi_of(i + 1);
    if (below("-skip_n_trajs", i)) o.skip_n_trajs = atoi_of(i + 1);
    if (below("-max_n_points", i)) o.max_n_points = atoi_of(i + 1);
    if (below("-diff", i)) o.diff = atof_of(i + 1);
    o.smallest_regions = at("-smallest_regions") != 0;
    if (below("-static", i)) o.static_value = entry(i + 1);
    o.print_density = at("-print_density") != 0;
    o.semi_static = at("-semi_static") != 0;
    o.interpolate = at("-no_interpolate") == 0;
    // A -side without its value is a side of 0, which the checks reject.
    if (at("-side") != 0) o.side = below("-side", i) ? atof_of(i + 1) : 0.0;
    if (below("-seed", i)) o.seed = static_cast<uint32_t>(atoi_of(i + 1));
    if (below("-threads", i)) o.threads = atoi_of(i + 1);
    if ((i = at("-density")) != 0) o.density = atoi_of(i + 1);
    if (below("-init", i)) {
        const std::string word = entry(i + 1);
        o.init = word == "spread" ? Init::Spread : word == "even" ? Init::Even : Init::Unknown;
    }
    if (below("-restarts", i)) o.restarts = atoi_of(i + 1);
    if (below("-time", i)) {
        const std::string word = entry(i + 1);
        o.time = word == "own" ? TimeFrame::Own : word == "common" ? TimeFrame::Common : TimeFrame::Unknown;
    }
    if (below("-extent", i)) {
        const std::string word = entry(i + 1);
        o.extent = word == "robust" ? ExtentRule::Robust : word == "full" ? ExtentRule::Full : ExtentRule::Unknown;
    }
    if (below("-max_memory", i)) o.max_memory = atof_of(i + 1);
    if (below("-max_output", i)) o.max_output = atof_of(i + 1);
    if (below("-gis", i)) cl.gis_file = entry(i + 1);
    if (below("-crs", i)) cl.crs = entry(i + 1);
    if (below("-svg", i)) cl.svg_file = entry(i + 1);
    if (below("-memberships", i)) cl.memberships_file = entry(i + 1);
    cl.progress = at("-progress") != 0;
    // The result stem: the word after the last "-runID" that has one.
    for (int k = 1; k + 1 < argc; ++k)
        if (entry(k) == "-runID") o.run_id = entry(k + 1);
    return cl;
}

bool apply_preset(Options& o, const std::string& name) {
    if (name != "robust") return false;
    o.algorithm = Algorithm::RivOvEDED;
    o.distance = TrajectoryDistance::DTW;
    o.region_distance = RegionDistance::CentredGap;
    o.time = TimeFrame::Own;
    o.delta_sigma = 0.5;
    o.diff = 0.0;
    o.init = Init::Spread;
    o.restarts = 5;
    o.preset = name;
    return true;
}

namespace {

std::string number(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

std::vector<Problem> validate(const Options& o) {
    std::vector<Problem> out;
    auto add = [&](Problem::Kind k, const std::string& m) { out.push_back({k, m}); };
    const int alg = static_cast<int>(o.algorithm);
    const bool runs = alg >= 1 && alg <= 5;
    if (o.side && *o.side == 0) add(Problem::Kind::ZeroSide, "##########The grid side must be greater than 0!\n");
    if (!runs)
        add(Problem::Kind::Algorithm, "-alg must be 1 (Tr-FCM), 2 (RivOv-E-DED), 3 (CenTra), 4 (TX_CenTra) or "
                                      "5 (T_Sampling); it is " + std::to_string(alg) + "\n");
    if (runs && o.side && !std::isfinite(*o.side))
        add(Problem::Kind::Side, "-side must be a finite number; it is " + number(*o.side) + "\n");
    if (runs && o.tau < 1)
        add(Problem::Kind::Tau, "The number of time slices tau must be at least 1; it is " + std::to_string(o.tau) + "\n");
    // The minimum support and epsilon are used by the algorithms that lay the density grid.
    const bool dense = alg >= 1 && alg <= 4;
    if (dense && !o.density && !(o.min_support >= 0))
        add(Problem::Kind::MinSupport, "The minimum support must be a number of 0 or more; it is " + number(o.min_support) + "\n");
    if (dense && !(o.epsilon >= 0))
        add(Problem::Kind::Epsilon, "-epsilon must be a number of 0 or more; it is " + number(o.epsilon) + "\n");
    const int gfunc = static_cast<int>(o.distance);
    if ((alg == 1 || alg == 2) && gfunc != 1 && gfunc != 2 && gfunc != 3 && gfunc != 4 && gfunc != 11)
        add(Problem::Kind::Distance, "-gfunc must be 1, 2, 3, 4 or 11; it is " + std::to_string(gfunc) + "\n");
    const int dfunc = static_cast<int>(o.region_distance);
    if (alg >= 1 && alg <= 4 && dfunc != 1 && dfunc != 2 && dfunc != 3)
        add(Problem::Kind::RegionDistance, "-dfunc must be 1, 2 or 3; it is " + std::to_string(dfunc) + "\n");
    if ((alg == 1 || alg == 2) && o.init != Init::Even && o.init != Init::Spread)
        add(Problem::Kind::Init, "-init must be even or spread\n");
    if ((alg == 1 || alg == 2) && o.restarts < 1)
        add(Problem::Kind::Restarts, "-restarts must be at least 1; it is " + std::to_string(o.restarts) + "\n");
    if (!o.preset.empty() && o.preset != "robust")
        add(Problem::Kind::Preset, "-preset must be robust; it is " + o.preset + "\n");
    if (runs && o.time != TimeFrame::Common && o.time != TimeFrame::Own)
        add(Problem::Kind::Time, "-time must be common or own\n");
    if (runs && o.extent != ExtentRule::Full && o.extent != ExtentRule::Robust)
        add(Problem::Kind::Extent, "-extent must be full or robust\n");
    if (o.threads < 0)
        add(Problem::Kind::Threads,
            "-threads must be 0 (all hardware threads) or more; it is " + std::to_string(o.threads) + "\n");
    if (runs && o.max_memory && !(*o.max_memory >= 0))
        add(Problem::Kind::Budget, "-max_memory must be a number of bytes, 0 or more; it is " + number(*o.max_memory) + "\n");
    if (runs && o.max_output && !(*o.max_output >= 0))
        add(Problem::Kind::Budget, "-max_output must be a number of bytes, 0 or more; it is " + number(*o.max_output) + "\n");
    return out;
}

}  // namespace untra
