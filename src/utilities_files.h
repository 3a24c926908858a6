// Result files of a run: the record of the files it could not write (FileSink), files written in
// one go, and the six-decimal and integer number texts of every file.
#ifndef UNTRA_UTILITIES_FILES_H
#define UNTRA_UTILITIES_FILES_H

#include <cstdio>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

namespace untra {


// The record of the result files one run could not write: each is reported on the run's error
// stream, once per name, and counted as a failure of the run.
class FileSink {
public:
    explicit FileSink(std::ostream& err) : err_(&err) {}
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    void report_unwritable(const std::string& name);
    int failures() const;
    std::ostream& err() const { return *err_; }

private:
    std::ostream* err_;
    mutable std::mutex mutex_;
    std::set<std::string> reported_;
    int failures_ = 0;
};

// A result file written in one go. A file that cannot be opened or written is reported to `sink`.
class OutFile {
public:
    OutFile(const std::string& name, bool append, FileSink& sink);
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    bool ok() const { return f_ != nullptr; }
    void write(const std::string& text);
    void close();

private:
    std::FILE* f_ = nullptr;
    std::string name_;
    FileSink* sink_;
    bool failed_ = false;
};

// Writes `text` to the file `name` (afresh or appended); reports a failure as OutFile does.
void write_file(FileSink& sink, const std::string& name, const std::string& text, bool append);

// Fixed-point with six decimals, as "%.6f".
void append_fixed6(std::string& out, double v);
void append_int(std::string& out, long long v);

}  // namespace untra

#endif
