// The bodies of the fuzz targets: the loader on arbitrary bytes, the option parser on arbitrary
// argument vectors, and a whole small run on arbitrary small files. The libFuzzer programs in this
// folder call them, and so does the unit test that replays the seed corpora and every input a fuzzer
// has found (tests/fuzz/<target>/). Each returns 0; a broken property stops the process.
#ifndef UNTRA_FUZZ_TARGETS_H
#define UNTRA_FUZZ_TARGETS_H

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "db.h"
#include "db/load.h"
#include "files/result_folder.h"
#include "grid.h"
#include "untra/options.hpp"
#include "untra/run.hpp"
#include "untra/track.hpp"

namespace untra_fuzz {

[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

inline void expect(bool holds, const char* what) {
    if (!holds) broken(what);
}

// An error of the loader is one line, ending with its end of line, naming the file and the record.
inline void check_load(const untra::TrackFile& f, const char* name) {
    for (const untra::Track& t : f.tracks)
        for (const untra::Track::Sample& s : t.samples)
            expect(std::isfinite(s.t) && std::isfinite(s.x) && std::isfinite(s.y), "a loaded value is not finite");
    if (!f.error.empty()) {
        expect(f.error.back() == '\n' && f.error.find('\n') == f.error.size() - 1, "a loader error is not one line");
        expect(f.error.rfind(std::string(name) + ": record ", 0) == 0, "a loader error does not name its record");
    }
}

// The file read a piece at a time (pieces of `piece` bytes) gives the records, offsets and fault of
// the whole-file loader.
inline void check_pieces(const std::string& path, size_t piece) {
    std::vector<uint64_t> offsets;
    uint64_t size = 0;
    const untra::TrackFile whole = untra::load_track_file_at(path, offsets, size);
    untra::Tracks got;
    const untra::TrackIndex index = untra::scan_track_file(path, piece, [&](const untra::Tracks& t, size_t first) {
        expect(first == got.size(), "a piece's records are not numbered on from the last");
        got.insert(got.end(), t.begin(), t.end());
    });
    expect(index.error == whole.error, "a piece-by-piece read has another fault");
    expect(index.offsets == offsets, "a piece-by-piece read has other record offsets");
    expect(!whole.error.empty() || index.size == size, "a piece-by-piece read has another size");
    expect(got.size() == whole.tracks.size(), "a piece-by-piece read has other records");
    for (size_t r = 0; r < got.size(); ++r) {
        expect(got[r].id == whole.tracks[r].id && got[r].samples.size() == whole.tracks[r].samples.size(),
               "a piece-by-piece record differs");
        for (size_t k = 0; k < got[r].samples.size(); ++k)
            expect(std::memcmp(&got[r].samples[k], &whole.tracks[r].samples[k], sizeof(untra::Track::Sample)) == 0,
                   "a piece-by-piece sample differs");
    }
}

// The loader on the bytes as a file's text, whole and a piece at a time.
inline int loader(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    untra::TrackFile f = untra::load_tracks_from_text(text, "in.txt");
    expect(f.opened, "a text is always opened");
    check_load(f, "in.txt");
    // On a memory file system where there is one: the check reads the file three times.
    char path[] = "/dev/shm/untra_fuzz_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        std::memcpy(path, "/tmp/untra_fuzz_XXXXXX", sizeof "/tmp/untra_fuzz_XXXXXX");
        fd = mkstemp(path);
    }
    if (fd < 0) return 0;
    const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    if (written) {
        check_pieces(path, 8 + size % 61);
        check_pieces(path, 512);
    }
    std::remove(path);
    return 0;
}

// The parser and the checks on an argument vector: the bytes split at zero bytes, at most 64 entries,
// with the null entry at argc that a program's own argv has. Every line is one line, and no integer
// is taken with fewer bits than it was written with.
inline int options(const uint8_t* data, size_t size) {
    std::vector<std::string> words(1);
    for (size_t i = 0; i < size && words.size() <= 64; ++i) {
        if (data[i] == 0)
            words.emplace_back();
        else
            words.back() += static_cast<char>(data[i]);
    }
    std::vector<const char*> argv;
    for (const std::string& w : words) argv.push_back(w.c_str());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());
    const untra::CommandLine cl = untra::parse_command_line(argc, argv.data());
    auto one_line = [](const std::string& s) { return !s.empty() && s.back() == '\n' && s.find('\n') == s.size() - 1; };
    for (const untra::Problem& p : untra::validate(cl.options)) expect(one_line(p.message), "a problem is not one line");
    for (const untra::Problem& p : cl.problems) expect(one_line(p.message), "a problem of a word is not one line");
    for (const std::string& w : cl.warnings) {
        expect(one_line(w), "a warning is not one line");
        expect(w.rfind("warning: unknown option -", 0) == 0, "a warning names no word written as an option");
    }
    expect(cl.positionals_line.empty() || one_line(cl.positionals_line), "the line of the positionals is not one line");
    // No integer is cut to its low bits: unless a word was refused, every integer option and tau
    // hold the number their text starts with.
    bool refused = false;
    for (const untra::Problem& p : cl.problems) refused = refused || p.kind == untra::Problem::Kind::Range;
    if (cl.action == untra::CommandLine::Action::Run && !refused) {
        auto last = [&](const char* word) {
            int at = 0;
            for (int i = 0; i < argc; ++i)
                if (words[static_cast<size_t>(i)] == word) at = i;
            return at;
        };
        auto value_text = [&](int i) { return i <= argc && argv[static_cast<size_t>(i)] ? argv[static_cast<size_t>(i)] : ""; };
        auto holds = [&](const std::string& text, long long field, const char* what) {
            errno = 0;
            const long long n = std::strtoll(text.c_str(), nullptr, 10);
            expect(errno != ERANGE && n == field, what);
        };
        holds(words[3], cl.options.tau, "tau is not the number of its text");
        const struct {
            const char* word;
            bool at_argc;  // the value may stand at argc
            long long field;
        } ints[] = {
            {"-cl", true, cl.options.clusters},
            {"-alg", true, static_cast<int>(cl.options.algorithm)},
            {"-gfunc", false, static_cast<int>(cl.options.distance)},
            {"-dfunc", false, static_cast<int>(cl.options.region_distance)},
            {"-max_n_trajs", false, cl.options.max_n_trajs},
            {"-skip_n_trajs", false, cl.options.skip_n_trajs},
            {"-max_n_points", false, cl.options.max_n_points},
            {"-threads", false, cl.options.threads},
            {"-restarts", false, cl.options.restarts},
            {"-max_iter", false, cl.options.max_iter},
        };
        for (const auto& k : ints) {
            const int i = last(k.word);
            // "-cl auto" stands for the range 2:12; "-cl FROM:TO" reads FROM as the number.
            const bool words_not_number = std::string(k.word) == "-cl" && std::string(value_text(i + 1)) == "auto";
            if (i != 0 && (k.at_argc ? i + 1 <= argc : i + 1 < argc) && !words_not_number)
                holds(value_text(i + 1), k.field, "an integer option is not the number of its text");
        }
        const int s = last("-seed");
        if (s != 0 && s + 1 < argc) {
            const long long n = std::strtoll(words[static_cast<size_t>(s) + 1].c_str(), nullptr, 10);
            expect(n >= INT32_MIN && n <= static_cast<long long>(UINT32_MAX) && cl.options.seed &&
                       *cl.options.seed == static_cast<uint32_t>(n),
                   "the seed is not the number of its text");
        }
    }
    if (cl.options.density) expect(*cl.options.density >= 0, "a negative -density was taken");
    // The line that tells where the files of a stem with ".." go is one line whatever the stem.
    const std::string& stem = cl.options.run_id;
    if (const std::optional<std::string> line = untra::stem_with_parent(stem, untra::result_prefix("./", stem)))
        expect(!line->empty() && line->back() == '\n' && line->find('\n') == line->size() - 1,
               "the line of a stem with .. is not one line");
    return 0;
}

