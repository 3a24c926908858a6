// A run of the clustering on trajectories held in memory, as an object with stages or one call.
//
//   #include <untra/run.hpp>
//   untra::Tracks tracks = untra::read_tracks("storms.txt");
//   untra::Options o;
//   o.algorithm = untra::Algorithm::RivOvEDED;
//   o.distance = untra::TrajectoryDistance::ERP;
//   o.min_support = 0.05; o.tau = 20; o.clusters = 4; o.epsilon = 50000; o.side = -100; o.seed = 11;
//   try {
//       untra::Result r = untra::run(tracks, o);
//       std::cout << r.iterations << " iterations\n";
//   } catch (const untra::Error& e) {
//       std::cerr << e.what();
//   }
//
// A run is reentrant: its random generator, its worker threads and its messages belong to it, so
// runs may go on at once on different threads. Nothing is written to files or to the standard
// streams; the writers of untra's program do that from a Result.
#ifndef UNTRA_RUN_HPP
#define UNTRA_RUN_HPP

#include <memory>
#include <stdexcept>
#include <string>

#include "untra/options.hpp"
#include "untra/result.hpp"
#include "untra/track.hpp"

namespace untra {

enum class Status : int {
    Ok = 0,
    InvalidArgument = 1,  // a null pointer, an index out of range, a call out of order
    InvalidOption = 2,    // an option the run rejects
    BadInput = 3,         // trajectories the run cannot use
    FileNotFound = 4,
    GridTooLarge = 5,     // the grid cannot be laid over the extent with the side asked for
    OutOfMemory = 6,
    Internal = 7,
    Cancelled = 8,        // Options::cancel was set
    WriteFailed = 9       // a result file could not be written
};

// The text of a status.
const char* describe(Status status);

// A failed run: a status and one line saying why (with its end of line).
class Error : public std::runtime_error {
public:
    Error(Status status, const std::string& message) : std::runtime_error(message), status_(status) {}
    Status status() const { return status_; }

private:
    Status status_;
};

class RunState;
struct RunAccess;  // the program's runs spread over several processes

// A run in stages: prepare() lays the grid and builds the uncertain trajectories, compute() runs the
// algorithm. result() holds what the stages done so far computed.
class Run {
public:
    Run(const Tracks& tracks, Options options);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void prepare();   // throws Error
    void compute();   // throws Error; prepares first when needed
    const Result& result() const;
    Result take_result();  // moves the result out; the run is then finished
    const Options& options() const;

private:
    friend struct RunAccess;
    explicit Run(std::unique_ptr<RunState> state);
    std::unique_ptr<RunState> state_;
};

// prepare() and compute() in one call.
Result run(const Tracks& tracks, const Options& options);

// The library's version, "MAJOR.MINOR.PATCH".
const char* version();

}  // namespace untra

#endif
