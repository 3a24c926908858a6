// The export, its argument vector, and the run driver: argument vector -> Options -> run -> writers.
#include "main.h"

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include "db.h"
#include "db/centra.h"
#include "db/load.h"
#include "files/result_folder.h"
#include "files/sink.h"
#include "grid.h"
#include "output/on_request.h"
#include "output/report.h"
#include "output/result_files.h"
#include "run/budget.h"
#include "run/spread_run.h"
#include "untra/run.hpp"
#include "untra/untra.h"
#include "utilities.h"
#include "utilities/ranks.h"
#include "utilities/threads.h"

namespace untra {

#if defined(_WIN32)
// Names are joined to this by plain concatenation, so it must end in a separator.
const std::string RunPath = "c:\\Velmar\\IO\\";
#else
const std::string RunPath = "./";
#endif

namespace {

std::string format(const char* fmt, double v) {
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, fmt, v);
    // snprintf returns the length the full text needs, so text that does not fit is formatted
    // again in a buffer of that length plus the terminating zero.
    if (n >= 0 && static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::snprintf(big.data(), big.size(), fmt, v);
    return std::string(big.data(), static_cast<size_t>(n));
}

char* copy_text(const std::string& s) {
    // Allocated with new[], to match the delete[] in ReleaseInParamsStr.
    char* p = new char[s.size() + 1];
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
}

}  // namespace

// Builds a command line as the driver would receive it: a program name, three positional words and
// eight option pairs, 20 entries in all. An alg outside 1 to 5 takes the first name, but its
// number is still passed on for the parser to judge. Reals are rounded to three decimals, so a
// diff of 0.0004 arrives as 0.000.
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
    // There is no null entry at the end: callers must pass 19, the index of the last entry, as
    // argc.
    char** v = new char*[20];
    for (int i = 0; i < 20; ++i) v[i] = copy_text(entries[i]);
    return v;
}

// Frees exactly the 20 entries that CreateInParamsStr makes, so no other array may be passed; null
// is accepted.
void ReleaseInParamsStr(char** v) {
    if (!v) return;
    for (int i = 0; i < 20; ++i) delete[] v[i];
    delete[] v;
}

std::string signal_name(int signal) {
    switch (signal) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
    }
    return "signal " + std::to_string(signal);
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
};

const char* const kMoreHelp[] = {
    "More options: \n",
    "\t -seed NN\t(default value = the clock)\n",
    "\t -threads NN\t(default value = 0: all hardware threads)\n",
    "\t -init even|spread\t(default value = even)\n",
    "\t -restarts NN\t(default value = 1)\n",
    "\t -max_iter NN\t(default value = 10)\n",
    "\t -keep_best\t(default value = OFF)\n",
    "\t -medoids\t(default value = OFF: the passes move medoids, the centroids grown from their clusters)\n",
    "\t -squares\t(default value = OFF: -gfunc 4 aligns by the least mean square of the region distances)\n",
    "\t -cl auto|FROM:TO\t(the number of clusters chosen by -cl_index; auto = 2:12)\n",
    "\t -cl_index xb|fs\t(default value = xb: Xie-Beni; fs: fuzzy silhouette)\n",
    "\t -time common|own\t(default value = common)\n",
    "\t -extent full|robust\t(default value = full)\n",
    "\t -epsilon_own NN\t(default value = 0: every trajectory widened by -epsilon)\n",
    "\t -growth_scatter NN\t(default value = 0: every member grows its centroid)\n",
    "\t -preset robust\t(the recommended settings; options given beside it override them)\n",
    "\t -max_memory BYTES\t(default value = half the machine's memory)\n",
    "\t -max_output BYTES\t(default value = 4 GB)\n",
    "\t -gis FILE\t(GIS layers: .gpkg, .geojson, .shp or .csv)\n",
    "\t -crs CRS\t(default value = the .prj beside the input)\n",
    "\t -svg FILE\t(a picture of the run)\n",
    "\t -memberships FILE\t(the memberships as CSV)\n",
    "\t -progress\t(default value = OFF)\n",
    "\t -help, -h, --help\t(this list); --version\n",
    "------------------------------------------------------------\n",
};

