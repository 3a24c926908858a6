// The paths of a run: links at the stem's lock, absolute stems and stems that climb with "..", and
// an input path that names a folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "test_util.h"
#include "untra/run.hpp"
#include "untra/track.hpp"

using namespace testutil;

namespace {

// Two tracks, two clusters: each trajectory lies in a cluster of its own whatever the seed.
const char kTwoTracks[] = "a 3 0 0 0 5 4 0 10 8 0\nb 3 0 0 6 5 4 6 10 8 6\n";

bool is_link(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool is_regular(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A run of the program in the folder `work` of a scratch folder D (which holds the input), with the
// stem `stem` ("{D}" stands for D's path): its error stream after "+ Start...", the assignment file
// and the manifest it leaves (relative to D), the regular files it leaves (lock files replacing
// links) and the names it must not make (a link's target).
struct PathCase {
    const char* name;
    std::function<void(const std::string& d)> before;
    std::string stem;
    std::string err;  // after "+ Start...\n"
    std::string assignment;
    std::vector<std::string> regular;
    std::vector<std::string> absent;
    std::string kept;  // a file that the run leaves with the text "kept\n"
    std::string echo;  // the input's echo as the manifest names it
};

std::string with_folder(std::string text, const std::string& d) {
    for (size_t at; (at = text.find("{D}")) != std::string::npos;) text.replace(at, 3, d);
    return text;
}

TEST(Paths, StemsAndLinksAtTheLock) {
    const auto link = [](const std::string& target, const std::string& at) {
        return [=](const std::string& d) {
            ASSERT_EQ(::symlink(with_folder(target, d).c_str(), (d + "/" + at).c_str()), 0);
        };
    };
    const PathCase cases[] = {
        {"a dangling link at the lock", link("target", "work/runID.lock"), "", "", "work/runID",
         {"work/runID.lock"}, {"work/target"}, "", "in.txt_traj.wkt"},
        {"a dangling link into a missing folder", link("{D}/none/target", "work/runID.lock"), "", "",
         "work/runID", {"work/runID.lock"}, {"none"}, "", "in.txt_traj.wkt"},
        {"a link at the lock to a file",
         [&](const std::string& d) {
             write_text(d + "/kept.txt", "kept\n");
             link("../kept.txt", "work/runID.lock")(d);
         },
         "", "", "work/runID", {"work/runID.lock", "kept.txt"}, {}, "kept.txt", "in.txt_traj.wkt"},
        {"an absolute stem", nullptr, "{D}/out/r2", "", "out/r2", {"out/r2.lock", "out/r2.manifest"}, {"work/out"},
         "", "../work/in.txt_traj.wkt"},
        {"a stem with ..", nullptr, "../r3",
         "the result stem ../r3 holds \"..\": its files are written in the folder {D}\n", "r3",
         {"r3.lock", "r3.manifest"}, {"work/r3"}, "", "work/in.txt_traj.wkt"},
        {"a stem with .. after a link", link("{D}/out", "work/sub"), "sub/../r4",
         "the result stem sub/../r4 holds \"..\": its files are written in the folder {D}\n", "r4",
         {"r4.lock", "r4.manifest"}, {"work/r4", "out/r4"}, "", "work/in.txt_traj.wkt"},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string d = std::filesystem::canonical(dir.path()).string();
        ASSERT_EQ(::mkdir((d + "/work").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((d + "/out").c_str(), 0755), 0);
        write_text(d + "/work/in.txt", kTwoTracks);
        if (c.before) c.before(d);
        std::vector<std::string> args{"in.txt", "0.5", "4", "-side", "2", "-alg", "2", "-gfunc", "3", "-cl", "2",
                                      "-seed", "1"};
        if (!c.stem.empty()) args.insert(args.end(), {"-runID", with_folder(c.stem, d)});
        const RunResult r = run_cli(d + "/work", args);
        EXPECT_EQ(r.exit_code, 0);
        EXPECT_EQ(r.err, "+ Start...\n" + with_folder(c.err, d));
        EXPECT_EQ(read_file(d + "/" + c.assignment), "0\n1\n");
        const std::string manifest = read_file(d + "/" + c.assignment + ".manifest");
        EXPECT_NE(manifest.find("\n# status 0\n"), std::string::npos) << manifest;
        for (const std::string& name : c.regular) EXPECT_TRUE(is_regular(d + "/" + name)) << name;
        for (const std::string& name : c.absent) EXPECT_FALSE(exists(d + "/" + name) || is_link(d + "/" + name)) << name;
        if (!c.kept.empty()) {
            EXPECT_EQ(read_file(d + "/" + c.kept), "kept\n");
        }
        EXPECT_NE(manifest.find("  " + c.echo + "\n"), std::string::npos) << manifest;
    }
}

// A second run finds the lock that replaced the link and takes it as it is.
TEST(Paths, TheLockThatReplacedALinkIsKept) {
    TempDir dir;
    dir.write("in.txt", kTwoTracks);
    ASSERT_EQ(::symlink("target", dir.file("runID.lock").c_str()), 0);
    const std::vector<std::string> args{"in.txt", "0.5", "4", "-side", "2", "-alg", "2", "-cl", "2", "-seed", "1"};
    ASSERT_EQ(run_cli(dir.path(), args).exit_code, 0);
    struct stat first;
    ASSERT_EQ(::lstat(dir.file("runID.lock").c_str(), &first), 0);
    const RunResult again = run_cli(dir.path(), args);
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(again.err, "+ Start...\n");
    struct stat second;
    ASSERT_EQ(::lstat(dir.file("runID.lock").c_str(), &second), 0);
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_FALSE(exists(dir.file("target")));
}

// A folder given as the trajectory file: the library, the program and the C++ reader name it and
// the reason.
TEST(Paths, AFolderAsTheInputIsNamedWithTheReason) {
    TempDir dir;
    for (const std::string& path : {std::string("."), dir.path()}) {
        SCOPED_TRACE(path);
        const std::string cwd = std::filesystem::current_path().string();
        std::filesystem::current_path(dir.path());
        try {
            untra::read_tracks(path);
            ADD_FAILURE() << "a folder was read";
        } catch (const untra::Error& e) {
            EXPECT_EQ(e.status(), untra::Status::FileNotFound);
            EXPECT_EQ(std::string(e.what()), "cannot open the file " + path + ": Is a directory\n");
        }
        const untra::TrackFile f = untra::load_track_file(path);
        EXPECT_FALSE(f.opened);
        EXPECT_TRUE(f.tracks.empty());
        std::filesystem::current_path(cwd);
        const RunResult r = run_cli(dir.path(), {path, "0.5", "4"});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "+ Start...\ncannot open the file " + path + ": Is a directory\n");
    }
    EXPECT_THROW(untra::read_tracks(dir.file("none.txt")), untra::Error);
    try {
        untra::read_tracks(dir.file("none.txt"));
    } catch (const untra::Error& e) {
        EXPECT_EQ(std::string(e.what()), "cannot open the file " + dir.file("none.txt") + ": No such file or directory\n");
    }
}

}  // namespace
