// Clean stops: SIGINT and SIGTERM stop the program's run at its next check, its temporaries removed
// and its manifest ending as interrupted; a second signal ends it at once. Also the pieces the stop
// goes through: the result files' stop flag and the manifest of an interrupted run.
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

// ---- the program, stopped by a signal ------------------------------------------------------------

struct SignalCase {
    int signal;
    int exit_code;
    const char* name;
};

class StopOnSignal : public ::testing::TestWithParam<SignalCase> {};

// Stopped while it clusters: the exit status of the signal, one line, the files written before the
// stop whole and listed in a manifest that says interrupted, no temporary; the next run of the stem
// ends complete.
TEST_P(StopOnSignal, StopsAtTheNextCheckAndSaysSo) {
    const SignalCase c = GetParam();
    const std::string input = medium_input();
    TempDir done;  // the same run, completed, for the bytes of the files written before the stop
    done.write("in.txt", input);
    ASSERT_EQ(wait_end(start(done.path(), long_run("1"))).exit_code, 0);

    TempDir dir;
    dir.write("in.txt", input);
    const pid_t pid = start(dir.path(), long_run());
    ASSERT_TRUE(wait_for(dir.file(".err"), "iteration 1:", pid)) << dir.read(".err");
    ::kill(pid, c.signal);
    const Ended end = wait_end(pid);
    const std::string err = dir.read(".err");

    EXPECT_EQ(end.exit_code, c.exit_code) << err;
    EXPECT_EQ(last_line(err), std::string("interrupted by ") + c.name +
                                  ": the run stopped; ./runID.manifest lists the files it wrote, with the status "
                                  "interrupted\n");
    EXPECT_EQ(count_of(err, "interrupted by"), 1u) << err;
    EXPECT_EQ(count_of(err, "cancelled"), 0u) << err;
    const std::string manifest = dir.read("runID.manifest");
    EXPECT_NE(manifest.find("\n# status interrupted\n"), std::string::npos) << manifest;
    const std::vector<std::string> names = listed(manifest);
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              (std::set<std::string>{"in.txt_traj.wkt", "in.txt_empty_cell.wkt", "in.txt_full_cell.wkt"}));
    EXPECT_EQ(differing(dir.path(), manifest), std::vector<std::string>{});
    for (const std::string& name : names) EXPECT_EQ(dir.read(name), done.read(name)) << name;
    EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});

    ASSERT_EQ(wait_end(start(dir.path(), long_run("1"))).exit_code, 0);
    EXPECT_NE(dir.read("runID.manifest").find("\n# status 0\n"), std::string::npos);
    EXPECT_EQ(differing(dir.path(), dir.read("runID.manifest")), std::vector<std::string>{});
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
// the journal it leaves is cleaned up by the next run of the stem. Both signals are made pending
// while the process is held stopped, so that the second comes before the run sees the first.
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
    EXPECT_NE(dir.read("runID.manifest").find("\n# status running\n"), std::string::npos);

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
};

class StopWhileWriting : public ::testing::TestWithParam<WriteStop> {};

// A file is not begun once the stop is asked, and one being written is dropped, the earlier file
// kept; the first result file of a run stopped before it never makes the stem's journal.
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
    EXPECT_EQ(folder.started(), !c.before_open);
    EXPECT_FALSE(folder.finish(false, true));
    std::vector<std::string> want{"a.txt"};
    if (!c.before_open) want = {"a.txt", "runID.lock", "runID.manifest"};
    EXPECT_EQ(files_below(dir.path()), want);
}

INSTANTIATE_TEST_SUITE_P(Stages, StopWhileWriting,
                         ::testing::Values(WriteStop{"BeforeTheFirstFile", true}, WriteStop{"WhileWriting", false}),
                         [](const ::testing::TestParamInfo<WriteStop>& i) { return std::string(i.param.name); });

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
