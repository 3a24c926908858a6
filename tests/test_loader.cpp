// The trajectory file loader and its "_traj.wkt" echo: tokens, counts, ids, extents, and the files
// that end inside a record, hold non-finite values or whose echo cannot be written.
#include <gtest/gtest.h>

#include <cfloat>
#include <iostream>
#include <sstream>

#include "db.h"
#include "db/load.h"
#include "db/trajectory.h"
#include "files/sink.h"
#include "output/result_files.h"
#include "test_util.h"

using namespace testutil;

namespace {

struct Sample {
    double t, x, y;
};

std::vector<Sample> samples(const untra::Trajectory& tr) {
    std::vector<Sample> s;
    for (const auto& p : tr.points) s.push_back({p->t, p->x, p->y});
    return s;
}

void expect_samples(const untra::Trajectory& tr, const std::vector<Sample>& want) {
    auto got = samples(tr);
    ASSERT_EQ(got.size(), want.size()) << "trajectory " << tr.id;
    for (size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(got[k].t, want[k].t) << "trajectory " << tr.id << " sample " << k;
        EXPECT_EQ(got[k].x, want[k].x) << "trajectory " << tr.id << " sample " << k;
        EXPECT_EQ(got[k].y, want[k].y) << "trajectory " << tr.id << " sample " << k;
    }
}

// Loads `text` as the file in.txt of a fresh folder, capturing what the loader writes on stderr.
struct Loaded {
    TempDir dir;
    std::unique_ptr<untra::db> d;
    std::string err;
    std::string path() const { return dir.file("in.txt"); }
    std::string echo() const { return dir.read("in.txt_traj.wkt"); }
    bool has_echo() const { return exists(dir.file("in.txt_traj.wkt")); }
};

// Loads a file as the program does: the database, and the echo of the tracks the file holds.
std::unique_ptr<untra::db> load_echoed(const std::string& path, std::ostream& err) {
    auto d = std::make_unique<untra::db>(path.c_str());
    untra::FileSink sink(err);
    untra::write_echo(sink, path, untra::load_track_file(path).tracks);
    return d;
}

std::unique_ptr<Loaded> load(const std::string& text) {
    auto l = std::make_unique<Loaded>();
    l->dir.write("in.txt", text);
    std::ostringstream err;
    l->d = load_echoed(l->path(), err);
    l->err = err.str();
    return l;
}

TEST(Loader, TwoRecordsAndTheirEcho) {
    // The identifier tokens are not kept; ids are the record positions.
    auto l = load("17 2 0 1.5 2.5 60 3.5 4.5 A9 1 120 -7 8");
    const auto& d = *l->d;
    EXPECT_EQ(d.load_error, "");
    ASSERT_EQ(d.trajectories.size(), 2u);
    EXPECT_EQ(d.trajectories[0]->id, 0);
    EXPECT_EQ(d.trajectories[0]->n_points, 2);
    expect_samples(*d.trajectories[0], {{0, 1.5, 2.5}, {60, 3.5, 4.5}});
    EXPECT_EQ(d.trajectories[1]->id, 1);
    expect_samples(*d.trajectories[1], {{120, -7, 8}});
    EXPECT_TRUE(d.trajectories[0]->bounds.empty() && d.trajectories[0]->times.empty());
    EXPECT_EQ(d.min_x, -7);
    EXPECT_EQ(d.max_x, 3.5);
    EXPECT_EQ(d.min_y, 2.5);
    EXPECT_EQ(d.max_y, 8);
    EXPECT_EQ(d.min_t, 0);
    EXPECT_EQ(d.max_t, 120);
    EXPECT_EQ(d.side, 0.0);
    EXPECT_EQ(l->echo(),
              "LINESTRING (1.500000 2.500000, 3.500000 4.500000)\n\n"
              "LINESTRING (-7.000000 8.000000)\n\n");
    EXPECT_EQ(l->err, "");
}

TEST(Loader, LineBreaksAndWhiteSpaceOnlySeparate) {
    const std::string want = "LINESTRING (1.000000 2.000000, 4.000000 5.000000)\n\nLINESTRING (7.000000 8.000000)\n\n";
    for (const char* text : {"a 2 0 1 2 3 4 5 b 1 6 7 8", "a 2 0 1 2 3 4 5 b 1 6 7 8\n",
                             "a 2 0 1 2\n3 4 5\r\nb\t1 6\v7\f8\n\n\n  ", "  \n a 2 0 1 2 3 4 5\nb 1 6 7 8"}) {
        auto l = load(text);
        EXPECT_EQ(l->d->load_error, "");
        EXPECT_EQ(l->d->trajectories.size(), 2u) << text;
        EXPECT_EQ(l->echo(), want) << text;
    }
}

TEST(Loader, EmptyFileMakesNoEcho) {
    for (const char* text : {"", " \n\t\r\n  \n"}) {
        auto l = load(text);
        EXPECT_EQ(l->d->load_error, "");
        EXPECT_TRUE(l->d->trajectories.empty());
        EXPECT_FALSE(l->has_echo());
        // the extent keeps its starting values
        EXPECT_EQ(l->d->max_x, -DBL_MAX);
        EXPECT_EQ(l->d->min_x, DBL_MAX);
        EXPECT_EQ(l->d->max_t, -DBL_MAX);
        EXPECT_EQ(l->d->min_y, DBL_MAX);
    }
    // An echo left by an earlier run is not rewritten either.
    TempDir dir;
    dir.write("in.txt", "\n");
    dir.write("in.txt_traj.wkt", "earlier\n");
    std::ostringstream err;
    load_echoed(dir.file("in.txt"), err);
    EXPECT_EQ(dir.read("in.txt_traj.wkt"), "earlier\n");
}

TEST(Loader, CountsOfZeroOrLessReadNoSamples) {
    // The trajectories without samples take their ids and leave no line string in the echo.
    auto l = load("a 0 b -3 c 1 5 6 7 d 0\n");
    const auto& d = *l->d;
    EXPECT_EQ(d.load_error, "");
    ASSERT_EQ(d.trajectories.size(), 4u);
    EXPECT_EQ(d.trajectories[0]->n_points, 0);
    EXPECT_EQ(d.trajectories[1]->n_points, 0);  // the samples held, whatever the count declared
    EXPECT_EQ(d.trajectories[2]->id, 2);
    expect_samples(*d.trajectories[2], {{5, 6, 7}});
    EXPECT_TRUE(d.trajectories[3]->points.empty());
    EXPECT_EQ(d.trajectories[3]->id, 3);
    EXPECT_EQ(l->echo(), "LINESTRING (6.000000 7.000000)\n\n");

    // Only empty trajectories: the extent stays at its starting values; the echo file is started.
    auto e = load("a 0 b 0");
    EXPECT_EQ(e->d->trajectories.size(), 2u);
    EXPECT_EQ(e->d->max_y, -DBL_MAX);
    EXPECT_EQ(e->d->min_t, DBL_MAX);
    EXPECT_EQ(e->echo(), "");
}

TEST(Loader, NumbersAreReadAsAtoiAndAtof) {
    // count "2abc" -> 2; "1.5e1xyz" -> 15; "+2" -> 2; ".5" -> 0.5; "junk" -> 0; "0x10" -> 16;
    // "-0.25" -> -0.25; "3e2" -> 300
    auto l = load("id 2abc 1.5e1xyz +2 .5 junk 0x10 -0.25\nid +1 3e2 1e-1 7,5");
    const auto& d = *l->d;
    EXPECT_EQ(d.load_error, "");
    ASSERT_EQ(d.trajectories.size(), 2u);
    EXPECT_EQ(d.trajectories[0]->n_points, 2);
    expect_samples(*d.trajectories[0], {{15, 2, 0.5}, {0, 16, -0.25}});
    expect_samples(*d.trajectories[1], {{300, 0.1, 7}});
    EXPECT_EQ(l->echo(),
              "LINESTRING (2.000000 0.500000, 16.000000 -0.250000)\n\n"
              "LINESTRING (0.100000 7.000000)\n\n");
}

TEST(Loader, RepeatedIdentifiersBecomeSeparateTrajectories) {
    auto l = load("same 1 0 1 1\nsame 1 0 2 2\nsame 1 0 3 3\n");
    ASSERT_EQ(l->d->trajectories.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(l->d->trajectories[k]->id, k);
        expect_samples(*l->d->trajectories[k], {{0, k + 1.0, k + 1.0}});
    }
}

TEST(Loader, NegativeExtents) {
    // every x, y and t below 0: the largest is still the maximum (the start is the lowest double)
    auto l = load("a 2 -10 -5 -50 -20 -3 -60\nb 1 -30 -8 -40\n");
    const auto& d = *l->d;
    EXPECT_EQ(d.max_x, -3);
    EXPECT_EQ(d.min_x, -8);
    EXPECT_EQ(d.max_y, -40);
    EXPECT_EQ(d.min_y, -60);
    EXPECT_EQ(d.max_t, -10);
    EXPECT_EQ(d.min_t, -30);
    EXPECT_EQ(l->echo(),
              "LINESTRING (-5.000000 -50.000000, -3.000000 -60.000000)\n\n"
              "LINESTRING (-8.000000 -40.000000)\n\n");
}

TEST(Loader, SecondLoadRewritesTheEcho) {
    auto l = load("a 1 0 1 2\nb 1 1 3 4\n");
    std::ostringstream err;
    auto again = load_echoed(l->path(), err);
    ASSERT_EQ(again->trajectories.size(), 2u);
    EXPECT_EQ(again->max_x, l->d->max_x);
    EXPECT_EQ(again->min_y, l->d->min_y);
    EXPECT_EQ(l->echo(), "LINESTRING (1.000000 2.000000)\n\nLINESTRING (3.000000 4.000000)\n\n");
}

TEST(Loader, LongPathsWork) {
    TempDir dir;
    const std::string sub = dir.file(std::string(200, 'd'));
    ASSERT_EQ(::mkdir(sub.c_str(), 0755), 0);
    const std::string deeper = sub + "/" + std::string(200, 'e');
    ASSERT_EQ(::mkdir(deeper.c_str(), 0755), 0);
    const std::string path = deeper + "/in.txt";
    write_text(path, "a 1 0 1 2\n");
    std::ostringstream err;
    auto d = load_echoed(path, err);
    EXPECT_EQ(d->trajectories.size(), 1u);
    EXPECT_EQ(read_file(path + "_traj.wkt"), "LINESTRING (1.000000 2.000000)\n\n");
}

// ---- files that cannot be read as a whole --------------------------------------------------

TEST(Loader, RecordCutShortIsAnError) {
    const struct {
        const char* text;
        const char* error;  // after "<path>: "
    } cases[] = {
        // two samples declared, four values given
        {"a 2 5 1 1 6", "record 0 (counted from 0) ends inside its samples: it declares 2 samples and holds 1\n"},
        {"a 1 0 0 0\nb 3 0 0 0 1 1 1 2\n",
         "record 1 (counted from 0) ends inside its samples: it declares 3 samples and holds 2\n"},
        {"a 1 0 0 0\nb 1000000000\n",
         "record 1 (counted from 0) ends inside its samples: it declares 1000000000 samples and holds 0\n"},
        {"a 1 0 0 0 b", "record 1 (counted from 0) ends before its sample count\n"},
    };
    for (const auto& k : cases) {
        auto l = load(k.text);
        EXPECT_EQ(l->d->load_error, l->path() + ": " + k.error) << k.text;
    }
}

TEST(Loader, NonFiniteValueIsAnError) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"a 1 nan 1 1", "record 0 (counted from 0) holds a value that is not a finite number: \"nan\"\n"},
        {"a 1 0 1 1 b 2 0 0 0 1 inf 1",
         "record 1 (counted from 0) holds a value that is not a finite number: \"inf\"\n"},
        {"a 1 0 -Infinity 1", "record 0 (counted from 0) holds a value that is not a finite number: \"-Infinity\"\n"},
        {"a 1 0 1 1e999", "record 0 (counted from 0) holds a value that is not a finite number: \"1e999\"\n"},
        // The first fault in file order is the one reported: a value before a later cut, and a value
        // inside the record that the file cuts short, ahead of the cut.
        {"a 1 0 nan 1 b 1 0 1 1 c 3 0 1",
         "record 0 (counted from 0) holds a value that is not a finite number: \"nan\"\n"},
        {"a 1 0 1 1 b 3 0 1 1 5 inf", "record 1 (counted from 0) holds a value that is not a finite number: \"inf\"\n"},
        {"a 1 0 1 1 b 1 0 1 1 c 1 nan 2 2 d", "record 2 (counted from 0) holds a value that is not a finite number: \"nan\"\n"},
    };
    for (const auto& k : cases) {
        auto l = load(k.text);
        EXPECT_EQ(l->d->load_error, l->path() + ": " + k.error) << k.text;
    }
}

