// The export, the argument vector, the process-wide values and the run driver.
#include "main.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include "TRIFCM.h"
#include "db.h"
#include "untra/untra.h"
#include "utilities.h"

namespace untra {

#if defined(_WIN32)
std::string RunPath = "c:\\Velmar\\IO\\";
#else
std::string RunPath = "./";
#endif
const char* GlobalMSG = nullptr;
std::map<std::string, int> params;

std::string run_prefix() { return RunPath + (GlobalMSG ? GlobalMSG : ""); }

namespace {

std::string format(const char* fmt, double v) {
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, fmt, v);
    if (n >= 0 && static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), fmt, v);
    return std::string(big.data(), static_cast<size_t>(n));
}

char* copy_text(const std::string& s) {
    char* p = new char[s.size() + 1];
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

}  // namespace

char** CreateInParamsStr(const char* path, double min_support, int tau, double diff, double epsilon,
                         double delta_sigma, int side, int gfunc, int dfunc, int cl, int alg) {
    static const char* const names[] = {"Tr_FCM", "RivOv_E_DED", "CenTra", "TX_CenTra", "T_Sampling"};
    const std::string entries[20] = {
        alg >= 1 && alg <= 5 ? names[alg - 1] : "Tr_FCM",
        path ? path : "",
        format("%.3f", min_support),
        std::to_string(tau),
        "-diff",
        format("%.3f", diff),
        "-epsilon",
        format("%.3f", epsilon),
        "-delta_sigma",
        format("%.3f", delta_sigma),
        "-side",
        std::to_string(side),
        "-gfunc",
        std::to_string(gfunc),
        "-dfunc",
        std::to_string(dfunc),
        "-cl",
        std::to_string(cl),
        "-alg",
        std::to_string(alg),
    };
    char** v = new char*[20];
    for (int i = 0; i < 20; ++i) v[i] = copy_text(entries[i]);
    return v;
}

void ReleaseInParamsStr(char** v) {
    if (!v) return;
    for (int i = 0; i < 20; ++i) delete[] v[i];
    delete[] v;
}