// Why the input file cannot be read; nothing when it can.
std::optional<std::string> unreadable_input(const std::string& path) {
    errno = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return system_reason(errno ? errno : ENOENT);
    struct stat st;
    const bool folder = ::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode);
    std::fclose(f);
    if (folder) return system_reason(EISDIR);
    return std::nullopt;
}

// Shows the line that stops the run.
DriveOutcome fail(std::ostream& err, const std::string& line) {
    err << line;
    err.flush();
    return DriveOutcome::failed;
}

// The records of a spread run's block, bytes [begin, end) of the file: `count` of them, or a
// failure naming the process that could not read them.
Tracks read_block(const std::string& path, uint64_t begin, uint64_t end, size_t count, int process) {
    TrackFile f = load_track_bytes(path, begin, end);
    if (!f.opened)
        throw Error(Status::FileNotFound, "cannot open the file " + path + " on process " + std::to_string(process) + "\n");
    // The first process counted these records in its scan, so a different number now means the
    // bytes are no longer the ones scanned.
    if (!f.error.empty() || f.tracks.size() != count)
        throw Error(Status::BadInput, path + ": the file changed while the run's processes read it\n");
    return std::move(f.tracks);
}

// The pieces in which the first process of a spread run reads the file.
constexpr size_t kPieceBytes = size_t(16) << 20;

// The first process's side of serve(): the message that starts the others (once), and the outcome
// that ends them.
class Workers {
public:
    // Sent as the first value of the starting message. serve() acts only on Spread; after the
    // other two it goes straight to waiting for the status.
    enum Mode : int { Stop = 0, Spread = 1, Alone = 2 };

    explicit Workers(Ranks* r) : ranks_(r) {}
    bool active() const { return ranks_ != nullptr; }
    Ranks* ranks() const { return ranks_; }
    void start(const std::string& message) {
        if (!ranks_ || started_) return;
        std::string m = message;
        ranks_->broadcast(m, 0);
        started_ = true;
    }
    void start_alone() {
        Packer p;
        p.put<int>(Alone);
        start(p.bytes);
    }
    // `signal`: the signal that stopped an interrupted run, for the others' exit status.
    DriveOutcome finish(DriveOutcome outcome, int signal) {
        if (!ranks_) return outcome;
        Packer stop;
        stop.put<int>(Stop);
        start(stop.bytes);
        Packer p;
        p.put<int>(static_cast<int>(outcome));
        p.put<int>(signal);
        ranks_->broadcast(p.bytes, 0);
        ranks_ = nullptr;
        return outcome;
    }

private:
    Ranks* ranks_;
    bool started_ = false;
};

