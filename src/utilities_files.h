// Result files of a run: the record of the files it could not write (FileSink), files written in
// one go, and the six-decimal and integer number texts of every file.
#ifndef UNTRA_UTILITIES_FILES_H
#define UNTRA_UTILITIES_FILES_H

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <set>
#include <string>

namespace untra {


// The record of the result files one run could not write: each is reported on the run's error
// stream, once per name ("cannot write the file NAME: REASON"), and counted as a failure of the run.
// Only the first kListed names get a line; report_unlisted() counts the others in one line.
class FileSink {
public:
    static constexpr std::size_t kListed = 10;

    explicit FileSink(std::ostream& err) : err_(&err) {}
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // `reason` is the system's (or the library's) account of the failure; empty when there is none.
    void report_unwritable(const std::string& name, const std::string& reason = std::string());
    int failures() const;
    // "cannot write N more files", when more than kListed names were reported.
    void report_unlisted();
    std::ostream& err() const { return *err_; }

private:
    std::ostream* err_;
    mutable std::mutex mutex_;
    std::set<std::string> reported_;
    int failures_ = 0;
};

// The text of the system's error number `error` ("Permission denied"); empty for 0.
std::string system_reason(int error);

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
