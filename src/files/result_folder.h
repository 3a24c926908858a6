// The result files of one run as a unit: the lock of the result stem, the manifest, and the removal
// of what earlier runs of the stem left.
//
// From the first result file it makes until its end, a run holds an flock on STEM.lock; a second
// run on the same stem waits for it (and says so on the error stream). The lock file stays: taking
// a lock on a name that another run may remove at any moment would let a third run lock a new file
// while the second still holds the old one. A link at STEM.lock is replaced by a file, as a result
// file replaces one: the run never makes or locks the file the link points to.
//
// The files a run makes before it has its results (the echo of the input, the grid files) are held
// by the sink under their temporary names. STEM.manifest is rewritten once the run has its results,
// as a journal that names the files of the earlier run, the temporaries the run has made so far and
// then each one before it is made, and, before each rename, the file about to be put in place (a
// held temporary, made before the journal, is named after the input, so that the next run finds it
// by its name should the run be killed before its journal is written). A run that
// stops before it has its results drops what it holds and leaves the folder as it was, the lock
// aside. At the end the run removes the files of the earlier run (and of any run that was stopped
// before its end) that it did not write again, and renames the finished manifest into place: every
// file it wrote with its size and SHA-256, the arguments, the version and the exit status. Every
// line but the checksums is a comment ("# ..."), so that `sha256sum --strict -c STEM.manifest`
// checks a folder as it stands; a journal has no checksum line, so the check reports the folder of a
// stopped run as incomplete:
//
//   # untra-manifest 1
//   # version 1.0.0
//   # arguments in.txt 0.05 20 -alg 2
//   # status 0
//   # size 1234 runID
//   9f86d081884c7d65...  runID
//
// Names are relative to the folder of the manifest, escaped as sha256sum does (a backslash before a
// checksum line whose name holds a backslash or a line break). Of the files an earlier manifest
// lists, only names of that folder itself are ever removed. The temporaries that a stopped run left
// are removed by the next run of the stem that has results: those its journal names, wherever they
// lie, with what a library made beside them under the same temporary head, and those named after the
// stem or the input in their folders; only names of the temporary form, of a process that is gone.
//
// A run stopped on request (the sink's stop flag, set by a signal) before it has its results is a
// run refused on the way: it drops what it holds and leaves the folder as it was, the lock aside
// (so does one stopped while it waits for the lock). Stopped once it has its results, while it
// writes them, it ends like a failed run but with the status "interrupted" in place of 1, and it
// removes nothing of the earlier run: the files of the earlier run that it did not write again
// stay as they were, each named in its manifest by a line "# earlier NAME", so that the manifest
// still tells what the folder holds and the next run of the stem removes them as it removes the
// files listed with their checksums.
#ifndef UNTRA_FILES_RESULT_FOLDER_H
#define UNTRA_FILES_RESULT_FOLDER_H

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "files/sink.h"

namespace untra {

class ResultFolder : public FileSink::Watcher {
public:
    // `stem`: the result stem with its folder (the run's prefix); `stem_name`: the stem as given;
    // `input`: the input file, after which some result files are named; `arguments`: the run's.
    ResultFolder(const std::string& stem, const std::string& stem_name, const std::string& input,
                 const std::vector<std::string>& arguments, FileSink& sink);
    ~ResultFolder() override;
    ResultFolder(const ResultFolder&) = delete;
    ResultFolder& operator=(const ResultFolder&) = delete;

    void first_file() override;
    void creating(const std::string& temporary) override;
    void placing(const std::string& name) override;

    // At the end of a run that made a file: removes the stale files, then puts the manifest in
    // place with the program's exit status, 0 for a `complete` run and 1 otherwise. Returns
    // `complete`, or false when a stale file or the manifest could not be handled (the manifest then
    // tells which status it holds). A run whose sink still holds its files (it stopped before it had
    // its results) drops them instead and returns false, the folder as it was. Releases the lock.
    // An `interrupted` run (never complete) gets the status "interrupted" and keeps the earlier
    // run's files it did not write again.
    bool finish(bool complete, bool interrupted = false);

    // Whether the run has begun its journal: it has its results and the manifest records it.
    bool journal_started() const;

    const std::string& manifest_path() const { return manifest_; }

private:
    std::string relative(const std::string& path) const;
    bool take_lock();
    void read_earlier();
    void start_journal();
    void remove_stale_temporaries() const;
    std::string header(const std::string& status) const;

    std::string stem_;
    std::string stem_name_;
    std::string input_;
    std::vector<std::string> arguments_;
    std::string folder_;  // absolute, without a trailing separator
    std::string lock_path_;
    std::string manifest_;
    FileSink* sink_;
    int lock_fd_ = -1;
    int journal_fd_ = -1;
    bool started_ = false;
    bool journal_started_ = false;
    std::vector<std::string> earlier_;  // names (relative) that earlier runs left
    std::vector<std::string> earlier_temporaries_;  // temporaries that the journal of a stopped run names
    std::vector<std::string> temporaries_;  // this run's, made before its journal was written
    mutable std::mutex mutex_;
    mutable std::map<std::string, std::string> folders_;  // folders as given -> resolved
    mutable std::mutex folders_mutex_;
};

// The prefix of a run's result files: the stem itself when it is an absolute path, else the stem
// under `folder` (the run's folder, "./" for the program).
std::string result_prefix(const std::string& folder, const std::string& stem);

// For a stem with ".." among the parts of its path, the line that says so and names the folder its
// files go to (`prefix`: the stem with its folder, as result_prefix gives it); nothing for others.
// Names are escaped as in the manifest, so that the line is one line.
std::optional<std::string> stem_with_parent(const std::string& stem, const std::string& prefix);

// Parses a manifest's text: the names it lists (checksum lines, and the names a journal holds).
// Empty when the text is not a manifest of this format.
std::vector<std::string> manifest_names(const std::string& text);

// The temporaries that a journal names ("# temporary NAME" lines); empty for another text.
std::vector<std::string> manifest_temporaries(const std::string& text);

}  // namespace untra

#endif
