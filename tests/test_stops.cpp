// Clean stops: SIGINT and SIGTERM stop the program's run at its next check, its temporaries removed.
// Before the run has its results the folder is left as it was; while it writes them its manifest
// ends as interrupted and keeps naming the earlier run's files it did not write again. A second
// signal ends it at once. Also the pieces the stop goes through: the result files' stop flag, the
// held files, and the manifest of an interrupted run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "files/result_folder.h"
#include "files/sha256.h"
#include "files/sink.h"
#include "output/result_files.h"
#include "test_util.h"

using namespace testutil;

namespace {

bool is_temporary(const std::string& name) { return name.find(".untra-tmp-") != std::string::npos; }

std::vector<std::string> temporaries_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& f : files_below(dir))
        if (is_temporary(f)) out.push_back(f);
    return out;
}

std::string medium_input() { return read_file(std::string(UNTRA_SOURCE_DIR) + "/tests/data/hurricanes_medium_tn.txt"); }

// A clustering whose starts go on for minutes: every one of its iterations is a check of the stop.
std::vector<std::string> long_run(const std::string& restarts = "10000") {
    return {"in.txt", "0.05", "20", "-epsilon", "50000", "-side", "-100", "-cl", "4", "-alg", "2", "-gfunc", "3",
            "-seed", "1", "-threads", "2", "-progress", "-restarts", restarts};
}

