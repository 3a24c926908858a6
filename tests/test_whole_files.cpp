// Results written whole and never mixed: the checksum of the manifest, files put in place only when
// complete, two runs on one stem at once, and runs killed at random moments.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "files/result_folder.h"
#include "files/sha256.h"
#include "test_util.h"
#include "files/sink.h"

using namespace testutil;

namespace {

bool is_temporary(const std::string& name) { return name.compare(0, 11, ".untra-tmp-") == 0; }

std::vector<std::string> temporaries_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& f : files_below(dir))
        if (is_temporary(f)) out.push_back(f);
    return out;
}

// ---- SHA-256 ----------------------------------------------------------------------------------

TEST(Sha256, KnownDigestsWholeAndInPieces) {
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // the padding fits the last block, spills into a new one, or follows a full one
        {std::string(55, 'x'), "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {std::string(56, 'x'), "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {std::string(63, 'x'), "75220b47218278e656f2013bb8f0c455a25eaf01e86c64924e9d48d89776d6f2"},
        {std::string(64, 'x'), "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
        {std::string(65, 'x'), "9537c5fdf120482f7d58d25e9ed583f52c02b4e304ea814db1633ad565aed7e9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        untra::Sha256 whole;
        whole.update(c.text);
        EXPECT_EQ(whole.hex_digest(), c.digest);
        // in pieces of 1, 2, 3, ... bytes
        untra::Sha256 pieces;
        for (size_t at = 0, n = 1; at < c.text.size(); at += n, ++n)
            pieces.update(c.text.data() + at, std::min(n, c.text.size() - at));
        EXPECT_EQ(pieces.hex_digest(), c.digest);
    }
}

// Where the processor has SHA instructions they compress as the portable code does (and the digests
// above then come from them).
TEST(Sha256, ProcessorInstructionsAgreeWithThePortableCode) {
    std::mt19937 random(7);
    std::vector<unsigned char> data(64 * 37);
    for (auto& c : data) c = static_cast<unsigned char>(random());
    uint32_t a[8] = {1, 2, 3, 4, 5, 6, 7, 0xffffffffu};
    uint32_t b[8];
    std::copy(a, a + 8, b);
    if (!untra::sha256_blocks_accelerated(a, data.data(), 37)) GTEST_SKIP() << "no SHA instructions";
    untra::sha256_blocks_portable(b, data.data(), 37);
    EXPECT_EQ(std::vector<uint32_t>(a, a + 8), std::vector<uint32_t>(b, b + 8));
}

// ---- one file ---------------------------------------------------------------------------------

// A new file that cannot be completed leaves the old one as it was, is reported once, and leaves no
// temporary behind: when it cannot be put in place, when the disk refuses its bytes (a file-size
// limit in a child process), and when an exception leaves the writer's scope.
TEST(WholeFile, AFileThatFailsLeavesTheOldOne) {
    TempDir dir;
    dir.write("a.txt", "old\n");
    {
        // a folder of that name cannot be replaced by a file
        ASSERT_EQ(::mkdir(dir.file("d.wkt").c_str(), 0755), 0);
        std::ostringstream err;
        untra::FileSink sink(err);
        untra::write_file(sink, dir.file("d.wkt"), "new\n", false);
        EXPECT_EQ(err.str(), "cannot write the file " + dir.file("d.wkt") + ": Is a directory\n");
        EXPECT_TRUE(sink.written().empty());
    }
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::ostringstream err;
            untra::FileSink sink(err);
            untra::write_file(sink, dir.file("a.txt"), std::string(100000, 'n'), false);
            const bool ok = err.str() == "cannot write the file " + dir.file("a.txt") + ": File too large\n" &&
                            sink.written().empty();
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure was not reported once";
        EXPECT_EQ(dir.read("a.txt"), "old\n");
    }
    {
        std::ostringstream err;
        untra::FileSink sink(err);
        try {
            untra::OutFile f(dir.file("a.txt"), false, sink);
            f.write("half of a new fi");
            throw std::runtime_error("stop");
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(dir.read("a.txt"), "old\n");
        EXPECT_EQ(err.str(), "");
    }
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(files_below(dir.path()), (std::vector<std::string>{"a.txt"}));
}

// A file that a library writes by name moves into place with its companions (a shapefile's .shx and
// .dbf), each recorded with its size and checksum; without commit() the temporaries go.
TEST(WholeFile, LibraryFilesMoveWithTheirCompanions) {
    TempDir dir;
    dir.write("map.shp", "old shapes");
    dir.write("map.dbf", "old table");
    std::ostringstream err;
    untra::FileSink sink(err);
    {
        untra::AtomicPath out(dir.file("map.shp"), sink);
        const std::string stem = out.path().substr(0, out.path().size() - 4);
        write_text(out.path(), "shapes");
        write_text(stem + ".shx", "index");
        write_text(stem + ".dbf", "table");
        EXPECT_EQ(dir.read("map.shp"), "old shapes");  // nothing moves before commit()
        EXPECT_TRUE(out.commit());
    }
    {
        untra::AtomicPath dropped(dir.file("map.shp"), sink);
        write_text(dropped.path(), "unfinished");
        write_text(dropped.path().substr(0, dropped.path().size() - 4) + ".dbf", "unfinished");
    }
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(files_below(dir.path()), (std::vector<std::string>{"map.dbf", "map.shp", "map.shx"}));
    EXPECT_EQ(dir.read("map.shp"), "shapes");
    EXPECT_EQ(dir.read("map.shx"), "index");
    EXPECT_EQ(dir.read("map.dbf"), "table");
    std::map<std::string, std::pair<uint64_t, std::string>> written;
    for (const auto& w : sink.written()) written[w.name] = {w.size, w.sha256};
    ASSERT_EQ(written.size(), 3u);
    for (const char* name : {"map.shp", "map.shx", "map.dbf"}) {
        uint64_t size = 0;
        const std::string digest = untra::sha256_of_file(dir.file(name), size).value_or("");
        EXPECT_EQ(written[dir.file(name)], std::make_pair(size, digest)) << name;
    }
}

// ---- whole runs of the program ----------------------------------------------------------------------

// The input of the runs below: the shared medium data set (500 hurricanes) or, without it, twelve
// copies of the bundled example; both give runs of a few tenths of a second with about a thousand files.
std::string run_input() { return read_file(std::string(UNTRA_SOURCE_DIR) + "/tests/data/hurricanes_medium_tn.txt"); }

// Two settings whose runs differ in every result and in their set of files (8 clusters of 64 slices
// against 6 of 48).
const std::vector<std::string> kFirst{"in.txt", "0.05", "64", "-diff", "0", "-delta_sigma", "0.5", "-side", "-100",
                                      "-alg", "1", "-gfunc", "2", "-cl", "8", "-seed", "7", "-threads", "2"};
const std::vector<std::string> kSecond{"in.txt", "0.05", "48", "-diff", "0", "-delta_sigma", "0.5", "-side", "-100",
                                       "-alg", "1", "-gfunc", "2", "-cl", "6", "-seed", "8", "-threads", "2"};

// Starts the program in `dir` with its streams into dir/.out_TAG and dir/.err_TAG.
pid_t start(const std::string& dir, const std::vector<std::string>& args, const std::string& tag) {
    const std::string out = dir + "/.out_" + tag, err = dir + "/.err_" + tag;
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(o, 1);
    ::dup2(e, 2);
    std::vector<char*> argv{const_cast<char*>(UNTRA_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(UNTRA_CLI, argv.data());
    ::_exit(127);
}

int finish(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The README's check of a result folder, run in `dir`: "complete" or "incomplete".
std::string readme_check(const std::string& dir) {
    std::istringstream readme(read_file(std::string(UNTRA_SOURCE_DIR) + "/README.md"));
    std::string check;
    for (std::string line; std::getline(readme, line);)
        if (line.rfind("sha256sum --quiet --strict -c runID.manifest", 0) == 0) check = line;
    if (check.empty()) return "the README gives no check";
    const std::string cmd = "cd " + quote(dir) + " && { " + check + "; } 2>/dev/null";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return "cannot run the check";
    std::string out;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
    // the last line, after the names of the files that differ
    while (!out.empty() && out.back() == '\n') out.pop_back();
    const size_t nl = out.rfind('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

using Folder = std::map<std::string, std::string>;  // name -> content

// The result files of a folder: all but the stem's lock and manifest, the streams kept by start(),
// and temporaries.
Folder results_of(const std::string& dir) {
    Folder f;
    for (const auto& name : files_below(dir)) {
        if (name == "runID.lock" || name == "runID.manifest" || name.compare(0, 1, ".") == 0) continue;
        f[name] = read_file(dir + "/" + name);
    }
    return f;
}

// A finished run of `args` in a fresh folder.
struct Reference {
    TempDir dir;
    Folder files;
    std::string manifest;
    double seconds = 0;
    explicit Reference(const std::vector<std::string>& args, const std::string& input) {
        dir.write("in.txt", input);
        const auto t0 = std::chrono::steady_clock::now();
        const int status = finish(start(dir.path(), args, "ref"));
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(status, 0);
        files = results_of(dir.path());
        manifest = dir.read("runID.manifest");
    }
};

// A second run started while the first holds the stem waits for it, says so, and then leaves
// its own results only, each whole, with a manifest that matches them.
TEST(RunsOnOneStem, TheSecondWaitsAndItsResultsAloneRemain) {
    const std::string input = run_input();
    const Reference second(kSecond, input);
    ASSERT_GT(second.files.size(), 100u);

    TempDir dir;
    dir.write("in.txt", input);
    const pid_t a = start(dir.path(), kFirst, "a");
    // The first run holds the lock once its manifest is a journal.
    for (int i = 0; i < 30000 && dir.read("runID.manifest").find("\n# status running\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const pid_t b = start(dir.path(), kSecond, "b");
    EXPECT_EQ(finish(a), 0);
    EXPECT_EQ(finish(b), 0);

    EXPECT_EQ(dir.read(".err_a"), "+ Start...\n");
    EXPECT_EQ(dir.read(".err_b"), "+ Start...\nwaiting for another run on the stem runID (./runID.lock)\n");
    const Folder got = results_of(dir.path());
    EXPECT_EQ(got.size(), second.files.size());
    for (const auto& [name, text] : second.files) {
        const auto it = got.find(name);
        EXPECT_TRUE(it != got.end() && it->second == text) << name << " is not the second run's";
    }
    EXPECT_EQ(dir.read("runID.manifest"), second.manifest);
    EXPECT_EQ(readme_check(dir.path()), "complete");
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
}

// Runs killed at random moments, one after the other in one folder and alternating between two
// settings: every file is always one of the two runs' whole files, a folder the README's check
// passes is one run's results exactly, and the next run that ends cleans up: the killed runs'
// temporaries and files go, and so does a dead process's temporary of this stem, but not that of
// another stem or of a live process.
TEST(RunsOnOneStem, KilledRunsLeaveNoHalfFile) {
    const std::string input = run_input();
    const Reference first(kFirst, input), second(kSecond, input);
    ASSERT_NE(first.files.at("runID"), second.files.at("runID"));
    const double span = std::max(first.seconds, second.seconds) * 1.1;

    TempDir dir;
    dir.write("in.txt", input);
    ASSERT_EQ(finish(start(dir.path(), kFirst, "run")), 0);

    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> moment(0.0, span);
    int incomplete = 0;
    for (int trial = 0; trial < 20; ++trial) {
        const double delay = moment(random);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", killed after " + std::to_string(delay) + " s");
        const pid_t pid = start(dir.path(), trial % 2 == 0 ? kSecond : kFirst, "run");
        std::this_thread::sleep_for(std::chrono::duration<double>(delay));
        ::kill(pid, SIGKILL);
        finish(pid);

        const Folder got = results_of(dir.path());
        for (const auto& [name, text] : got) {
            const bool of_first = first.files.count(name) && first.files.at(name) == text;
            const bool of_second = second.files.count(name) && second.files.at(name) == text;
            EXPECT_TRUE(of_first || of_second) << name << " is no run's whole file";
        }
        const std::string check = readme_check(dir.path());
        if (check == "complete")
            EXPECT_TRUE(got == first.files || got == second.files) << "a mixed folder passes the check";
        else
            ++incomplete;
        EXPECT_TRUE(check == "complete" || check == "incomplete") << check;
    }
    EXPECT_GT(incomplete, 0) << "no kill fell inside a run";

    // Temporaries of a process that is gone, for this stem and another, and one of this process.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    finish(gone);
    const std::string dead = ".untra-tmp-" + std::to_string(gone) + "-1.";
    const std::string live = ".untra-tmp-" + std::to_string(::getpid()) + "-1.";
    dir.write(dead + "runIDCL_0.txt", "half");
    dir.write(dead + "otherCL_0.txt", "half");
    dir.write(live + "runIDCL_0.txt", "being written");

    ASSERT_EQ(finish(start(dir.path(), kSecond, "run")), 0);
    EXPECT_EQ(results_of(dir.path()), second.files);
    EXPECT_EQ(without_arguments(dir.read("runID.manifest")), without_arguments(second.manifest));
    EXPECT_EQ(readme_check(dir.path()), "complete");
    std::vector<std::string> kept{dead + "otherCL_0.txt", live + "runIDCL_0.txt"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(temporaries_in(dir.path()), kept);
}

// ---- runs refused after reading the data ---------------------------------------------------------

// Every file of a folder, hidden ones included, with its bytes; the stem's lock aside.
Folder everything_in(const std::string& dir) {
    Folder f;
    for (const auto& name : files_below(dir))
        if (name != "runID.lock") f[name] = read_file(dir + "/" + name);
    return f;
}

// The complete run of the refusal cases below, with files on request, so that every kind of result
// file is in the folder the refused run finds.
const std::vector<std::string> kComplete{"in.txt", "0.05", "20", "-alg", "2", "-cl", "4", "-side", "-100",
                                         "-seed", "11", "-epsilon", "50000", "-delta_sigma", "0.5", "-gfunc",
                                         "3", "-dfunc", "2", "-svg", "p.svg", "-memberships", "m.csv"};

struct RefusedCase {
    const char* name;
    std::vector<std::string> extra;  // after the complete run's arguments
    bool nan_in_record_1;            // the second run reads an input whose record 1 holds "nan"
    std::string line;                // how the line on the error stream starts
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedRun : public ::testing::TestWithParam<RefusedCase> {};

// A run refused once it has read the data (while it reads it, or when the grid, the clusters or the
// memory budget cannot be had) removes and replaces nothing: the earlier run's files, its manifest
// among them, stay byte for byte, and no temporary is left.
TEST_P(RefusedRun, LeavesTheFolderAsItWas) {
    const RefusedCase& c = GetParam();
    TempDir dir;
    const std::string input = read_file(example_data());
    dir.write("in.txt", input);
    ASSERT_EQ(run_cli(dir.path(), kComplete).exit_code, 0);
    std::string second_input = input;
    if (c.nan_in_record_1) {
        // the first time of record 1: after its name and its sample count
        const size_t line = second_input.find('\n') + 1;
        const size_t t = second_input.find(' ', second_input.find(' ', line) + 1) + 1;
        second_input.replace(t, second_input.find(' ', t) - t, "nan");
        dir.write("in.txt", second_input);
    }
    const Folder before = everything_in(dir.path());
    ASSERT_GT(before.size(), 100u);

    std::vector<std::string> args = kComplete;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = run_cli(dir.path(), args);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.rfind("+ Start...\n" + c.line, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;

    const Folder after = everything_in(dir.path());
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, text] : before) {
        const auto it = after.find(name);
        EXPECT_TRUE(it != after.end() && it->second == text) << name << " was removed or replaced";
    }
    for (const auto& [name, text] : after)
        EXPECT_TRUE(before.count(name)) << name << " was left by the refused run";
    if (!c.nan_in_record_1) {
        EXPECT_EQ(readme_check(dir.path()), "complete");
    }
}

INSTANTIATE_TEST_SUITE_P(
    WholeFiles, RefusedRun,
    ::testing::Values(
        RefusedCase{"NanInRecord1", {}, true, "in.txt: record 1 (counted from 0) holds a value that is not a finite number"},
        RefusedCase{"ClustersBeyondTheTrajectories", {"-cl", "999"}, false,
                    "The number of clusters -cl must be from 1 to the number of trajectories, 40; it is 999"},
        RefusedCase{"SideOverTheGridLimit", {"-side", "1"}, false, "A grid of side 1 would need "},
        RefusedCase{"MemoryBudgetTooSmall", {"-max_memory", "1000"}, false,
                    "The run would need about 666 kB of memory, more than the budget of 1 kB (-max_memory)"}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.name); });

// Files held by the sink wait under their temporary names: release() puts them in place in the
// order they were completed and records them, discard() removes them and the old files stay.
TEST(WholeFile, HeldFilesWaitForTheRunsResults) {
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "released" : "discarded");
        TempDir dir;
        dir.write("b.txt", "old b\n");
        std::ostringstream err;
        untra::FileSink sink(err);
        sink.hold();
        untra::write_file(sink, dir.file("b.txt"), "new b\n", false);
        untra::write_file(sink, dir.file("a.txt"), "new a\n", false);
        EXPECT_EQ(dir.read("b.txt"), "old b\n");
        EXPECT_FALSE(exists(dir.file("a.txt")));
        EXPECT_EQ(temporaries_in(dir.path()).size(), 2u);
        EXPECT_TRUE(sink.written().empty());
        if (keep) {
            sink.release();
            EXPECT_EQ(dir.read("b.txt"), "new b\n");
            EXPECT_EQ(dir.read("a.txt"), "new a\n");
            const std::vector<untra::WrittenFile> w = sink.written();
            ASSERT_EQ(w.size(), 2u);
            EXPECT_EQ(w[0].name, dir.file("b.txt"));
            EXPECT_EQ(w[1].name, dir.file("a.txt"));
            EXPECT_EQ(w[1].size, 6u);
            untra::Sha256 digest;
            digest.update("new a\n");
            EXPECT_EQ(w[1].sha256, digest.hex_digest());
            // after the release files go straight into place
            untra::write_file(sink, dir.file("c.txt"), "c\n", false);
            EXPECT_EQ(dir.read("c.txt"), "c\n");
        } else {
            sink.discard();
            EXPECT_EQ(files_below(dir.path()), std::vector<std::string>{"b.txt"});
            EXPECT_EQ(dir.read("b.txt"), "old b\n");
        }
        EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
        EXPECT_EQ(err.str(), "");
    }
}

// The journal of a run killed while a library wrote one of its files (a GeoPackage named after
// neither the stem nor the input): the temporaries it names, with the files the library made beside
// them, go with the next run that has results, wherever they lie; a refused run leaves them and the
// journal as they are. A named file that is no temporary, a temporary of a live process and one
// that the journal does not name stay.
TEST(RunsOnOneStem, TheTemporariesAKilledRunsJournalNamesGo) {
    TempDir dir;
    dir.write("in.txt", read_file(example_data()));
    ASSERT_EQ(run_cli(dir.path(), kComplete).exit_code, 0);
    const std::string complete = dir.read("runID.manifest");
    ASSERT_EQ(::mkdir(dir.file("sub").c_str(), 0755), 0);

    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    finish(gone);
    const std::string dead = ".untra-tmp-" + std::to_string(gone) + "-";
    const std::string live = ".untra-tmp-" + std::to_string(::getpid()) + "-9.o.gpkg";
    const std::vector<std::string> named_gone{dead + "7.o.gpkg", dead + "7.o.gpkg-journal", "sub/" + dead + "8.o.shp",
                                              "sub/" + dead + "8.o.dbf"};
    const std::vector<std::string> kept{dead + "10.o.gpkg", live, "keep.txt"};
    for (const auto& name : named_gone) dir.write(name, "half");
    for (const auto& name : kept) dir.write(name, "whole");
    std::string journal = "# untra-manifest 1\n# version 1.0.0\n# arguments in.txt 0.05 20 -gis o.gpkg\n# status running\n";
    for (const auto& name : untra::manifest_names(complete)) journal += "# earlier " + name + "\n";
    for (const std::string& name : {dead + "7.o.gpkg", "sub/" + dead + "8.o.shp", live, std::string("keep.txt")})
        journal += "# temporary " + name + "\n";
    dir.write("runID.manifest", journal);
    EXPECT_EQ(untra::manifest_temporaries(journal),
              (std::vector<std::string>{dead + "7.o.gpkg", "sub/" + dead + "8.o.shp", live, "keep.txt"}));

    std::vector<std::string> refused = kComplete;
    refused.insert(refused.end(), {"-cl", "999"});
    EXPECT_EQ(run_cli(dir.path(), refused).exit_code, 1);
    for (const auto& name : named_gone) EXPECT_TRUE(exists(dir.file(name))) << name;
    EXPECT_EQ(dir.read("runID.manifest"), journal);

    ASSERT_EQ(run_cli(dir.path(), kComplete).exit_code, 0);
    for (const auto& name : named_gone) EXPECT_FALSE(exists(dir.file(name))) << name << " was left";
    for (const auto& name : kept) EXPECT_EQ(dir.read(name), "whole") << name;
    EXPECT_EQ(dir.read("runID.manifest"), complete);
}

// A manifest in progress and a finished one, read back: the names of the files to be removed by
// the next run, escaped names included; anything else is not a manifest.
TEST(Manifest, NamesOfJournalAndOfFinishedManifest) {
    const std::string hash(64, 'a');
    EXPECT_EQ(untra::manifest_names("# untra-manifest 1\n# version 1.0.0\n# status running\n# earlier runID\n"
                                    "# pending runIDCL_0.txt\n# pending a\\nb\\\\c\n"),
              (std::vector<std::string>{"runID", "runIDCL_0.txt", "a\nb\\c"}));
    EXPECT_EQ(untra::manifest_names("# untra-manifest 1\n# status 0\n# size 4 runID\n" + hash + "  runID\n\\" + hash +
                                    "  x\\ny\n" + hash + "  ../data/in.txt_traj.wkt\n"),
              (std::vector<std::string>{"runID", "x\ny", "../data/in.txt_traj.wkt"}));
    EXPECT_EQ(untra::manifest_names(hash + "  runID\n"), std::vector<std::string>{});
}

}  // namespace
