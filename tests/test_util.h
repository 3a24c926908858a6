// Helpers shared by the tests: scratch folders, files, and runs of the command-line program.
#ifndef UNTRA_TEST_UTIL_H
#define UNTRA_TEST_UTIL_H

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "untra/run.hpp"

namespace testutil {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A fresh folder under the system's temporary folder, removed with its content at the end.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/untra_test_XXXXXX";
        const char* p = ::mkdtemp(tmpl);
        path_ = p ? p : "/tmp";
    }
    ~TempDir() {
        std::string cmd = "rm -rf '" + path_ + "'";
        if (std::system(cmd.c_str()) != 0) {
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::string read(const std::string& name) const { return read_file(file(name)); }
    void write(const std::string& name, const std::string& text) const { write_text(file(name), text); }

private:
    std::string path_;
};

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Runs the command-line program in `dir` with the given arguments (each passed as one word).
inline RunResult run_cli(const std::string& dir, const std::vector<std::string>& args) {
    std::string cmd = "cd " + quote(dir) + " && " + quote(UNTRA_CLI);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " >.cli_stdout 2>.cli_stderr";
    int status = std::system(cmd.c_str());
    RunResult r;
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = read_file(dir + "/.cli_stdout");
    r.err = read_file(dir + "/.cli_stderr");
    std::remove((dir + "/.cli_stdout").c_str());
    std::remove((dir + "/.cli_stderr").c_str());
    return r;
}

// An error stream without its "warning: " lines, which tell of a doubtful result and are not part of
// the streams the report tests compare (as in the shared vectors' check).
inline std::string without_warnings(const std::string& err) {
    std::string kept;
    size_t from = 0;
    while (from < err.size()) {
        size_t end = err.find('\n', from);
        end = end == std::string::npos ? err.size() : end + 1;
        if (err.compare(from, 9, "warning: ") != 0) kept.append(err, from, end - from);
        from = end;
    }
    return kept;
}

// Every file below `dir`, as sorted paths relative to it.
inline std::vector<std::string> files_below(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file()) names.push_back(std::filesystem::relative(it->path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The files a run writes beside its results once it writes any: the lock and the manifest of its
// stem.
inline std::vector<std::string> run_records(const std::string& stem) { return {stem + ".lock", stem + ".manifest"}; }

// A manifest without its "# arguments" line, for comparing runs that differ only in how they were
// asked (the thread count, the export's vector against the program's).
inline std::string without_arguments(const std::string& manifest) {
    std::istringstream in(manifest);
    std::string out;
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 12, "# arguments ") != 0) out += line + "\n";
    return out;
}

// A file of a run's folder compared with the same file of another: manifests without their
// arguments, every other file byte for byte.
inline bool same_result_file(const std::string& name, const std::string& a, const std::string& b) {
    const std::string ext = ".manifest";
    const bool manifest = name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
    return manifest ? without_arguments(a) == without_arguments(b) : a == b;
}

// The shared real data sets, when they are there beside the checkout ("" otherwise).
inline std::string shared_data(const std::string& rel) {
    std::string p = std::string(UNTRA_SHARED_DATA) + "/data/" + rel;
    return exists(p) ? p : std::string();
}

// The run of the program's words `args` (after the program name) in memory: the options read from
// the same words, the tracks from the same input file of `dir`.
inline untra::Result in_memory(const TempDir& dir, const std::vector<std::string>& args, untra::Tracks& tracks) {
    std::vector<std::string> words{"untra"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<const char*> v;
    for (const auto& w : words) v.push_back(w.c_str());
    v.push_back(nullptr);
    untra::Options o = untra::parse_command_line(static_cast<int>(words.size()), v.data()).options;
    tracks = untra::read_tracks(dir.file(o.input));
    return untra::run(tracks, o);
}

inline std::string example_data() { return std::string(UNTRA_SOURCE_DIR) + "/examples/hurricanes_small_tn.txt"; }

}  // namespace testutil

#endif