// Starts the program in `dir`, its streams into dir/.out and dir/.err; `ignore` is a signal the
// program is started to ignore (0: none), as nohup and a shell's background jobs do.
pid_t start(const std::string& dir, const std::vector<std::string>& args, int ignore = 0) {
    const std::string out = dir + "/.out", err = dir + "/.err";
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(o, 1);
    ::dup2(e, 2);
    if (ignore) ::signal(ignore, SIG_IGN);
    std::vector<char*> argv{const_cast<char*>(UNTRA_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(UNTRA_CLI, argv.data());
    ::_exit(127);
}

// Waits until the file holds `text` (or the process has ended); false when it never did.
bool wait_for(const std::string& file, const std::string& text, pid_t pid) {
    for (int i = 0; i < 120000; ++i) {
        if (read_file(file).find(text) != std::string::npos) return true;
        siginfo_t info = {};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            return read_file(file).find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

struct Ended {
    int exit_code = -1;  // -1 when a signal ended the process
    int signal = 0;      // the signal that ended it
};

Ended wait_end(pid_t pid) {
    int status = 0;
    Ended e;
    if (::waitpid(pid, &status, 0) != pid) return e;
    if (WIFEXITED(status)) e.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    return e;
}

std::string last_line(const std::string& text) {
    std::string t = text;
    if (!t.empty() && t.back() == '\n') t.pop_back();
    const size_t nl = t.rfind('\n');
    return (nl == std::string::npos ? t : t.substr(nl + 1)) + "\n";
}

size_t count_of(const std::string& text, const std::string& piece) {
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// What `sha256sum --strict -c` checks: every file the manifest lists there, with its checksum.
// Returns the names that differ (empty: all are whole).
std::vector<std::string> differing(const std::string& dir, const std::string& manifest) {
    std::vector<std::string> bad;
    std::map<std::string, std::string> sums;
    std::istringstream in(manifest);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 66 && line[0] != '#') sums[line.substr(66)] = line.substr(0, 64);
    for (const auto& [name, sum] : sums) {
        uint64_t size = 0;
        if (untra::sha256_of_file(dir + "/" + name, size).value_or("") != sum) bad.push_back(name);
    }
    return bad;
}

std::vector<std::string> listed(const std::string& manifest) { return untra::manifest_names(manifest); }

// The names a manifest lists with their checksums, and those it names as the earlier run's.
std::set<std::string> checksummed(const std::string& manifest) {
    std::set<std::string> names;
    std::istringstream in(manifest);
    for (std::string line; std::getline(in, line);)
        if (line.size() > 66 && line[0] != '#') names.insert(line.substr(66));
    return names;
}

std::set<std::string> named_earlier(const std::string& manifest) {
    std::set<std::string> names;
    std::istringstream in(manifest);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 10, "# earlier ") == 0) names.insert(line.substr(10));
    return names;
}

// Every file of the folder but the test's own streams, with its bytes.
std::map<std::string, std::string> snapshot(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& name : files_below(dir.path()))
        if (name[0] != '.' || is_temporary(name)) files[name] = dir.read(name);
    return files;
}

// Starts the program in `dir` with its error stream into a pipe of one page (returned in `err`),
// its output stream into dir/.out: once the reader stops reading, the program waits at its next
// page of error lines.
pid_t start_piped(const std::string& dir, const std::vector<std::string>& args, int& err) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    ::fcntl(fds[0], F_SETPIPE_SZ, 4096);
    const pid_t pid = ::fork();
    if (pid != 0) {
        ::close(fds[1]);
        err = fds[0];
        return pid;
    }
    ::close(fds[0]);
    const int o = ::open((dir + "/.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
    ::dup2(o, 1);
    ::dup2(fds[1], 2);
    std::vector<char*> argv{const_cast<char*>(UNTRA_CLI)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(UNTRA_CLI, argv.data());
    ::_exit(127);
}

// Reads `fd` a byte at a time into `text` until `text` ends with a line holding `piece` (false at
// the end of the stream first).
bool read_through_line(int fd, const std::string& piece, std::string& text) {
    for (char c; ::read(fd, &c, 1) == 1;) {
        text += c;
        if (c != '\n') continue;
        const size_t from = text.rfind('\n', text.size() - 2);
        if (text.find(piece, from == std::string::npos ? 0 : from) != std::string::npos) return true;
    }
    return false;
}

void read_to_end(int fd, std::string& text) {
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
}

// The first 60 storms: a clustering of 200 starts that takes well under a second, whose 200 lines
// "start k of 200: ..." (about 10 kB) come after the clustering files and before the memberships.
std::string small_input() {
    const std::string all = medium_input();
    size_t at = 0;
    for (int k = 0; k < 60; ++k) at = all.find('\n', at) + 1;
    return all.substr(0, at);
}

std::vector<std::string> writing_run(const std::string& clusters, const std::string& restarts) {
    return {"in.txt", "0.05", "20", "-epsilon", "50000", "-side", "-100", "-cl", clusters, "-alg", "2", "-gfunc", "3",
            "-seed", "1", "-threads", "2", "-restarts", restarts, "-memberships", "m.csv"};
}

// ---- the program, stopped by a signal ------------------------------------------------------------

struct SignalCase {
    int signal;
    int exit_code;
    const char* name;
};

class StopOnSignal : public ::testing::TestWithParam<SignalCase> {};

// Stopped while it clusters, before it has its results: the exit status of the signal, one line, and
// the folder of the earlier run byte for byte as it was (the echo and grid files the run held are
// dropped, no temporary stays); the next run of the stem ends complete.
TEST_P(StopOnSignal, BeforeItsResultsLeavesTheFolderAsItWas) {
    const SignalCase c = GetParam();
    TempDir dir;
    dir.write("in.txt", medium_input());
    ASSERT_EQ(wait_end(start(dir.path(), long_run("1"))).exit_code, 0);
    const std::map<std::string, std::string> before = snapshot(dir);
    std::remove(dir.file(".err").c_str());  // the earlier run's lines are not those waited for

    const pid_t pid = start(dir.path(), long_run());
    ASSERT_TRUE(wait_for(dir.file(".err"), "iteration 1:", pid)) << dir.read(".err");
    ::kill(pid, c.signal);
    const Ended end = wait_end(pid);
    const std::string err = dir.read(".err");

    EXPECT_EQ(end.exit_code, c.exit_code) << err;
    EXPECT_EQ(last_line(err), std::string("interrupted by ") + c.name + ": the run stopped before it wrote a file\n");
    EXPECT_EQ(count_of(err, "interrupted by"), 1u) << err;
    EXPECT_EQ(count_of(err, "cancelled"), 0u) << err;
    EXPECT_TRUE(snapshot(dir) == before) << "the folder changed";
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});

    ASSERT_EQ(wait_end(start(dir.path(), long_run("1"))).exit_code, 0);
    EXPECT_NE(dir.read("runID.manifest").find("\n# status 0\n"), std::string::npos);
    EXPECT_EQ(differing(dir.path(), dir.read("runID.manifest")), std::vector<std::string>{});
}

// Stopped while it writes its results (held at its start lines, which come after the clustering
// files and before the memberships): the files written before the stop whole, listed with their
// checksums in a manifest that says interrupted; the earlier run's files that it did not write again
// (its memberships and its fifth cluster) as they were and named in the manifest, so that the next
// run of the stem removes them.
TEST_P(StopOnSignal, WhileItWritesItsResultsListsWhatItWrote) {
    const SignalCase c = GetParam();
    const std::string input = small_input();
    TempDir done;  // the same run, completed, for the files and bytes written before the stop
    done.write("in.txt", input);
    ASSERT_EQ(wait_end(start(done.path(), writing_run("4", "200"))).exit_code, 0);
    std::set<std::string> want = checksummed(done.read("runID.manifest"));
    ASSERT_EQ(want.erase("m.csv"), 1u);

    TempDir dir;
    dir.write("in.txt", input);
    ASSERT_EQ(wait_end(start(dir.path(), writing_run("5", "1"))).exit_code, 0);
    const std::map<std::string, std::string> earlier = snapshot(dir);
    std::set<std::string> kept;
    for (const std::string& name : checksummed(dir.read("runID.manifest")))
        if (!want.count(name)) kept.insert(name);
    ASSERT_TRUE(kept.count("m.csv") && kept.count("runIDCL_4.txt")) << kept.size();

    int err_fd = -1;
    const pid_t pid = start_piped(dir.path(), writing_run("4", "200"), err_fd);
    ASSERT_GT(pid, 0);
    std::string err;
    const bool held = read_through_line(err_fd, "start 1 of 200:", err);
    ::kill(pid, c.signal);
    read_to_end(err_fd, err);
    ::close(err_fd);
    const Ended end = wait_end(pid);
    ASSERT_TRUE(held) << err;

    EXPECT_EQ(end.exit_code, c.exit_code) << err;
    EXPECT_EQ(last_line(err), std::string("interrupted by ") + c.name +
                                  ": the run stopped; ./runID.manifest lists the files it wrote, with the status "
                                  "interrupted\n");
    EXPECT_EQ(count_of(err, "interrupted by"), 1u) << err;
    EXPECT_EQ(count_of(err, "start 200 of 200:"), 1u) << err;
    const std::string manifest = dir.read("runID.manifest");
    EXPECT_NE(manifest.find("\n# status interrupted\n"), std::string::npos) << manifest;
    EXPECT_EQ(checksummed(manifest), want);
    EXPECT_EQ(differing(dir.path(), manifest), std::vector<std::string>{});
    for (const std::string& name : want) EXPECT_EQ(dir.read(name), done.read(name)) << name;
    EXPECT_EQ(named_earlier(manifest), kept);
    for (const std::string& name : kept) EXPECT_EQ(dir.read(name), earlier.at(name)) << name;
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});

    // The next run writes no memberships and four clusters: the earlier files named go.
    std::vector<std::string> next = writing_run("4", "1");
    next.resize(next.size() - 2);
    ASSERT_EQ(wait_end(start(dir.path(), next)).exit_code, 0);
    const std::string last = dir.read("runID.manifest");
    EXPECT_NE(last.find("\n# status 0\n"), std::string::npos);
    std::set<std::string> present;
    for (const auto& [name, bytes] : snapshot(dir)) present.insert(name);
    std::set<std::string> expected = checksummed(last);
    expected.insert({"in.txt", "runID.lock", "runID.manifest"});
    EXPECT_EQ(present, expected);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopOnSignal,
                         ::testing::Values(SignalCase{SIGINT, 130, "SIGINT"}, SignalCase{SIGTERM, 143, "SIGTERM"}),
                         [](const ::testing::TestParamInfo<SignalCase>& i) { return std::string(i.param.name); });