TEST(Loader, UnwritableEchoIsReportedAndLoadingGoesOn) {
    TempDir dir;
    dir.write("in.txt", "a 1 0 1 2\n");
    ASSERT_EQ(::mkdir(dir.file("in.txt_traj.wkt").c_str(), 0755), 0);  // a folder cannot be opened as a file
    std::ostringstream err;
    auto d = load_echoed(dir.file("in.txt"), err);
    EXPECT_EQ(d->load_error, "");
    EXPECT_EQ(d->trajectories.size(), 1u);
    EXPECT_EQ(err.str(), "cannot write the file " + dir.file("in.txt_traj.wkt") + ": Is a directory\n");
}

// ---- the same through the command-line program ------------------------------------------------

const std::vector<std::string> kRun{"in.txt", "0.5", "4", "-side", "2", "-alg", "2", "-gfunc", "3", "-cl", "2"};

TEST(LoaderCli, BadFileStopsTheRunWithOne) {
    const struct {
        const char* text;
        const char* line;
    } cases[] = {
        {"a 2 0 0 0 5 4 0\nb 2 0 0 6 5 4\n",
         "in.txt: record 1 (counted from 0) ends inside its samples: it declares 2 samples and holds 1\n"},
        {"a 2 0 0 0 5 4 0\nb 2 0 0 6 5 nan 6\n",
         "in.txt: record 1 (counted from 0) holds a value that is not a finite number: \"nan\"\n"},
    };
    for (const auto& k : cases) {
        TempDir dir;
        dir.write("in.txt", k.text);
        RunResult r = run_cli(dir.path(), kRun);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string("+ Start...\n") + k.line);
        EXPECT_EQ(r.out, "\nLoading TD...\n");
        EXPECT_FALSE(exists(dir.file("runID")));
    }
}