// The records of a trajectory file read when a writer needs them, by the offsets of a scan: the
// tracks of a run spread over processes, which the first process does not hold.
class FileTracks : public TrackSource {
public:
    // The index is held by reference and must outlive this object; the path is copied.
    FileTracks(const std::string& path, const TrackIndex& index) : path_(path), index_(index) {}
    ~FileTracks() override {
        if (file_) std::fclose(file_);
    }
    void fetch(const std::vector<int>& positions, std::vector<const Track*>& out, Tracks& storage) const override {
        // Runs of consecutive positions are read as one range; the ranges are read in turn and
        // their records converted together.
        if (!file_) file_ = std::fopen(path_.c_str(), "rb");
        if (!file_) throw Error(Status::FileNotFound, "cannot open the file " + path_ + "\n");
        const size_t N = index_.offsets.size();
        std::string text, piece;
        for (size_t k = 0; k < positions.size();) {
            // Positions 4, 5, 6, 9 become two reads, records 4 to 6 and record 9.
            size_t j = k + 1;
            while (j < positions.size() && positions[j] == positions[j - 1] + 1) ++j;
            const size_t a = static_cast<size_t>(positions[k]), b = static_cast<size_t>(positions[j - 1]) + 1;
            // A range ends where the next record begins, or at the end of the file for the last
            // record.
            const uint64_t from = index_.offsets[a], to = b < N ? index_.offsets[b] : index_.size;
            piece.resize(static_cast<size_t>(to - from));
            if (std::fseek(file_, static_cast<long>(from), SEEK_SET) != 0 ||
                std::fread(&piece[0], 1, piece.size(), file_) != piece.size())
                throw Error(Status::BadInput, path_ + ": the file changed while the run's processes read it\n");
            text += piece;
            // The last record of the file may lack a line break; without this one it would run
            // into the next range.
            text += '\n';
            k = j;
        }
        TrackFile f = load_tracks_from_text(text, path_);
        if (!f.error.empty() || f.tracks.size() != positions.size())
            throw Error(Status::BadInput, path_ + ": the file changed while the run's processes read it\n");
        // out points into storage, so the pointers are taken only after the move and hold only as
        // long as the caller keeps storage unchanged.
        storage = std::move(f.tracks);
        out.clear();
        for (const Track& t : storage) out.push_back(&t);
    }

private:
    std::string path_;
    const TrackIndex& index_;
    mutable std::FILE* file_ = nullptr;
};

// The stages of a run with the writers between them, so that every file and line comes out in the
// program's order. `tracks`: the whole list, or null when `source` reads them from the file; `block`
// and `place`: this process's part of a run spread over processes; `budget`: the output budget with
// the echo counted, `data_line_bytes` the size of every track's data line. Fails when files are
// refused by the budget; failures to write a file are counted in `sink`.
DriveOutcome run_and_write(const Options& o, const Tracks* all, const TrackSource& source, const std::string& prefix,
                           std::ostream& out, std::ostream& err, FileSink& sink, const OutputPlan& plan,
                           ProgressLines* progress, OutputBudget& budget, double data_line_bytes,
                           const Tracks* block = nullptr, const Placement& place = Placement()) {
    std::unique_ptr<Run> placed;
    if (block) placed = RunAccess::placed(*block, o, place);
    else placed = std::make_unique<Run>(*all, o);
    Run& run = *placed;
    ReportWriter report(out);
    run.prepare();
    const Result& r = run.result();
    size_t warned = 0;
    report.preparation(o, r);
    write_warnings(err, r, warned);
    // Files beyond the output budget are refused; the run goes on and ends as failed.
    if (within_budget(sink, &budget, "The grid files " + o.input + "_empty_cell.wkt and " + o.input + "_full_cell.wkt",
                      true, grid_files_bytes(r.preparation)))
        write_grid_files(sink, o.input, r.preparation, r.cell_counts);
    run.compute();
    // A stop asked for by now stops the run before it puts any file in place.
    sink.check_stop();
    // The run has its results: the files held so far go into place, and the rest follow directly.
    sink.release();
    switch (o.algorithm) {
        case Algorithm::TrFCM:
        case Algorithm::RivOvEDED:
            report.clustering_start(o, r);
            write_clustering_files(sink, prefix, source, r, &budget, data_line_bytes);
            report.clustering_end(r);
            write_starts(err, r);
            write_validity(err, o, r);
            break;
        case Algorithm::CenTra:
        case Algorithm::TXCenTra:
            write_centra_files(sink, o.input, r, &budget);
            report.centra(o, r);
            break;
        case Algorithm::TSampling:
            report.sampling(r);
            write_sampled_file(sink, prefix, *all, r, &budget);
            break;
    }
    write_warnings(err, r, warned);
    if (progress) progress->stage("writing");
    // The layers, the picture and the memberships' identifiers need every track at once: read the
    // file again when the run did not hold them.
    Tracks loaded;
    if (!all && ((plan.gis && !plan.gis_target.file.empty()) || !plan.svg_file.empty() || !plan.memberships_file.empty())) {
        ThreadScope threads(o.threads);
        TrackFile f = load_track_file(o.input);
        if (!f.error.empty() || f.tracks.size() != r.preparation.trajectories)
            throw Error(Status::BadInput, o.input + ": the file changed while the run's processes read it\n");
        loaded = std::move(f.tracks);
        all = &loaded;
    }
    write_outputs(sink, plan, all ? *all : loaded, r, [&](const char* name) {
        if (progress) progress->stage(name);
    }, &budget);
    return budget.refusals() > 0 ? DriveOutcome::failed : DriveOutcome::done;
}