// A run that waits for the stem's lock is stopped there: it has written nothing, and the folder of
// the run that holds the lock is left as it was.
TEST(StopOnSignalWhileWaiting, LeavesTheFolderAsItWas) {
    TempDir dir;
    dir.write("in.txt", medium_input());
    ASSERT_EQ(wait_end(start(dir.path(), long_run("1"))).exit_code, 0);
    std::map<std::string, std::string> before;
    for (const auto& name : files_below(dir.path()))
        if (name[0] != '.') before[name] = dir.read(name);

    const int lock = ::open(dir.file("runID.lock").c_str(), O_RDWR);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const pid_t pid = start(dir.path(), long_run());
    ASSERT_TRUE(wait_for(dir.file(".err"), "waiting for another run", pid)) << dir.read(".err");
    ::kill(pid, SIGINT);
    const Ended end = wait_end(pid);
    ::close(lock);

    EXPECT_EQ(end.exit_code, 130);
    EXPECT_EQ(dir.read(".err"),
              "+ Start...\nwaiting for another run on the stem runID (./runID.lock)\n"
              "interrupted by SIGINT: the run stopped before it wrote a file\n");
    std::map<std::string, std::string> after;
    for (const auto& name : files_below(dir.path()))
        if (name[0] != '.') after[name] = dir.read(name);
    EXPECT_TRUE(after == before) << "the folder changed";
}