namespace {

const char* const kHelp[] = {
    "Full list of options available for this software: \n",
    "\t -density NN      \t(default value = min_sup) \n",
    "\t -diff NN      \t(default value = 0)\n",
    "\t -epsilon NN      \t(default value = 0)\n",
    "\t -delta_sigma NN      \t(default value = 1.0)\n",
    "\t -side NN         \t(default value = 1/100 of diameter)\n",
    "\t -gfunc NN \t(default value = 2)\n",
    "\t -dfunc NN \t(default value = 2)\n",
    "\t -cl NN\t(default value = 2\n",
    "\t -alg NN\t(default value = 1)\n",
    "\t -runID STR\t(default value = runID)\n",
    "\t -no_interpolate  \t(default value = OFF)\n",
    "List of debug options: \n",
    "\t -max_n_trajs NN  \t(default value = infinite)\n",
    "\t -max_n_points NN \t(default value = infinite)\n",
    "\t -skip_n_trajs NN \t(default value = 0)\n",
    "\t -print_density\t\t(default value = OFF)\n",
    "------------------------------------------------------------\n",
};

struct Settings {
    std::string path, min_support, tau_text;
    int tau = 0;
    int cl = 2;
    int alg = 1;
    std::string runID = "runID";
    double epsilon = 0;
    double delta_sigma = -1.0;
    int gfunc = 2;
    int dfunc = 2;
    int max_n_trajs = MAX_INTEGER;
    int skip_n_trajs = 0;
    int max_n_points = MAX_INTEGER;
    double diff = 0;
    bool output_table = false;
    bool smallest_regions = false;
    int static_flag = 0;
    std::string static_value;
    bool print_density = false;
    int semi_static = 0;
    bool no_interpolate = false;
    double side = 0;
    bool has_seed = false;
    unsigned int seed = 0;
    int threads = 0;
    bool has_density = false;
    int density = 0;
};

// Everything a run makes, released together when the run ends, whichever way it ends.
struct Run {
    std::unique_ptr<db> reference, working, symbolic, sample;
    std::unique_ptr<Grid> grid;
    std::unique_ptr<region> gap, top;
    std::unique_ptr<UnTra> centra, tx_centra;
};

int fail(const std::string& line) {
    std::cerr << line;
    std::cerr.flush();
    return 1;
}

// The run report fields shared by the clustering and centroid runs.
void report_fields(const Settings& st, const Grid& grid, bool with_init, int init) {
    std::cout << "file:" << st.path << "\t";
    if (with_init) std::cout << "init:" << init << "\t";
    std::cout << "density:" << st.min_support << "\t"
              << "tau:" << st.tau_text << "\t" << std::setprecision(2) << "diff_tol:" << st.diff << "\t"
              << std::setprecision(1) << "epsilon:" << st.epsilon << "\t" << std::setprecision(3)
              << "delta_sigma:" << st.delta_sigma << "\t" << std::setprecision(2) << "side:" << (-100 / st.side)
              << "% (" << grid.side << "m)\t"
              << "gfunc:" << st.gfunc << "\t"
              << "dfunc:" << st.dfunc << "\t"
              << "cl:" << st.cl << "\t";
}

// Loads a database; an unreadable record stops the run.
bool load(const Settings& st, std::unique_ptr<db>& out) {
    out = std::make_unique<db>(st.path.c_str());
    if (!out->load_error.empty()) {
        fail(out->load_error);
        return false;
    }
    return true;
}

bool check_layout(const db& d, double side) {
    GridLayout lay = GridLayout::plan(d.min_x, d.min_y, d.max_x, d.max_y, side);
    if (lay.status != GridLayout::Ok) {
        fail(lay.message());
        return false;
    }
    return true;
}

// The cell rectangles and their times are read only by the density count and the uncertain-trajectory
// loader; once a database has its uncertain trajectories they are released, so that they do not add
// to the run's peak memory.
void release_bounds(db& d) {
    for (auto& t : d.trajectories) {
        std::vector<std::unique_ptr<bound>>().swap(t->bounds);
        std::vector<double>().swap(t->times);
    }
}

// The two corner cells, their regions and the maximal cell distance, with their report lines.
void corners(Run& run) {
    Grid& g = *run.grid;
    const double s = g.side;
    const int x0 = static_cast<int>(std::floor((g.min_x - 2 * s) / s));
    const int y0 = static_cast<int>(std::floor((g.min_y - 2 * s) / s));
    const int x1 = static_cast<int>(std::floor((g.max_x + 2 * s) / s));
    const int y1 = static_cast<int>(std::floor((g.max_y + 2 * s) / s));
    Cell* low = g.getCell(x0, y0);
    Cell* high = g.getCell(x1, y1);
    std::cout << "GRID: \n"
              << "Min x: " << g.min_x << " Min y: " << g.min_y << " Max x: " << g.max_x << " Max y: " << g.max_y
              << "\n";
    std::cout << "GRID: \n"
              << "Min x: " << x0 << " Min y: " << y0 << " Max x: " << x1 << " Max y: " << y1 << "\n";
    run.gap = std::make_unique<region>(std::vector<Cell*>{low});
    run.gap->bound();
    std::cout << "GAP: \n"
              << "Min x: " << run.gap->min_x << " Min y: " << run.gap->min_y << " Max x: " << run.gap->max_x
              << " Max y: " << run.gap->max_y << "\n";
    run.top = std::make_unique<region>(std::vector<Cell*>{high});
    run.top->bound();
    std::cout << "TOP: \n"
              << "Min x: " << run.top->min_x << " Min y: " << run.top->min_y << " Max x: " << run.top->max_x
              << " Max y: " << run.top->max_y << "\n";
}

int sampling_run(const Settings& st, Run& run) {
    if (!load(st, run.working)) return 1;
    db& data = *run.working;
    if (!check_layout(data, st.side)) return 1;
    data.side = st.side;
    run.grid = std::make_unique<Grid>(data.min_x, data.min_y, data.max_x, data.max_y, data.side);
    Grid& grid = *run.grid;
    if (st.no_interpolate) {
        std::cout << "Calculating bound without interpolation\n";
        data.set_density(&grid, 0.0);
    } else {
        std::cout << "Calculating bound with interpolation\n";
        data.interpolation(&grid, 0.0, 0, 1);
    }
    std::cout << "Loading UnTra\n\n";
    data.load_untras(st.tau, &grid);
    release_bounds(data);
    grid.print(st.path.c_str());
    corners(run);
    std::cout << "\n";
    grid.max_cell_distance = run.gap->min_distance(run.top.get(), grid.side);
    std::cout << "max_cell_distance = " << grid.max_cell_distance << "\n\n";

    std::cout << "file:" << st.path << "\t"
              << "tau:" << st.tau_text << "\t" << std::setprecision(2) << "diff_tol:" << st.diff << "\t"
              << std::setprecision(1) << "epsilon:" << st.epsilon << "\t" << std::setprecision(3)
              << "delta:" << st.delta_sigma << "\t" << std::setprecision(2) << "side:" << (-100 / st.side) << "% ("
              << grid.side << "m)\t"
              << "TopK:" << st.cl << "\n";

    GlobalVoting(&data, &grid, 0.1);
    std::cout << "\nDB_0 Voting  DONE!" << std::endl;

    run.symbolic = std::make_unique<db>();
    run.symbolic->max_t = data.max_t;
    for (auto& u : data.untras) {
        std::unique_ptr<UnTra> s = SymbolicUnTra(u.get(), &grid, st.tau, st.delta_sigma, st.diff);
        run.symbolic->insert_UnTra(s.get());
    }
    GlobalVoting(run.symbolic.get(), &grid, 0.1);
    std::cout << "SymbolicDB Voting  DONE!" << std::endl;

    run.sample = std::make_unique<db>();
    run.sample->max_t = data.max_t;
    Sampling(run.symbolic.get(), run.sample.get(), &grid, 0.1, st.cl);
    std::cout << "Sampling  DONE!\n" << std::endl;

    const std::string name = run_prefix();
    std::cout << "Sampled IDs:\n" << std::endl;
    bool first = true;
    const int picked = static_cast<int>(run.sample->untras.size());
    for (auto& u : run.sample->untras) {
        std::cout << u->id << std::endl;
        for (auto& t : data.trajectories) {
            if (t->id != u->id) continue;
            // The file holds this run's picks only.
            t->printData(first ? 0 : picked, name.c_str());
            first = false;
            break;
        }
    }
    std::cout << std::endl;
    return 0;
}

int prepared_run(const Settings& st, Run& run) {
    // The reference and the working database hold the same file; it is read (and echoed) once.
    if (!load(st, run.reference)) return 1;
    run.working = copy_loaded(*run.reference);
    db& ref = *run.reference;
    db& work = *run.working;
    if (!check_layout(work, st.side)) return 1;
    const int N = static_cast<int>(work.trajectories.size());
    if ((st.alg == 1 || st.alg == 2) && (st.cl < 1 || st.cl > N))
        return fail("The number of clusters -cl must be from 1 to the number of trajectories, " + std::to_string(N) +
                    "; it is " + std::to_string(st.cl) + "\n");
    ref.side = st.side;
    work.side = st.side;
    std::cout << "N. of trajectories loaded: " << N << "\n\n";
    std::cout << "Semi_static: " << st.semi_static << " static: " << st.static_flag << "\n\n";

    const int d = st.has_density ? st.density : static_cast<int>(std::ceil(N * std::atof(st.min_support.c_str())));
    std::cout << "Density threshold: " << d << "\n";

    run.grid = std::make_unique<Grid>(work.min_x, work.min_y, work.max_x, work.max_y, work.side);
    Grid& grid = *run.grid;
    std::cout << "Min x: " << work.min_x << " Min y: " << work.min_y << " Min t: " << work.min_t
              << " Max x: " << work.max_x << " Max y: " << work.max_y << " Max t: " << work.max_t << "\n";
    std::cout << "Side cell: " << grid.side << "\n";
    std::cout << "Num cells x: " << grid.num_x << "\n";
    std::cout << "Num cells y: " << grid.num_y << "\n";

    if (st.no_interpolate) {
        std::cout << "Calculating bound without interpolation\n";
        ref.set_density(&grid, 0.0);
        work.set_density(&grid, st.epsilon);
    } else {
        std::cout << "Calculating bound with interpolation\n";
        ref.interpolation(&grid, 0.0, d, 1);
        work.interpolation(&grid, st.epsilon, d, 1);
    }

    {
        // Each trajectory's cells are listed once on the traversal grid and counted into the main
        // grid. Only the listed cells carry a mark, so clearing them resets the traversal grid.
        Grid traversal(work.min_x, work.min_y, work.max_x, work.max_y, work.side);
        for (auto& t : work.trajectories) {
            std::vector<Cell*> L = t->locations(&traversal);
            grid.compute_density(L);
            for (Cell* c : L) c->count = 0;
        }
    }

    std::cout << "Loading UnTra\n";
    ref.load_untras(st.tau, &grid);
    release_bounds(ref);
    work.load_untras(st.tau, &grid);
    release_bounds(work);
    std::cout << "Computing Uncertainty\n";
    work.compute_Uncertainty(&ref, &grid);
    run.reference.reset();  // not used after the uncertainty step

    grid.print(st.path.c_str());
    corners(run);
    grid.max_cell_distance = run.gap->min_distance(run.top.get(), grid.side);
    std::cout << " max_cell_distance = " << grid.max_cell_distance << "\n";

    if (st.alg == 1 || st.alg == 2) {
        std::cout << (st.alg == 1 ? "start Tr-FCM" : "start RivOv-E-DED") << "\n";
        Random rng = Random::seeded(st.has_seed ? st.seed : static_cast<unsigned int>(std::time(nullptr)));
        const unsigned int s = static_cast<unsigned int>(N) / static_cast<unsigned int>(st.cl);
        const int init = MyRand(rng, static_cast<int>(s));
        report_fields(st, grid, true, init);
        TRIFCM run_fcm(&work, &grid, run.gap.get(), d, st.diff, st.delta_sigma, st.cl, 2, st.gfunc, st.dfunc, init);
        return 0;
    }

    // CenTra and TX_CenTra over the whole data set.
    report_fields(st, grid, false, 0);
    std::vector<UnTra*> all;
    for (auto& u : work.untras) all.push_back(u.get());
    run.centra = CenTra(all, &work, &grid, st.tau, static_cast<float>(st.delta_sigma), d, st.diff, st.dfunc);
    print_UnTra_jump_Split(st.path + "Centra", &grid, run.centra.get());
    std::cout << "CenTra size" << run.centra->regions.size() << "\t";
    if (st.alg == 4) {
        const float tx_delta_sigma = 160.0f;
        run.tx_centra = TX_CenTra(run.centra.get(), &grid, st.tau, d, tx_delta_sigma);
        report_fields(st, grid, false, 0);
        std::cout << "CenTra size" << run.centra->regions.size() << "\t"
                  << "MergedCenTra size" << run.tx_centra->regions.size() << "\t"
                  << "TXdelta_sigma" << std::setprecision(2) << tx_delta_sigma << "\t" << std::endl;
        print_UnTra_jump_Split(st.path + "TX_CenTra", &grid, run.tx_centra.get());
    }
    std::cout.flush();
    return 0;
}

void help() {
    for (const char* line : kHelp) std::cerr << line;
    std::cerr.flush();
}

void syntax(const char* program) {
    std::cerr << "Syntax:\n\t" << program << " input_file min_support tau [OPTIONS]\n"
              << "\t *** Type -help for help and full list of options ***\n";
    std::cerr.flush();
}

int drive(int argc, char** argv) {
    params.clear();
    reset_write_failures();
    // Entries 0 .. argc; a null entry (the end of a program's own argv) reads as empty text.
    auto entry = [&](int i) -> std::string { return i >= 0 && i <= argc && argv[i] ? argv[i] : ""; };
    if (argc == 2) {
        params[entry(1)] = 1;
        if (params["-help"] != 0) {
            help();
            return -1;
        }
    }
    if (argc < 4) {
        syntax(entry(0).c_str());
        return -1;
    }
    for (int i = 0; i < argc; ++i) params[entry(i)] = i;
    std::cerr << "+ Start..." << std::endl;

    Settings st;
    st.path = entry(1);
    {
        std::ifstream probe(st.path);
        if (!probe) {
            std::cout << "cannot find the file\n";
            std::cout.flush();
            return 1;
        }
    }
    st.min_support = entry(2);
    st.tau_text = entry(3);
    st.tau = std::atoi(st.tau_text.c_str());

    // A value option is read when its word is present and the value test holds: i + 1 <= argc for
    // -cl, -alg and -runID, i + 1 < argc for the others.
    auto at = [&](const char* word) { return params[word]; };
    auto upto = [&](const char* word, int& i) { return (i = at(word)) != 0 && i + 1 <= argc; };
    auto below = [&](const char* word, int& i) { return (i = at(word)) != 0 && i + 1 < argc; };
    int i = 0;
    st.output_table = at("-output_table") != 0;
    if (upto("-cl", i)) st.cl = std::atoi(entry(i + 1).c_str());
    if (upto("-alg", i)) st.alg = std::atoi(entry(i + 1).c_str());
    if (upto("-runID", i)) st.runID = entry(i + 1);
    if (below("-epsilon", i)) st.epsilon = std::atof(entry(i + 1).c_str());
    if (below("-delta_sigma", i)) st.delta_sigma = std::atof(entry(i + 1).c_str());
    if (below("-gfunc", i)) st.gfunc = std::atoi(entry(i + 1).c_str());
    if (below("-dfunc", i)) st.dfunc = std::atoi(entry(i + 1).c_str());
    if (below("-max_n_trajs", i)) st.max_n_trajs = std::atoi(entry(i + 1).c_str());
    if (below("-skip_n_trajs", i)) st.skip_n_trajs = std::atoi(entry(i + 1).c_str());
    if (below("-max_n_points", i)) st.max_n_points = std::atoi(entry(i + 1).c_str());
    if (below("-diff", i)) st.diff = std::atof(entry(i + 1).c_str());
    st.smallest_regions = at("-smallest_regions") != 0;
    if (below("-static", i)) {
        st.static_flag = 1;
        st.static_value = entry(i + 1);
    }
    st.print_density = at("-print_density") != 0;
    if (at("-semi_static") != 0) st.semi_static = 1;
    st.no_interpolate = at("-no_interpolate") != 0;
    if (below("-side", i)) st.side = std::atof(entry(i + 1).c_str());
    if (below("-seed", i)) {
        st.has_seed = true;
        st.seed = static_cast<unsigned int>(std::atoi(entry(i + 1).c_str()));
    }
    if (below("-threads", i)) st.threads = std::atoi(entry(i + 1).c_str());
    if ((i = at("-density")) != 0) {
        st.has_density = true;
        st.density = std::atoi(entry(i + 1).c_str());
    }

    if (st.side == 0 && at("-side") != 0) {
        std::cout << "##########The grid side must be greater than 0!\n";
        std::cout.flush();
        return 1;
    }
    const bool runs = st.alg >= 1 && st.alg <= 5;
    if (runs && st.tau < 1)
        return fail("The number of time slices tau must be at least 1; it is " + std::to_string(st.tau) + "\n");
    if ((st.alg == 1 || st.alg == 2) && st.gfunc != 1 && st.gfunc != 2 && st.gfunc != 3 && st.gfunc != 11)
        return fail("-gfunc must be 1, 2, 3 or 11; it is " + std::to_string(st.gfunc) + "\n");
    if (st.alg >= 1 && st.alg <= 4 && st.dfunc != 1 && st.dfunc != 2)
        return fail("-dfunc must be 1 or 2; it is " + std::to_string(st.dfunc) + "\n");
    if (st.threads < 0) return fail("-threads must be 0 (all hardware threads) or more; it is " +
                                    std::to_string(st.threads) + "\n");
    set_thread_count(st.threads);

    std::cout << "\nLoading TD..." << std::endl;
    if (!runs) return 0;

    Run run;
    int result;
    if (st.alg == 5)
        result = sampling_run(st, run);
    else
        result = prepared_run(st, run);
    std::cout.flush();
    if (result == 0 && write_failures() > 0) result = 1;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return drive(argc, argv);
    } catch (const RunAborted&) {
        std::cout.flush();
        return 1;
    } catch (const std::bad_alloc&) {
        std::cout.flush();
        return fail("The run ran out of memory\n");
    }
}

}  // namespace untra

extern "C" UNTRA_API int UNTRA_CALL RivOv_E_DED(const char* file_name, const char* result_stem, double min_support,
                                                int tau, double diff, double epsilon, double delta_sigma, int side,
                                                int cl) {
    using namespace untra;
    if (!file_name || !result_stem) {
        std::cerr << "RivOv_E_DED: the trajectory file name and the result stem must not be null\n";
        std::cerr.flush();
        return 1;
    }
    try {
        const std::string path = RunPath + file_name;
        std::unique_ptr<char*[], void (*)(char**)> v(
            CreateInParamsStr(path.c_str(), min_support, tau, diff, epsilon, delta_sigma, side, 3, 2, cl, 2),
            ReleaseInParamsStr);
        GlobalMSG = result_stem;
        untra::main(19, v.get());
    } catch (...) {
        std::cerr << "RivOv_E_DED: the run stopped on an internal error\n";
        std::cerr.flush();
    }
    return 1;
}
