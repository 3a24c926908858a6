// The options of a run: every option of the command line as a typed field with its default.
//
//   untra::Options o;
//   o.algorithm = untra::Algorithm::RivOvEDED;
//   o.distance = untra::TrajectoryDistance::ERP;
//   o.min_support = 0.05;  o.tau = 20;  o.clusters = 4;  o.epsilon = 50000;  o.seed = 11;
//   for (const auto& p : untra::validate(o)) std::cerr << p.message;
//
// untra::parse_command_line turns an argument vector into Options by the program's own rules.
#ifndef UNTRA_OPTIONS_HPP
#define UNTRA_OPTIONS_HPP

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace untra {

enum class Algorithm : int { TrFCM = 1, RivOvEDED = 2, CenTra = 3, TXCenTra = 4, TSampling = 5 };

// Distance between two uncertain trajectories in the clustering (-gfunc).
enum class TrajectoryDistance : int {
    Euclidean = 1,            // distance of the sample regions' extents, slice by slice
    Combined = 2,             // 0.8 (1 - intuitionistic similarity) + 0.2 ERP
    ERP = 3,                  // edit distance with real penalty; RivOv-E-DED's centroid trajectories
    DTW = 4,                  // dynamic time warping of the real samples; centroid trajectories as ERP
    NormalizedEuclidean = 11  // Euclidean, normalised by the maximal cell distance
};

// Distance between two sample regions inside ERP and the centroid growth (-dfunc).
enum class RegionDistance : int {
    ExtentGap = 1,            // the gap between the regions' extents
    ExtentDissimilarity = 2,  // 0 for equal extents, at most 1
    CentredGap = 3            // the gap between the extents plus 1/20 of the distance of their centres
};

// The time frame of the slices (-time): one frame for all trajectories (the database's time span),
// or each trajectory's own times taken from its first to its last sample.
enum class TimeFrame : int {
    Common = 0,  // the default
    Own = 1,     // every trajectory's times rescaled to [0, 1] before its slices are cut
    Unknown = 2  // a word other than common or own, which validate rejects
};

// What a derived cell side (no -side, or -side -n) is measured on (-extent).
enum class ExtentRule : int {
    Full = 0,    // the extent of all samples (the default)
    Robust = 1,  // the range from the 1st to the 99th percentile of the sample coordinates
    Unknown = 2  // a word other than full or robust, which validate rejects
};

// What a run tells while it works, through Options::progress.
struct Progress {
    enum class Kind { Stage, Iteration };
    Kind kind = Kind::Stage;
    std::string stage;      // Stage: the stage just finished ("bounds", "densities", "uncertain trajectories",
                            // "uncertainty", "clustering", "centroid", "voting", "sampling")
    int iteration = 0;      // Iteration: its number (1, 2, ...) and the change of its membership pass
    double change = 0.0;
    double elapsed = 0.0;   // wall-clock seconds since the run's first stage began
};

// How the initial centroids of a clustering are chosen (-init).
enum class Init : int {
    Even = 0,   // the trajectories at positions init, init + N/C, ... (the default)
    Spread = 1,  // k-means++ under the run's own trajectory distance; empty clusters re-seeded
    Unknown = 2  // a word other than even or spread, which validate rejects
};

// The most starts a clustering run makes (-restarts).
constexpr int kMaxRestarts = 10000;
// The fuzzy validity index by which -cl auto (or FROM:TO) chooses the number of clusters (-cl_index).
enum class ClusterIndex : int {
    XieBeni = 0,     // J over N times the smallest centroid distance: lowest wins
    Silhouette = 1,  // fuzzy silhouette on the centroids: highest wins
    Unknown = 2      // a word other than xb or fs, which validate rejects
};

struct Options {
    // The input's name as given: it starts the names of the echo, grid and CenTra files and is
    // printed in the report ("file:..."). Empty for tracks held in memory that are not written.
    std::string input;

    Algorithm algorithm = Algorithm::TrFCM;                         // -alg
    double min_support = 0.0;                                        // positional
    int tau = 0;                                                     // positional, time slices
    int clusters = 2;                                                // -cl (-alg 5: trajectories to pick)
    // -cl FROM:TO (or -cl auto, 2:12): every number of clusters from `clusters` to this one is run
    // and the one of the best validity index kept; 0: `clusters` alone. -alg 1 and 2 only.
    int clusters_to = 0;
    ClusterIndex cluster_index = ClusterIndex::XieBeni;              // -cl_index xb|fs
    double epsilon = 0.0;                                            // -epsilon
    // -epsilon_own F: every trajectory widened by F times its own scatter (db/scatter.h), at least
    // -epsilon; 0: every trajectory by -epsilon alone.
    double epsilon_own = 0.0;
    // -growth_scatter F: a cluster's centroid grows from its members whose own scatter
    // (db/scatter.h) is at most F cell sides or the median scatter of all trajectories, whichever
    // is more (from all of them when none is); 0: from all members.
    double growth_scatter = 0.0;
    double diff = 0.0;                                               // -diff
    double delta_sigma = -1.0;                                       // -delta_sigma
    std::optional<double> side;                                      // -side; unset: 1/100 of the longer extent
    TrajectoryDistance distance = TrajectoryDistance::Combined;      // -gfunc
    RegionDistance region_distance = RegionDistance::ExtentDissimilarity;  // -dfunc
    std::optional<int> density;                                      // -density; unset: ceil(N * min_support)
    std::string run_id = "runID";                                    // -runID, stem of the result files
    bool interpolate = true;                                         // !-no_interpolate
    std::optional<uint32_t> seed;                                    // -seed; unset: the clock
    int threads = 0;                                                 // -threads; 0: all hardware threads
    Init init = Init::Even;                                          // -init even|spread
    int restarts = 1;                                                // -restarts R: starts, the lowest J kept (1 to kMaxRestarts)
    int max_iter = 10;                                               // -max_iter N: membership passes of a start at most
    // -keep_best: a start keeps the memberships of its pass of the lowest J and stops once three
    // passes in a row have not lowered it or a J comes back, so that centroid growth that cycles
    // ends at its best pass.
    bool keep_best = false;
    // -medoids: -alg 1 and 2 search with medoids (trajectories of the data as the clusters' centres,
    // each moved to its member of the lowest J) and grow the centroids from the partition found, so
    // that J never rises and the starts end at its minima.
    bool medoids = false;
    // -squares: -gfunc 4 aligns by the least mean square of the region distances instead of their
    // mean, so that J weighs a trajectory far off a centroid as k-means' sum of squares does.
    bool squares = false;
    std::optional<double> max_memory;                                // -max_memory BYTES; unset: half the machine's memory
    std::optional<double> max_output;                                // -max_output BYTES; unset: 4 GB
    TimeFrame time = TimeFrame::Common;                              // -time common|own
    ExtentRule extent = ExtentRule::Full;                            // -extent full|robust
    // -preset NAME: the name of the preset parse_command_line applied (apply_preset); empty for none.
    std::string preset;

    // Called on the run's own thread after every stage and every iteration; may be empty.
    std::function<void(const Progress&)> progress;
    // When set, the run stops with Status::Cancelled at its next stage or iteration once *cancel is true.
    const std::atomic<bool>* cancel = nullptr;

    // Accepted and without effect on the results; the last two are echoed in the report.
    int max_n_trajs = 1073741824;
    int max_n_points = 1073741824;
    int skip_n_trajs = 0;
    bool output_table = false;
    bool smallest_regions = false;
    bool print_density = false;
    bool semi_static = false;
    std::optional<std::string> static_value;  // -static VALUE

    // The positional values as they were written, for the report ("density:0.05", "tau:20"). When
    // empty the report writes min_support with "%g" and tau in decimal.
    std::string min_support_text;
    std::string tau_text;
};

// One reason why a run cannot start with the given options.
struct Problem {
    enum class Kind {
        ZeroSide, Tau, Distance, RegionDistance, Threads, Clusters, Algorithm, Init,
        Restarts,    // below 1 or above kMaxRestarts
        MaxIter,     // -max_iter below 1
        ClusterIndex,  // -cl_index neither xb nor fs
        Side,        // -side infinite or NaN
        MinSupport,  // NaN or negative, where it makes the density threshold
        Epsilon,     // NaN, negative or infinite
        Budget,      // -max_memory or -max_output NaN or negative
        Range,       // an integer option or tau written beyond the range of its type
        Density,     // -density NaN or negative
        Time,        // -time other than common or own
        Extent,      // -extent other than full or robust
        Preset       // -preset other than robust
    };
    Kind kind;
    std::string message;  // one line, with its end of line
};

// Sets every option the preset `name` recommends; false (and nothing changed) for an unknown name.
// "robust": RivOv-E-DED's centroid trajectories with dynamic time warping (-alg 2 -gfunc 4) over the
// gap between extents with its tie broken by their centres (-dfunc 3), each trajectory in its own time frame (-time own), -delta_sigma
// 0.5, -diff 0, -init spread and -restarts 5.
bool apply_preset(Options& options, const std::string& name);

// What the program does with an argument vector.
struct CommandLine {
    enum class Action { Run, Help, Syntax, Version };
    Action action = Action::Syntax;
    Options options;
    std::string program;  // entry 0, for the syntax text

    // What the program writes besides the result files (empty: not written).
    std::string gis_file;          // -gis FILE: GIS layers, the driver chosen by the extension
    std::string crs;               // -crs CRS: the layers' CRS (else the .prj beside the input)
    std::string svg_file;          // -svg FILE: a picture of the run
    std::string memberships_file;  // -memberships FILE: the N x C memberships as CSV
    bool progress = false;         // -progress: stage and iteration lines on the error stream

    // What the words themselves refuse, before the checks of validate: an integer option or tau
    // beyond its type's range, a NaN or negative -density. In the order the options are read.
    std::vector<Problem> problems;
    // "warning: unknown option W" lines (with the nearest option when one is close) for the words
    // past the positionals that are written as options and are none of the program's.
    std::vector<std::string> warnings;
    // When a word written as an option stands among entries 1 to 3, the line that says the
    // positionals come first; it holds for entry 1 only when no file has that name
    // (positionals_unless_file).
    std::string positionals_line;
    bool positionals_unless_file = false;
};

// Reads an argument vector by the program's rules: entries 0 .. argc, a null entry at argc reading as
// empty text; the later of two occurrences of a word wins; values read like atoi/atof; a value missing
// at the end is ignored except for -cl, -alg, -runID and -density, which then read an empty value.
// An integer beyond its type's range is not cut to its low bits: it is kept as a problem, and so is a
// NaN or negative -density; a -density beyond the int range is held at 2147483647. Never throws.
CommandLine parse_command_line(int argc, const char* const* argv);

// Every problem of the options that is known before the data is read, in the order the program
// reports them (it reports the first).
std::vector<Problem> validate(const Options& options);

}  // namespace untra

#endif