// A second signal while the run stops ends the process at once by that signal's default action;
// the temporaries it held (it had no results yet, so no journal) are removed by the next run of the
// stem. Both signals are made pending while the process is held stopped, so that the second comes
// before the run sees the first.
TEST(StopOnSignal, ASecondSignalEndsTheProcessAtOnce) {
    TempDir dir;
    dir.write("in.txt", medium_input());
    const pid_t pid = start(dir.path(), long_run());
    ASSERT_TRUE(wait_for(dir.file(".err"), "iteration 1:", pid)) << dir.read(".err");
    ::kill(pid, SIGSTOP);
    ::kill(pid, SIGINT);
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    const Ended end = wait_end(pid);
    EXPECT_EQ(end.exit_code, -1);
    EXPECT_TRUE(end.signal == SIGINT || end.signal == SIGTERM) << end.signal;
    EXPECT_FALSE(exists(dir.file("runID.manifest")));
    EXPECT_EQ(temporaries_in(dir.path()).size(), 3u);

    ASSERT_EQ(wait_end(start(dir.path(), long_run("1"))).exit_code, 0);
    EXPECT_NE(dir.read("runID.manifest").find("\n# status 0\n"), std::string::npos);
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
}

// A signal the program was started to ignore stays ignored: here SIGINT, after which SIGTERM is the
// first signal the run sees.
TEST(StopOnSignal, AnIgnoredSignalStaysIgnored) {
    TempDir dir;
    dir.write("in.txt", medium_input());
    const pid_t pid = start(dir.path(), long_run(), SIGINT);
    ASSERT_TRUE(wait_for(dir.file(".err"), "iteration 1:", pid)) << dir.read(".err");
    ::kill(pid, SIGINT);
    ::kill(pid, SIGTERM);
    const Ended end = wait_end(pid);
    EXPECT_EQ(end.exit_code, 143);
    EXPECT_EQ(last_line(dir.read(".err")).compare(0, 29, "interrupted by SIGTERM: the r"), 0) << dir.read(".err");
}

// ---- the result files' stop flag ------------------------------------------------------------------

// The stages of writing at which a stop is asked for, and what it leaves.
struct WriteStop {
    const char* name;
    bool before_open;  // asked before the file is begun (else after its first text)
    bool held;         // the sink holds the run's files (it has no results yet)
};

class StopWhileWriting : public ::testing::TestWithParam<WriteStop> {};

