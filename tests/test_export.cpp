// libuntra.so as a host application uses it: loaded with dlopen, RivOv_E_DED looked up by name and
// called in the run directory, with what it prints (file descriptors 1 and 2) and writes checked; its
// dynamic symbols are the export and the C API's functions.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <iostream>
#include <regex>
#include <set>

#include "test_util.h"

using namespace testutil;

namespace {

using Export = int (*)(const char*, const char*, double, int, double, double, double, int, int);

class Library {
public:
    Library() {
        handle_ = ::dlopen(UNTRA_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (handle_) fn_ = reinterpret_cast<Export>(::dlsym(handle_, "RivOv_E_DED"));
    }
    ~Library() {
        if (handle_) ::dlclose(handle_);
    }
    Export fn() const { return fn_; }
    const char* error() const { return handle_ ? "" : ::dlerror(); }

private:
    void* handle_ = nullptr;
    Export fn_ = nullptr;
};

// Redirects file descriptors 1 and 2 to files for the lifetime of the object; the library's streams
// write there like any host's would.
class Capture {
public:
    explicit Capture(const std::string& dir) : out_path_(dir + "/.fd1"), err_path_(dir + "/.fd2") {
        std::fflush(stdout);
        std::fflush(stderr);
        saved_out_ = ::dup(1);
        saved_err_ = ::dup(2);
        int o = ::open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = ::open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, 1);
        ::dup2(e, 2);
        ::close(o);
        ::close(e);
    }
    // Restores the descriptors and returns what was written.
    void finish() {
        if (saved_out_ < 0) return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(saved_out_, 1);
        ::dup2(saved_err_, 2);
        ::close(saved_out_);
        ::close(saved_err_);
        saved_out_ = saved_err_ = -1;
        out = read_file(out_path_);
        err = read_file(err_path_);
        std::remove(out_path_.c_str());
        std::remove(err_path_.c_str());
    }
    ~Capture() { finish(); }

    std::string out, err;

private:
    std::string out_path_, err_path_;
    int saved_out_ = -1, saved_err_ = -1;
};

// Runs with the working directory set to `dir`: the library's run directory is "./".
class InDir {
public:
    explicit InDir(const std::string& dir) {
        char buf[PATH_MAX];
        if (::getcwd(buf, sizeof buf)) old_ = buf;
        ok_ = ::chdir(dir.c_str()) == 0;
    }
    ~InDir() {
        if (!old_.empty() && ::chdir(old_.c_str()) != 0) {
        }
    }
    bool ok() const { return ok_; }

private:
    std::string old_;
    bool ok_ = false;
};

struct ExportRun {
    int result = 0;
    std::string out, err;
};

ExportRun call(Export fn, const std::string& dir, const char* file, const char* stem, double min_support, int tau,
               double diff, double epsilon, double delta_sigma, int side, int cl) {
    // The run leaves the standard output stream in fixed notation (process-wide state); start every
    // call from the stream's initial format, as the first call of a process does.
    std::cout.unsetf(std::ios::floatfield);
    std::cout.precision(6);
    ExportRun r;
    InDir in(dir);
    EXPECT_TRUE(in.ok());
    Capture cap(dir);
    r.result = fn(file, stem, min_support, tau, diff, epsilon, delta_sigma, side, cl);
    cap.finish();
    r.out = cap.out;
    r.err = cap.err;
    return r;
}


// Two straight tracks 6 apart: x 0..8, y 0..6, t 0..10.
const char kTwoTracks[] = "a 3 0 0 0 5 4 0 10 8 0\nb 3 0 0 6 5 4 6 10 8 6\n";

// A mangled name in namespace std or __gnu_cxx (an instantiation of a C++ runtime template, its
// type information or guard variable), e.g. _ZNSt6vectorIdSaIdEE17_M_default_appendEm.
bool from_cxx_runtime(const std::string& name) {
    if (name.compare(0, 2, "_Z") != 0) return false;
    size_t p = 2;
    while (p < name.size() && name.compare(p, 2, "St") != 0 && std::strchr("TIVSGZNKL", name[p])) ++p;
    return name.compare(p, 2, "St") == 0 || name.compare(p, 10, "9__gnu_cxx") == 0;
}

// The elapsed-time figure of the clustering summary ("0.0123 sec") masked.
std::string mask_time(std::string s) {
    for (size_t p = s.find(" sec"); p != std::string::npos; p = s.find(" sec", p + 1)) {
        size_t b = p;
        while (b > 0 && (std::isdigit(static_cast<unsigned char>(s[b - 1])) || s[b - 1] == '.')) --b;
        s.replace(b, p - b, "<t>");
        p = b + 3;
    }
    return s;
}

// The functions the C API header declares: the names after UNTRA_C_API, one declaration a line.
std::set<std::string> c_api_functions() {
    std::istringstream header(read_file(std::string(UNTRA_SOURCE_DIR) + "/include/untra/untra_c.h"));
    const std::regex decl(R"(^UNTRA_C_API [^(]*\b(untra_[a-z0-9_]+)\()");
    std::set<std::string> names;
    std::smatch m;
    for (std::string line; std::getline(header, line);)
        if (std::regex_search(line, m, decl)) names.insert(m[1]);
    return names;
}

TEST(Export, TheExportAndTheCApiAreTheOnlySymbolsOfTheirOwn) {
    const std::string cmd = std::string("nm -D --defined-only ") + quote(UNTRA_SHARED_LIBRARY);
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::vector<std::string> own;
    char line[8192];
    bool any = false;
    while (std::fgets(line, sizeof line, p)) {
        any = true;
        std::istringstream words(line);
        std::string addr, kind, name;
        words >> addr >> kind >> name;
        if (name.empty()) continue;
        if (from_cxx_runtime(name)) continue;
        own.push_back(name);
    }
    ASSERT_EQ(::pclose(p), 0) << "nm failed";
    ASSERT_TRUE(any);
    std::set<std::string> expected = c_api_functions();
    // the header's first and last functions, so that a change of its layout cannot empty the list
    ASSERT_EQ(expected.count("untra_status_text"), 1u);
    ASSERT_EQ(expected.count("untra_result_cell_count"), 1u);
    expected.insert("RivOv_E_DED");
    EXPECT_EQ(std::set<std::string>(own.begin(), own.end()), expected);
    EXPECT_EQ(own.size(), expected.size()) << "a symbol is exported twice";
}

TEST(Export, RunsAsAHostCallsIt) {
    Library lib;
    ASSERT_NE(lib.fn(), nullptr) << lib.error();
    TempDir dir;
    dir.write("in.txt", kTwoTracks);
    // min_support 0.5, tau 4, diff 0.0004 (reaches the run as 0.000), epsilon 0, delta_sigma 0.5,
    // side 2, two clusters
    ExportRun r = call(lib.fn(), dir.path(), "in.txt", "res", 0.5, 4, 0.0004, 0, 0.5, 2, 2);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.err, "+ Start...\n");

