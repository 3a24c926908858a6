// Result files of a run: the record of the files it wrote and of those it could not write
// (FileSink), and files written whole (OutFile, AtomicPath).
//
// A result file is written under a temporary name in its own folder and renamed into place when it
// is complete, so that a reader sees either the file that was there before or the whole new one,
// never a part. The temporary name is ".untra-tmp-PID-N.NAME" (PID the process, N a counter of the
// process): two runs never share one. A file that cannot be written is reported and leaves the old
// one untouched. Writing is whole across a stopped or killed process; the files are not synced to
// the disk, so a crash of the machine itself may still lose them.
#ifndef UNTRA_FILES_SINK_H
#define UNTRA_FILES_SINK_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "files/sha256.h"

namespace untra {

// A file a run wrote: its name as the writer gave it, its size and its SHA-256 in hexadecimal.
struct WrittenFile {
    std::string name;
    uint64_t size = 0;
    std::string sha256;
};

// The record of one run's result files: those it could not write, each reported on the run's error
// stream once per name and counted as a failure of the run, the names it set out to write, and the
// files it wrote whole, in the order they were first put into place.
//
// A sink may hold the files it is given: from hold() on, a file written whole stays under its
// temporary name until release() puts the files in place, in the order they were completed, or
// discard() removes them. A driver holds the files a run writes before it has its results (the echo
// of the input, the grid files), so that a run refused on the way leaves the earlier files as they
// were. Appended files go to their place at once, held or not.
class FileSink {
public:
    // What a driver does around the files of a run: `first_file` once, before the first result
    // file is made, `creating` before each temporary is made (by this program or by a library), and
    // `placing` before each file is renamed into place.
    class Watcher {
    public:
        virtual ~Watcher() = default;
        virtual void first_file() = 0;
        virtual void creating(const std::string& temporary) = 0;
        virtual void placing(const std::string& name) = 0;
    };

    explicit FileSink(std::ostream& err) : err_(&err) {}
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // At most kListed names get a line ("cannot write the file NAME: REASON");
    // report_unlisted() then counts the others in one line.
    static constexpr std::size_t kListed = 10;
    void report_unwritable(const std::string& name, const std::string& reason = std::string());
    void report_unlisted();
    int failures() const;
    std::ostream& err() const { return *err_; }

    void watch(Watcher* watcher) { watcher_ = watcher; }

    // A flag that asks the run to stop (null: never). Once it is set, a file written in one go
    // (OutFile) is not begun and one being written is dropped: check_stop() throws
    // Error(Status::Cancelled), and the exception removes the file's temporary as it unwinds.
    void stop_on(const std::atomic<bool>* flag) { stop_ = flag; }
    bool stoppable() const { return stop_ != nullptr; }
    bool stop_requested() const { return stop_ && stop_->load(); }
    void check_stop() const;
    // Called by the writers: before a file `name` is made, before its temporary is made, and before
    // and after it is put in place.
    void opening(const std::string& name);
    void creating(const std::string& temporary);
    void placing(const std::string& name);
    void placed(const std::string& name, uint64_t size, const std::string& sha256);

    void hold();
    bool holding() const;
    // A complete file that waits under its temporary name `from` for release(); the files of one
    // `group` (a library's file and its companions) are put in place together, the last one last.
    // Returns false when the sink does not hold files: the writer then puts it in place itself.
    bool held(const std::string& from, const WrittenFile& file, size_t group);
    size_t next_group();
    // Puts the held files in place, reporting those that cannot be, and ends holding.
    void release();
    // Removes the held files' temporaries; the sink holds on, so that nothing is put in place after.
    void discard();

    std::vector<WrittenFile> written() const;
    std::set<std::string> attempted() const;

private:
    struct Held {
        std::string from;
        WrittenFile file;
        size_t group;
    };

    std::ostream* err_;
    Watcher* watcher_ = nullptr;
    const std::atomic<bool>* stop_ = nullptr;
    std::once_flag first_;
    mutable std::mutex mutex_;
    std::set<std::string> reported_;
    std::set<std::string> attempted_;
    std::vector<WrittenFile> written_;
    std::map<std::string, size_t> written_at_;  // positions in written_
    int failures_ = 0;
    bool holding_ = false;
    std::vector<Held> held_;
    size_t groups_ = 0;
};

// The text of the system's error number `error` ("Permission denied"); empty for 0.
std::string system_reason(int error);

// The temporary name of a file `target` of this process, in the folder of `target`: the next one
// of the process's counter. Its name part is shortened so that it stays a valid file name.
std::string temporary_name(const std::string& target);

// A result file that a library writes by its name (GDAL, a picture library, ...): the library writes
// to path(), then commit() puts it in place under target() and records it in the sink. Files the
// library made beside it with the same name and another extension (a shapefile's .shx, .dbf, .prj)
// move with it, each to the target's name with that extension. Without commit() (a failure, an
// exception) the destructor removes the temporaries.
//
//   AtomicPath out(o.gis_file, sink);
//   GDALDataset* ds = driver->Create(out.path().c_str(), ...);  ...  GDALClose(ds);
//   out.commit();
class AtomicPath {
public:
    AtomicPath(const std::string& target, FileSink& sink);
    ~AtomicPath();
    AtomicPath(const AtomicPath&) = delete;
    AtomicPath& operator=(const AtomicPath&) = delete;

    const std::string& path() const { return temp_; }
    const std::string& target() const { return target_; }
    // Puts the files in place; false (after the report "cannot write the file TARGET") when the
    // library wrote no file or one cannot be put in place. The old files are then left as they were.
    bool commit();
    // Removes the temporaries; the files beside the target with its name and another extension
    // stay with it (they are not removed as an earlier run's).
    void abandon();

private:
    std::vector<std::string> siblings() const;  // the temporaries' extensions other than the target's
    void keep_earlier_companions() const;

    std::string target_;
    std::string temp_;
    FileSink* sink_;
    bool done_ = false;
};

// A result file written in one go: `write` adds text, `close` (or the destructor) puts the complete
// file in place. A file that cannot be made, written or put in place is reported to `sink`; when an
// exception leaves the scope of an OutFile, its file is dropped. The constructor and `write` throw
// Error(Status::Cancelled) once the sink's stop flag is set (FileSink::check_stop).
//
// An append goes to the end of the file in place: it is for files that one writer builds record by
// record, which are complete only after the last record anyway; appended files are not in the
// record of written files.
class OutFile {
public:
    OutFile(const std::string& name, bool append, FileSink& sink);
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    bool ok() const { return f_ != nullptr; }
    void write(const std::string& text);
    void close();
    // Drops the file: its temporary is removed and nothing is put in place (an appended file keeps
    // what was appended).
    void discard() { drop(); }

private:
    void drop();

    std::FILE* f_ = nullptr;
    std::string name_;
    std::string temp_;  // empty in append mode
    FileSink* sink_;
    bool failed_ = false;
    int exceptions_ = 0;
    uint64_t size_ = 0;
    Sha256 hash_;  // of the text written so far
};

// Writes `text` to the file `name` (afresh or appended); reports a failure as OutFile does.
void write_file(FileSink& sink, const std::string& name, const std::string& text, bool append);

}  // namespace untra

#endif