// A file is not begun once the stop is asked, and one being written is dropped, the earlier file
// kept; the first result file of a run stopped before it never makes the stem's journal, nor does
// one that the sink holds.
TEST_P(StopWhileWriting, NoFileIsBegunOrPutInPlace) {
    const WriteStop c = GetParam();
    TempDir dir;
    dir.write("a.txt", "earlier\n");
    std::ostringstream err;
    std::atomic<bool> stop{c.before_open};
    untra::FileSink sink(err);
    sink.stop_on(&stop);
    untra::ResultFolder folder(dir.file("runID"), "runID", dir.file("in.txt"), {"in.txt"}, sink);
    sink.watch(&folder);
    if (c.held) sink.hold();
    untra::Status status = untra::Status::Ok;
    try {
        untra::OutFile f(dir.file("a.txt"), false, sink);
        f.write("half of a ");
        stop.store(true);
        f.write("new file\n");
    } catch (const untra::Error& e) {
        status = e.status();
    }
    EXPECT_EQ(status, untra::Status::Cancelled);
    EXPECT_EQ(dir.read("a.txt"), "earlier\n");
    EXPECT_TRUE(sink.written().empty());
    EXPECT_EQ(err.str(), "");
    const bool journal = !c.before_open && !c.held;
    EXPECT_EQ(folder.journal_started(), journal);
    EXPECT_FALSE(folder.finish(false, true));
    std::vector<std::string> want{"a.txt"};
    if (!c.before_open) want.push_back("runID.lock");
    if (journal) want.push_back("runID.manifest");
    EXPECT_EQ(files_below(dir.path()), want);
}

INSTANTIATE_TEST_SUITE_P(Stages, StopWhileWriting,
                         ::testing::Values(WriteStop{"BeforeTheFirstFile", true, false},
                                           WriteStop{"WhileWriting", false, false},
                                           WriteStop{"WhileWritingHeld", false, true}),
                         [](const ::testing::TestParamInfo<WriteStop>& i) { return std::string(i.param.name); });

// A run stopped before it has its results, after it wrote whole files that the sink held: they are
// dropped, and the earlier files and manifest stay byte for byte; only the lock is new.
TEST(StopWhileWriting, HeldFilesAreDroppedAndTheEarlierManifestStays) {
    TempDir dir;
    const std::string earlier_manifest = "# untra-manifest 1\n# version 0\n# arguments in.txt\n# status 0\n";
    dir.write("runID.manifest", earlier_manifest);
    dir.write("in.txt_traj.wkt", "earlier\n");
    std::ostringstream err;
    std::atomic<bool> stop{false};
    untra::FileSink sink(err);
    sink.stop_on(&stop);
    untra::ResultFolder folder(dir.file("runID"), "runID", dir.file("in.txt"), {"in.txt"}, sink);
    sink.watch(&folder);
    sink.hold();
    untra::write_file(sink, dir.file("in.txt_traj.wkt"), "LINESTRING (0 0, 1 1)\n", false);
    untra::write_file(sink, dir.file("in.txt_full_cell.wkt"), "POLYGON ((0 0, 1 0, 1 1, 0 0))\n", false);
    stop.store(true);
    EXPECT_FALSE(folder.finish(false, true));
    EXPECT_FALSE(folder.journal_started());
    EXPECT_EQ(files_below(dir.path()), (std::vector<std::string>{"in.txt_traj.wkt", "runID.lock", "runID.manifest"}));
    EXPECT_EQ(dir.read("in.txt_traj.wkt"), "earlier\n");
    EXPECT_EQ(dir.read("runID.manifest"), earlier_manifest);
    EXPECT_EQ(err.str(), "");
}