    // Density threshold ceil(2 * 0.500) = 1; the grid has last-minus-first indices 8/2 + 4 = 8 and
    // 6/2 + 4 = 7; the corner cells are (0 - 2*2)/2 = -2 and min(8 + 2*2, ...) / 2 -> 6, 5.
    const std::string head =
        "\nLoading TD...\n"
        "N. of trajectories loaded: 2\n\n"
        "Semi_static: 0 static: 0\n\n"
        "Density threshold: 1\n"
        "Min x: 0 Min y: 0 Min t: 0 Max x: 8 Max y: 6 Max t: 10\n"
        "Side cell: 2\n"
        "Num cells x: 8\n"
        "Num cells y: 7\n"
        "Calculating bound with interpolation\n"
        "Loading UnTra\n"
        "Computing Uncertainty\n"
        "GRID: \nMin x: 0.000000 Min y: 0.000000 Max x: 8.000000 Max y: 6.000000\n"
        "GRID: \nMin x: -2 Min y: -2 Max x: 6 Max y: 5\n"
        "GAP: \nMin x: -2 Min y: -2 Max x: -2 Max y: -2\n"
        "TOP: \nMin x: 6 Min y: 5 Max x: 6 Max y: 5\n";
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    // The fixed layout of the export: RivOv-E-DED with gfunc 3 and dfunc 2; the path is RunPath "./"
    // followed by the file name, and every number reaches the run as "%.3f" text. Two tracks and two
    // clusters: the first centroid is trajectory 0 (N / C = 1), each track goes to its own copy.
    EXPECT_NE(r.out.find("start RivOv-E-DED\nfile:./in.txt\tinit:0\tdensity:0.500\ttau:4\tdiff_tol:0.00\t"
                         "epsilon:0.0\tdelta_sigma:0.500\tside:-50.00% (2.00m)\tgfunc:3\tdfunc:2\tcl:2\t0,1, itter:"),
              std::string::npos)
        << r.out;

    // The results under RunPath + stem, the grid and echo files under the input path.
    EXPECT_EQ(dir.read("res"), "0\n1\n");
    EXPECT_EQ(dir.read("resCL_0.txt").substr(0, 4), "0 3 ");
    EXPECT_EQ(dir.read("resCL_1.txt").substr(0, 4), "1 3 ");
    for (int j = 0; j < 2; ++j)
        for (int k = 1; k <= 4; ++k) {
            EXPECT_TRUE(exists(dir.file("resV" + std::to_string(j) + "_Tau_" + std::to_string(k) + ".wkt")));
            EXPECT_TRUE(exists(dir.file("resV" + std::to_string(j) + "_Dir_" + std::to_string(k) + ".wkt")));
        }
    EXPECT_EQ(dir.read("in.txt_traj.wkt"),
              "LINESTRING (0.000000 0.000000, 4.000000 0.000000, 8.000000 0.000000)\n\n"
              "LINESTRING (0.000000 6.000000, 4.000000 6.000000, 8.000000 6.000000)\n\n");
    EXPECT_TRUE(exists(dir.file("in.txt_empty_cell.wkt")));
    EXPECT_TRUE(exists(dir.file("in.txt_full_cell.wkt")));
}