inline double raw_double(const uint8_t* b) {
    double v;
    std::memcpy(&v, b, sizeof v);
    return v;
}

// A whole run on one thread, its options taken from the first 16 bytes and its trajectories from the
// rest, read as a file: tau 1 to 8, 1 to 4 clusters (or a range of them), -keep_best, -max_iter,
// restarts, -medoids and -squares, -time own, -epsilon_own and -growth_scatter, every algorithm and
// distance, and sides, tolerances and supports from tables of ordinary and extreme values (or the
// raw bytes of a double).
inline int run(const uint8_t* data, size_t size) {
    uint8_t h[16] = {0};
    const size_t head = size < sizeof h ? size : sizeof h;
    std::memcpy(h, data, head);
    const std::string text(reinterpret_cast<const char*>(data) + head, size - head);
    untra::TrackFile f = untra::load_tracks_from_text(text, "in.txt");
    check_load(f, "in.txt");
    if (!f.error.empty() || f.tracks.size() > 24) return 0;
    size_t samples = 0;
    for (const untra::Track& t : f.tracks) samples += t.samples.size();
    if (samples > 128) return 0;

    static const double epsilons[] = {0, 0.5, 1, 3, 10, 100, 1e4, 1e12, 1e300, -1};
    static const double sides[] = {-100, -10, -3, -1, 1, 0.5, 2, 10, 1000, 1e-3, 1e300, 0};
    static const double supports[] = {0, 0.05, 0.1, 0.5, 1, 2, 1e9, 1e300};
    static const double diffs[] = {0, 0.5, 1, -1, 1e300, -1e300, NAN, INFINITY};
    static const double sigmas[] = {-1, 0.5, 0, 1, 1e300, -1e300, NAN, -INFINITY};
    static const untra::TrajectoryDistance distances[] = {
        untra::TrajectoryDistance::Euclidean, untra::TrajectoryDistance::Combined, untra::TrajectoryDistance::ERP,
        untra::TrajectoryDistance::NormalizedEuclidean};

    untra::Options o;
    o.algorithm = static_cast<untra::Algorithm>(1 + h[0] % 5);
    o.tau = 1 + h[1] % 8;
    o.clusters = 1 + h[2] % 4;
    o.distance = distances[h[3] % 4];
    o.region_distance = static_cast<untra::RegionDistance>(1 + (h[3] >> 2) % 2);
    o.interpolate = ((h[3] >> 3) & 1) == 0;
    // The high bits of h[3]: the medoid search, the squared alignment and dynamic time warping.
    o.medoids = ((h[3] >> 5) & 1) != 0;
    o.squares = ((h[3] >> 6) & 1) != 0;
    if ((h[3] >> 7) & 1) o.distance = untra::TrajectoryDistance::DTW;
    // A density of 31 stands for one held at the int range, which makes no cell dense.
    if ((h[3] >> 4) & 1) o.density = (h[6] >> 3) == 31 ? INT32_MAX : h[6] >> 3;
    const size_t ne = sizeof epsilons / sizeof *epsilons, ns = sizeof sides / sizeof *sides;
    o.epsilon = h[4] % (ne + 1) == ne ? raw_double(h + 8) : epsilons[h[4] % (ne + 1)];
    const unsigned side_choice = h[5] % (ns + 2);
    if (side_choice == ns)
        o.side = raw_double(h + 8);
    else if (side_choice < ns)
        o.side = sides[side_choice];
    // The other bits of h[2]: -keep_best, -max_iter 2, two restarts, and (for the clusterings) a
    // range of 2 to 2..5 clusters.
    o.keep_best = ((h[2] >> 2) & 1) != 0;
    if ((h[2] >> 3) & 1) o.max_iter = 2;
    if ((h[2] >> 4) & 1) o.restarts = 2;
    if (((h[2] >> 5) & 1) && (o.algorithm == untra::Algorithm::TrFCM || o.algorithm == untra::Algorithm::RivOvEDED)) {
        o.clusters = 2;
        o.clusters_to = 2 + (h[2] >> 6);
    }
    o.min_support = supports[h[6] % 8];
    o.diff = diffs[h[7] % 8];
    o.delta_sigma = sigmas[(h[7] >> 3) % 8];
    // The high bits of h[7]: each trajectory in its own time frame with the centred gap, and each
    // trajectory's own scatter (its widening and the centroids' growth from the certain members).
    if ((h[7] >> 6) & 1) {
        o.time = untra::TimeFrame::Own;
        o.region_distance = untra::RegionDistance::CentredGap;
    }
    if ((h[7] >> 7) & 1) {
        o.epsilon_own = 1;
        if (o.algorithm == untra::Algorithm::TrFCM || o.algorithm == untra::Algorithm::RivOvEDED) o.growth_scatter = 2;
    }
    o.seed = 1;
    o.threads = 1;
    o.max_output = 1e6;
    if (!untra::validate(o).empty()) return 0;
    // The work of a run grows with the cells of its rectangles, which a small file can make huge: a
    // few segments crossing thousands of grid lines, each rectangle widened over the whole grid. A
    // run whose rectangles would visit more than 1e7 cells (or whose grid has more than 1e5 cells)
    // goes only as far as the memory check, which a budget of 0 makes refuse it.
    o.max_memory = 64e6;
    {
        double lo_x = INFINITY, lo_y = INFINITY, hi_x = -INFINITY, hi_y = -INFINITY;
        for (const untra::Track& t : f.tracks)
            for (const untra::Track::Sample& s : t.samples) {
                lo_x = std::fmin(lo_x, s.x), hi_x = std::fmax(hi_x, s.x);
                lo_y = std::fmin(lo_y, s.y), hi_y = std::fmax(hi_y, s.y);
            }
        const untra::GridLayout lay = untra::GridLayout::plan(lo_x, lo_y, hi_x, hi_y, o.side.value_or(0.0));
        if (lay.status == untra::GridLayout::Ok) {
            const double side = lay.side;
            const double reach = 2 * o.epsilon / side + 2;
            const double area = std::fmin(lay.cell_count, reach * reach);
            double rectangles = 0;
            for (const untra::Track& t : f.tracks)
                for (size_t k = 0; k < t.samples.size(); ++k) {
                    rectangles += 1;
                    if (k + 1 < t.samples.size())
                        rectangles += std::fabs(std::floor(t.samples[k + 1].x / side) - std::floor(t.samples[k].x / side)) +
                                      std::fabs(std::floor(t.samples[k + 1].y / side) - std::floor(t.samples[k].y / side));
                }
            if (lay.cell_count > 1e5 || !(rectangles * area <= 1e7)) o.max_memory = 0;
        }
    }
    const size_t N = f.tracks.size();
    try {
        const untra::Result r = untra::run(f.tracks, o);
        const untra::Preparation& p = r.preparation;
        const size_t cells = static_cast<size_t>(p.last_col - p.first_col + 1) *
                             static_cast<size_t>(p.last_row - p.first_row + 1);
        expect(r.cell_counts.size() == cells, "the cell counts do not cover the grid");
        if (o.algorithm == untra::Algorithm::TrFCM || o.algorithm == untra::Algorithm::RivOvEDED) {
            expect(r.assignment.size() == N, "the assignment does not cover every trajectory");
            // A range of cluster numbers assigns to the number it chose.
            int clusters = o.clusters;
            if (o.clusters_to != 0) {
                expect(r.chosen_row >= 0 && static_cast<size_t>(r.chosen_row) < r.validity.size(),
                       "a range of cluster numbers chose no row");
                clusters = r.validity[static_cast<size_t>(r.chosen_row)].clusters;
                expect(clusters >= o.clusters && clusters <= o.clusters_to, "the chosen number of clusters is out of its range");
            }
            for (int a : r.assignment) expect(a >= 0 && a < clusters, "a cluster index is out of range");
        }
        for (int s : r.sampled) expect(s >= 0 && static_cast<size_t>(s) < N, "a sampled position is out of range");
    } catch (const untra::Error&) {
        // A refused run: what the fuzzer looks for is a crash, a hang or a broken property.
    }
    return 0;
}

}  // namespace untra_fuzz

#endif