// Loads the input and runs with the writers: done, failed when the run stopped or a file could
// not be written, or interrupted (without a line) when the sink's stop flag was set before the run
// ended. Spread over processes, this process starts the others on their blocks, given by the
// records' byte offsets.
DriveOutcome load_and_run(const Options& o, const std::string& prefix, std::ostream& out, std::ostream& err,
                          FileSink& sink, const OutputPlan& plan, ProgressLines* progress, Workers& workers,
                          StopRequest* stop) {
    DriveOutcome result = DriveOutcome::done;
    OutputBudget budget(output_budget(o));
    try {
        const bool spread = workers.active() && spreads(o.algorithm);
        if (!spread) {
            TrackFile file;
            double data_line_bytes = 0;
            {
                ThreadScope threads(o.threads);
                file = load_track_file(o.input);
                data_line_bytes = write_echo(sink, o.input, file.tracks, &budget).data;
            }
            if (!file.error.empty()) return fail(err, file.error);
            if (progress) progress->stage("loading");
            workers.start_alone();
            result = run_and_write(o, &file.tracks, TracksInMemory(file.tracks), prefix, out, err, sink, plan, progress,
                                   budget, data_line_bytes);
        } else {
            // Spread over processes, this process reads the file a piece at a time: it echoes the
            // records and keeps their offsets, from which every process reads its block, and the
            // writers the cluster members.
            TrackIndex index;
            double data_line_bytes = 0;
            {
                ThreadScope threads(o.threads);
                EchoWriter echo(sink, o.input, &budget);
                index = scan_track_file(o.input, kPieceBytes, [&](const Tracks& t, size_t) { echo.add(t); });
                echo.finish();
                data_line_bytes = echo.sizes().data;
            }
            if (!index.error.empty()) return fail(err, index.error);
            if (progress) progress->stage("loading");
            Ranks& ranks = *workers.ranks();
            const int K = ranks.size();
            const size_t N = index.offsets.size();
            Packer go;
            go.put<int>(Workers::Spread);
            go.put<uint64_t>(N);
            std::vector<uint64_t> ranges;
            for (int r = 0; r < K; ++r) {
                const size_t a = block_start(N, K, r), b = block_start(N, K, r + 1);
                ranges.push_back(a < N ? index.offsets[a] : index.size);
                ranges.push_back(b < N ? index.offsets[b] : index.size);
            }
            go.put_array(ranges.data(), ranges.size());
            workers.start(go.bytes);
            Placement place{&ranks, 0, N};
            if (stop) place.stop_reason = &stop->signal;
            Tracks block;
            agree(place, [&] {
                ThreadScope threads(o.threads);
                block = read_block(o.input, ranges[0], ranges[1], block_start(N, K, 1), 0);
            });
            const FileTracks records(o.input, index);
            result = run_and_write(o, nullptr, records, prefix, out, err, sink, plan, progress, budget, data_line_bytes,
                                   &block, place);
        }
    } catch (const Error& e) {
        out.flush();
        if (e.status() == Status::Cancelled && stop) {
            // Asked of this process or, spread over several, of another one: the writers stop too.
            stop->requested.store(true);
            return DriveOutcome::interrupted;
        }
        return fail(err, e.what());
    } catch (const std::bad_alloc&) {
        out.flush();
        return fail(err, "The run ran out of memory\n");
    }
    out.flush();
    if (result == DriveOutcome::done && sink.failures() > 0) result = DriveOutcome::failed;
    // A stop asked for after the last check still ends the run as interrupted: it comes before the
    // manifest, which says so.
    if (sink.stop_requested()) result = DriveOutcome::interrupted;
    return result;
}