TEST(Export, SameFilesAsTheProgramWithTheSameVector) {
    // The bundled example: 40 hurricanes, 21 clusters (40 / 21 = 1, so the first centroid is 0
    // whatever the clock seeds). The program gets the export's vector word for word.
    Library lib;
    ASSERT_NE(lib.fn(), nullptr) << lib.error();
    TempDir a, b;
    const std::string data = read_file(example_data());
    ASSERT_FALSE(data.empty());
    a.write("in.txt", data);
    b.write("in.txt", data);
    ExportRun e = call(lib.fn(), a.path(), "in.txt", "res", 0.05, 20, 0, 50000, 0.5, -100, 21);
    EXPECT_EQ(e.result, 1);
    RunResult p = run_cli(b.path(), {"./in.txt", "0.050", "20", "-diff", "0.000", "-epsilon", "50000.000",
                                     "-delta_sigma", "0.500", "-side", "-100", "-gfunc", "3", "-dfunc", "2", "-cl",
                                     "21", "-alg", "2", "-runID", "res"});
    EXPECT_EQ(p.exit_code, 0);
    EXPECT_EQ(mask_time(e.out), mask_time(p.out));
    EXPECT_EQ(e.err, p.err);
    EXPECT_NE(e.out.find("start RivOv-E-DED\nfile:./in.txt\tinit:0\t"), std::string::npos);

    const std::vector<std::string> names = files_below(b.path());
    EXPECT_EQ(files_below(a.path()), names);
    for (const auto& f : names) EXPECT_TRUE(same_result_file(f, a.read(f), b.read(f))) << f << " differs";
    // the input, its echo and two grid files, the assignment file and the centroids' first slices
    for (const char* f : {"in.txt_traj.wkt", "in.txt_empty_cell.wkt", "in.txt_full_cell.wkt", "res", "resV20_Tau_1.wkt"})
        EXPECT_TRUE(exists(a.file(f))) << f;
    const std::string assignment = a.read("res");
    EXPECT_EQ(std::count(assignment.begin(), assignment.end(), '\n'), 40);
}

TEST(Export, NullNamesAreRejected) {
    Library lib;
    ASSERT_NE(lib.fn(), nullptr) << lib.error();
    TempDir dir;
    dir.write("in.txt", kTwoTracks);
    const struct {
        const char* file;
        const char* stem;
    } cases[] = {{nullptr, "res"}, {"in.txt", nullptr}, {nullptr, nullptr}};
    for (const auto& k : cases) {
        ExportRun r = call(lib.fn(), dir.path(), k.file, k.stem, 0.5, 4, 0, 0, 0.5, 2, 2);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "RivOv_E_DED: the trajectory file name and the result stem must not be null\n");
    }
    // no run took place
    EXPECT_FALSE(exists(dir.file("in.txt_traj.wkt")));
    EXPECT_FALSE(exists(dir.file("res")));
}

TEST(Export, StoppedRunsStillReturnOne) {
    Library lib;
    ASSERT_NE(lib.fn(), nullptr) << lib.error();
    TempDir dir;
    dir.write("in.txt", kTwoTracks);
    ExportRun missing = call(lib.fn(), dir.path(), "none.txt", "res", 0.5, 4, 0, 0, 0.5, 2, 2);
    EXPECT_EQ(missing.result, 1);
    EXPECT_EQ(missing.out, "cannot find the file\n");
    EXPECT_EQ(missing.err, "+ Start...\ncannot open the file ./none.txt: No such file or directory\n");

    ExportRun side = call(lib.fn(), dir.path(), "in.txt", "res", 0.5, 4, 0, 0, 0.5, 0, 2);
    EXPECT_EQ(side.result, 1);
    EXPECT_EQ(side.out, "##########The grid side must be greater than 0!\n");
    EXPECT_EQ(side.err, "+ Start...\n-side must not be 0: a positive side is the cell side, -n cuts the longer extent n times\n");
    EXPECT_FALSE(exists(dir.file("res")));
}

TEST(Export, LongFileNameAndStem) {
    // Longer than the 99 characters of a fixed-size entry.
    Library lib;
    ASSERT_NE(lib.fn(), nullptr) << lib.error();
    TempDir dir;
    const std::string file(150, 'f');
    const std::string stem(150, 's');
    dir.write(file, kTwoTracks);
    ExportRun r = call(lib.fn(), dir.path(), file.c_str(), stem.c_str(), 0.5, 4, 0, 0, 0.5, 2, 2);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.err, "+ Start...\n");
    EXPECT_NE(r.out.find("file:./" + file + "\t"), std::string::npos);
    EXPECT_EQ(dir.read(stem), "0\n1\n");
    EXPECT_TRUE(exists(dir.file(file + "_traj.wkt")));
}

}  // namespace
