// The lines of a run on its two streams: the run report on standard output, and on the error
// stream the starts of a run with restarts and the warnings of a doubtful result. They are made from
// the options and the Result, with the bytes the program has always printed.
#ifndef UNTRA_OUTPUT_REPORT_H
#define UNTRA_OUTPUT_REPORT_H

#include <cstddef>
#include <ostream>
#include <sstream>

#include "untra/options.hpp"
#include "untra/result.hpp"

namespace untra {

// The warnings of `r` from index `shown` on, one line each; `shown` then counts them all. The
// driver calls it after every stage, so that each warning follows the report of the stage that
// found it.
void write_warnings(std::ostream& err, const Result& r, std::size_t& shown);

// One line per start of a run with restarts (none for a single start), e.g.
// "start 2 of 5: init 13, J 4.123456, 7 iterations (kept)".
void write_starts(std::ostream& err, const Result& r);

// With -cl auto or FROM:TO, one line per number of clusters tried and the one chosen, e.g.
// "cl 3: J 41.234567, Xie-Beni 0.012345, silhouette 0.712345" ... "cl 3 chosen by the lowest Xie-Beni".
// Nothing otherwise.
void write_validity(std::ostream& err, const Options& o, const Result& r);

// The run report. Numbers are formatted on the writer's own stream, whose notation (fixed from the
// bounding on) and precision carry over from one line to the next as the report requires; each
// piece is handed to `out` as text.
class ReportWriter {
public:
    explicit ReportWriter(std::ostream& out) : out_(&out) {}

    // The preparation lines of a clustering or CenTra run, from "N. of trajectories loaded" to
    // " max_cell_distance", and those of a sampling run, to its settings line.
    void preparation(const Options& o, const Result& r);
    // "start Tr-FCM" / "start RivOv-E-DED" and the settings of the clustering.
    void clustering_start(const Options& o, const Result& r);
    // The assignment, the iteration count and the processor time.
    void clustering_end(const Result& r);
    void centra(const Options& o, const Result& r);
    // The voting and sampling lines after the settings line, and the sampled identifiers.
    void sampling(const Result& r);

private:
    void fields(const Options& o, const Result& r, bool with_init);
    void corners(const Result& r);
    void emit(bool flush = false);

    std::ostream* out_;
    std::ostringstream fmt_;
};

}  // namespace untra

#endif