// The words the run read: entries 1 .. argc, the one at argc when it is there.
std::vector<std::string> arguments_of(int argc, char** argv) {
    std::vector<std::string> words;
    for (int i = 1; i <= argc; ++i)
        if (argv[i]) words.emplace_back(argv[i]);
    return words;
}

DriveOutcome drive_here(int argc, char** argv, const DriverIO& io, Workers& workers);

}  // namespace

DriveOutcome drive(int argc, char** argv, const DriverIO& io) {
    Workers workers(io.ranks && io.ranks->size() > 1 ? io.ranks : nullptr);
    DriveOutcome outcome;
    try {
        outcome = drive_here(argc, argv, io, workers);
    } catch (...) {
        workers.finish(DriveOutcome::failed, 0);
        throw;
    }
    return workers.finish(outcome, io.stop ? io.stop->signal.load() : 0);
}

DriveOutcome serve(int argc, char** argv, Ranks& ranks, int threads, StopRequest* stop) {
    std::string go;
    ranks.broadcast(go, 0);
    Unpacker message(go);
    if (message.get<int>() == Workers::Spread) {
        const CommandLine cl = parse_command_line(argc, argv);
        Options o = cl.options;
        if (o.threads == 0) o.threads = threads;
        if (stop) o.cancel = &stop->requested;
        const uint64_t N = message.get<uint64_t>();
        const std::vector<uint64_t> ranges = message.get_array<uint64_t>();
        const int K = ranks.size(), me = ranks.rank();
        Placement place{&ranks, block_start(N, K, me), N};
        if (stop) place.stop_reason = &stop->signal;
        const size_t count = block_start(N, K, me + 1) - place.first;
        try {
            Tracks block;
            agree(place, [&] {
                ThreadScope scope(o.threads);
                block = read_block(o.input, ranges[2 * static_cast<size_t>(me)], ranges[2 * static_cast<size_t>(me) + 1],
                                   count, me);
            });
            std::unique_ptr<Run> run = RunAccess::placed(block, o, place);
            run->prepare();
            run->compute();
        } catch (const Error&) {
            // the first process reports it
        } catch (const std::bad_alloc&) {
        }
    }
    std::string end;
    ranks.broadcast(end, 0);
    Unpacker last(end);
    const DriveOutcome outcome = static_cast<DriveOutcome>(last.get<int>());
    const int signal = last.get<int>();
    if (outcome == DriveOutcome::interrupted && stop && stop->signal.load() == 0) stop->signal.store(signal);
    return outcome;
}