TEST(LoaderCli, UnwritableEchoEndsWithOneAfterTheRun) {
    TempDir dir;
    dir.write("in.txt", "a 3 0 0 0 5 4 0 10 8 0\nb 3 0 0 6 5 4 6 10 8 6\n");
    ASSERT_EQ(::mkdir(dir.file("in.txt_traj.wkt").c_str(), 0755), 0);
    RunResult r = run_cli(dir.path(), kRun);
    EXPECT_EQ(r.exit_code, 1);
    // both loads fail to write the echo; the file is named once
    EXPECT_EQ(r.err, "+ Start...\ncannot write the file in.txt_traj.wkt: Is a directory\n");
    // the run went on to its end and wrote its results
    EXPECT_NE(r.out.find("N. of trajectories loaded: 2\n"), std::string::npos);
    EXPECT_NE(r.out.find("\tcl:2\t0,1, itter:"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("runID"), "0\n1\n");
    EXPECT_TRUE(exists(dir.file("in.txt_full_cell.wkt")));
}

}  // namespace

// ---- reading a file a piece at a time ------------------------------------------------------------

// The file read in pieces of any size gives the records, the offsets, the fault and the echo of the
// whole-file loader; pieces end inside tokens, records and sample counts.
TEST(PieceByPiece, EveryPieceSizeReadsTheWholeFileLoadersRecords) {
    const std::string example = read_file(example_data());
    const std::vector<std::pair<const char*, std::string>> files{
        {"example", example},
        {"no final line break", "a 2 0 1 2 3 4 5\nb 1 7 8 9"},
        {"one long record", "long 6 0 0 0 1 1 1 2 2 2 3 3 3 4 4 4 5 5 5\nshort 1 9 9 9\n"},
        {"ends inside samples", "a 2 0 1 2 3 4 5\nb 3 1 1 1 2 2"},
        {"ends before its count", "a 2 0 1 2 3 4 5\nb"},
        {"count without a digit", "a 1 0 1 2\nb x 1 2 3\nc 1 4 5 6\n"},
        {"value not finite", "a 1 0 1 2\nb 2 0 1 2 3 nan 5\nc 1 4 5 6\n"},
        {"not finite in the cut record", "a 1 0 1 2\nb 3 0 1 inf 3 4"},
        {"empty", ""},
        {"only space", " \n\t\n"},
        {"negative count", "a -3\nb 1 1 2 3\n"},
    };
    for (const auto& [name, text] : files) {
        TempDir dir;
        dir.write("in.txt", text);
        const std::string path = dir.file("in.txt");
        std::vector<uint64_t> want_offsets;
        uint64_t size = 0;
        const untra::TrackFile whole = untra::load_track_file_at(path, want_offsets, size);
        for (size_t piece : {1u, 2u, 3u, 5u, 7u, 16u, 33u, 100u, 1000u, 1u << 20}) {
            SCOPED_TRACE(std::string(name) + ", pieces of " + std::to_string(piece));
            untra::Tracks got;
            std::vector<size_t> firsts;
            const untra::TrackIndex index = untra::scan_track_file(path, piece, [&](const untra::Tracks& t, size_t first) {
                firsts.push_back(first);
                EXPECT_EQ(first, got.size());
                got.insert(got.end(), t.begin(), t.end());
            });
            EXPECT_TRUE(index.opened);
            EXPECT_EQ(index.error, whole.error);
            EXPECT_EQ(index.offsets, want_offsets);
            if (whole.error.empty()) {
                EXPECT_EQ(index.size, size);
            }
            ASSERT_EQ(got.size(), whole.tracks.size());
            for (size_t r = 0; r < got.size(); ++r) {
                EXPECT_EQ(got[r].id, whole.tracks[r].id);
                ASSERT_EQ(got[r].samples.size(), whole.tracks[r].samples.size());
                for (size_t k = 0; k < got[r].samples.size(); ++k) {
                    EXPECT_EQ(got[r].samples[k].t, whole.tracks[r].samples[k].t);
                    EXPECT_EQ(got[r].samples[k].x, whole.tracks[r].samples[k].x);
                    EXPECT_EQ(got[r].samples[k].y, whole.tracks[r].samples[k].y);
                }
            }
            // the echo written piece by piece is the whole file's
            std::ostringstream err;
            untra::FileSink sink(err);
            {
                untra::EchoWriter echo(sink, dir.file("pieces"));
                untra::scan_track_file(path, piece, [&](const untra::Tracks& t, size_t) { echo.add(t); });
            }
            untra::write_echo(sink, dir.file("whole"), whole.tracks);
            EXPECT_EQ(exists(dir.file("pieces_traj.wkt")), exists(dir.file("whole_traj.wkt")));
            if (exists(dir.file("whole_traj.wkt"))) {
                EXPECT_TRUE(dir.read("pieces_traj.wkt") == dir.read("whole_traj.wkt"));
            }
            std::remove(dir.file("pieces_traj.wkt").c_str());
            std::remove(dir.file("whole_traj.wkt").c_str());
        }
    }
    EXPECT_FALSE(untra::scan_track_file("/nonexistent/in.txt", 64, [](const untra::Tracks&, size_t) {}).opened);
}