// An interrupted run removes none of the earlier run's files: those it did not write again and that
// are still there (one it was writing when it stopped among them) are named "# earlier" in its
// manifest (a listed file that is gone is not), and the next run that completes removes them as
// files of an earlier run.
TEST(StopWhileWriting, AnInterruptedRunNamesTheEarlierFilesItKept) {
    TempDir dir;
    const std::string zeros(64, '0');
    dir.write("runID.manifest", "# untra-manifest 1\n# version 0\n# arguments in.txt\n# status 0\n" + zeros +
                                    "  a.txt\n" + zeros + "  b.txt\n" + zeros + "  old.txt\n" + zeros +
                                    "  gone.txt\n# earlier older.txt\n");
    dir.write("a.txt", "earlier a\n");
    dir.write("b.txt", "earlier b\n");
    dir.write("old.txt", "earlier old\n");
    dir.write("older.txt", "older\n");
    {
        std::ostringstream err;
        std::atomic<bool> stop{false};
        untra::FileSink sink(err);
        sink.stop_on(&stop);
        untra::ResultFolder folder(dir.file("runID"), "runID", dir.file("in.txt"), {"in.txt"}, sink);
        sink.watch(&folder);
        untra::write_file(sink, dir.file("a.txt"), "new a\n", false);
        try {
            untra::OutFile b(dir.file("b.txt"), false, sink);
            b.write("half of b");
            stop.store(true);
            b.write(", the rest\n");
        } catch (const untra::Error&) {
        }
        EXPECT_FALSE(folder.finish(false, true));
        EXPECT_EQ(err.str(), "");
    }
    const std::string manifest = dir.read("runID.manifest");
    EXPECT_NE(manifest.find("\n# status interrupted\n# earlier b.txt\n# earlier old.txt\n# earlier older.txt\n"
                            "# size 6 a.txt\n"),
              std::string::npos)
        << manifest;
    EXPECT_EQ(named_earlier(manifest), (std::set<std::string>{"b.txt", "old.txt", "older.txt"}));
    EXPECT_EQ(checksummed(manifest), std::set<std::string>{"a.txt"});
    EXPECT_EQ(dir.read("b.txt"), "earlier b\n");
    EXPECT_EQ(dir.read("old.txt"), "earlier old\n");
    EXPECT_EQ(dir.read("older.txt"), "older\n");

    std::ostringstream err;
    untra::FileSink sink(err);
    untra::ResultFolder folder(dir.file("runID"), "runID", dir.file("in.txt"), {"in.txt"}, sink);
    sink.watch(&folder);
    untra::write_file(sink, dir.file("a.txt"), "newer a\n", false);
    EXPECT_TRUE(folder.finish(true));
    EXPECT_EQ(files_below(dir.path()), (std::vector<std::string>{"a.txt", "runID.lock", "runID.manifest"}));
    EXPECT_EQ(err.str(), "");
}

// The echo is written while its tracks come and finished by its destructor: a stop after its first
// block leaves no part of it in place, whoever finishes it.
TEST(StopWhileWriting, TheEchoIsDroppedWhenItsDestructorFinishesIt) {
    TempDir dir;
    std::ostringstream err;
    std::atomic<bool> stop{false};
    untra::FileSink sink(err);
    sink.stop_on(&stop);
    untra::Track t;
    t.id = "a";
    t.samples = {{0, 0, 0}, {1, 1, 1}};
    {
        untra::EchoWriter echo(sink, dir.file("in.txt"));
        echo.add(untra::Tracks{t});
        stop.store(true);
    }
    EXPECT_EQ(files_below(dir.path()), std::vector<std::string>{});
    EXPECT_TRUE(sink.written().empty());
}

// The manifest of an interrupted run: its status word, the files it wrote with their checksums,
// read back by the parser like any manifest.
TEST(StopWhileWriting, TheManifestOfAnInterruptedRunSaysSo) {
    TempDir dir;
    std::ostringstream err;
    std::atomic<bool> stop{false};
    untra::FileSink sink(err);
    sink.stop_on(&stop);
    untra::ResultFolder folder(dir.file("runID"), "runID", dir.file("in.txt"), {"in.txt", "0.05", "20"}, sink);
    sink.watch(&folder);
    untra::write_file(sink, dir.file("in.txt_traj.wkt"), "LINESTRING (0 0, 1 1)\n", false);
    stop.store(true);
    EXPECT_FALSE(folder.finish(false, true));
    const std::string manifest = dir.read("runID.manifest");
    EXPECT_EQ(manifest.substr(0, manifest.find("# size")),
              "# untra-manifest 1\n# version " + std::string(untra::version()) +
                  "\n# arguments in.txt 0.05 20\n# status interrupted\n");
    EXPECT_EQ(listed(manifest), std::vector<std::string>{"in.txt_traj.wkt"});
    EXPECT_EQ(differing(dir.path(), manifest), std::vector<std::string>{});
    EXPECT_EQ(err.str(), "");
}

}  // namespace