namespace {

DriveOutcome drive_here(int argc, char** argv, const DriverIO& io, Workers& workers) {
    std::ostream& out = *io.out;
    std::ostream& err = *io.err;
    const CommandLine cl = parse_command_line(argc, argv);
    if (cl.action == CommandLine::Action::Help) {
        for (const char* line : kHelp) err << line;
        for (const char* line : kMoreHelp) err << line;
        err.flush();
        return DriveOutcome::help;
    }
    if (cl.action == CommandLine::Action::Version) {
        out << "untra " << version() << "\n";
        out.flush();
        return DriveOutcome::version;
    }
    if (cl.action == CommandLine::Action::Syntax) {
        err << "Syntax:\n\t" << cl.program << " input_file min_support tau [OPTIONS]\n"
            << "\t *** Type -help for help and full list of options ***\n";
        err.flush();
        return DriveOutcome::syntax;
    }
    if (!cl.positionals_line.empty()) {
        struct stat st;
        if (!cl.positionals_unless_file || ::lstat(cl.options.input.c_str(), &st) != 0) {
            err << cl.positionals_line;
            err.flush();
            return DriveOutcome::syntax;
        }
    }
    err << "+ Start..." << std::endl;
    for (const std::string& line : cl.warnings) err << line;
    err.flush();
    Options o = cl.options;
    if (io.stem) o.run_id = *io.stem;
    if (io.stop) o.cancel = &io.stop->requested;
    if (workers.active() && o.threads == 0) o.threads = io.threads;
    const std::string prefix = result_prefix(io.folder, o.run_id);
    if (const std::optional<std::string> why = unreadable_input(o.input)) {
        out << "cannot find the file\n";
        out.flush();
        err << "cannot open the file " << o.input << ": " << *why << "\n";
        err.flush();
        return DriveOutcome::failed;
    }
    if (!cl.problems.empty()) return fail(err, cl.problems.front().message);
    const std::vector<Problem> problems = validate(o);
    if (!problems.empty()) {
        if (problems.front().kind == Problem::Kind::ZeroSide) {
            out << problems.front().message;
            out.flush();
            return fail(err, "-side must not be 0: a positive side is the cell side, -n cuts the longer extent n times\n");
        }
        return fail(err, problems.front().message);
    }
    OutputPlan plan;
    try {
        plan = plan_outputs(cl, o);
    } catch (const Error& e) {
        return fail(err, e.what());
    }
    if (const std::optional<std::string> parent = stem_with_parent(o.run_id, prefix)) {
        err << *parent;
        err.flush();
    }
    std::unique_ptr<ProgressLines> progress;
    if (cl.progress) {
        progress = std::make_unique<ProgressLines>(err);
        ProgressLines* lines = progress.get();
        o.progress = [lines](const Progress& p) { (*lines)(p); };
    }
    out << "\nLoading TD..." << std::endl;

    // The run's files form one unit with the stem's lock and manifest from the first file it makes.
    // Those it writes before it has its results are held, so that a run refused on the way (an
    // unreadable record, a grid or a budget it cannot keep) leaves the earlier run's files as they were.
    FileSink sink(err);
    if (io.stop) sink.stop_on(&io.stop->requested);
    ResultFolder folder(prefix, o.run_id, o.input, arguments_of(argc, argv), sink);
    sink.watch(&folder);
    sink.hold();
    const DriveOutcome ran = load_and_run(o, prefix, out, err, sink, plan, progress.get(), workers, io.stop);
    const bool interrupted = ran == DriveOutcome::interrupted;
    const bool complete = folder.finish(ran == DriveOutcome::done, interrupted);
    // Lines beyond the first unwritable files are counted once the run has ended, however it ended.
    sink.report_unlisted();
    if (interrupted) {
        const int signal = io.stop->signal.load();
        err << "interrupted" << (signal ? " by " + signal_name(signal) : std::string()) << ": the run stopped";
        // Before the run had its results, the files it held were dropped and the folder is as it was.
        if (folder.journal_started())
            err << "; " << folder.manifest_path() << " lists the files it wrote, with the status interrupted\n";
        else
            err << " before it wrote a file\n";
        err.flush();
        return DriveOutcome::interrupted;
    }
    return complete ? DriveOutcome::done : DriveOutcome::failed;
}

}  // namespace

DriveOutcome main(int argc, char** argv, StopRequest* stop) {
    DriverIO io;
    io.folder = RunPath;
    io.stop = stop;
    return drive(argc, argv, io);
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
        const std::string stem = result_stem;
        DriverIO io;
        io.folder = RunPath;
        io.stem = &stem;
        drive(19, v.get(), io);  // the export returns 1 whatever the outcome
    } catch (...) {
        std::cerr << "RivOv_E_DED: the run stopped on an internal error\n";
        std::cerr.flush();
    }
    return 1;
}
