// The trajectory file loader, the trajectory echo file and the data-line writer.
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "db.h"
#include "db/load.h"
#include "db/slice_store.h"
#include "db/trajectory.h"
#include "db/untra.h"
#include "files/sink.h"
#include "grid.h"
#include "regions.h"
#include "untra/run.hpp"
#include "utilities.h"
#include "utilities/threads.h"

namespace untra {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a text into white-space separated tokens, one at a time. The text ends with a zero byte, so
// a token's numeric value can be read in place: a number never runs into the white space after it.
class Tokens {
public:
    Tokens(const char* begin, const char* end) : p_(begin), end_(end) {}
    // The next token, or false at the end of the text.
    bool next(const char*& begin, const char*& end) {
        while (p_ < end_ && is_space(*p_)) ++p_;
        if (p_ >= end_) return false;
        begin = p_;
        while (p_ < end_ && !is_space(*p_)) ++p_;
        end = p_;
        return true;
    }
    const char* position() const { return p_; }

private:
    const char* p_;
    const char* end_;
};

// The value atof gives the token [b, e). Plain decimal tokens go through from_chars, which rounds
// as correctly as strtod and needs no locale; every other form (signs, hexadecimal, words) is read
// by atof itself.
double token_value(const char* b, const char* e) {
    const char* q = b;
    if (q < e && *q == '-') ++q;
    bool plain = q < e && *q >= '0' && *q <= '9';
    for (const char* c = q; plain && c < e; ++c)
        if (!((*c >= '0' && *c <= '9') || *c == '.' || *c == 'e' || *c == 'E' || *c == '-' || *c == '+')) plain = false;
    if (plain) {
        double v = 0;
        auto r = std::from_chars(b, e, v);
        if (r.ec == std::errc()) return v;
    }
    return std::atof(std::string(b, e).c_str());
}

// A sample count: an optional sign, then digits, read as atoi reads them (up to the first character
// that is not a digit, so "2q" is 2) and held at the int range. False when no digit follows the sign:
// a header line or a text where a count belongs.
bool read_count(const char* b, const char* e, int& n) {
    const char* q = b;
    const bool negative = q < e && *q == '-';
    if (q < e && (*q == '-' || *q == '+')) ++q;
    if (!(q < e && *q >= '0' && *q <= '9')) return false;
    long long v = 0;
    for (; q < e && *q >= '0' && *q <= '9'; ++q)
        if (v <= INT_MAX) v = v * 10 + (*q - '0');
    if (v > INT_MAX) v = INT_MAX;
    n = static_cast<int>(negative ? -v : v);
    return true;
}

std::string record_error(const char* file, size_t record, const char* what) {
    std::ostringstream m;
    m << file << ": record " << record << " (counted from 0) " << what << "\n";
    return m.str();
}

}  // namespace

namespace {

// One record of the file: where its sample tokens start and how many samples it declares (for a
// record that the file cuts short: how many tokens it holds).
struct Record {
    const char* id_begin;  // the identifier token
    const char* id_end;
    const char* samples;
    int n;
    long long tokens;
};

// The samples of one record, read from their tokens.
struct ReadRecord {
    Track t;
    std::string bad_token;  // the first value that is not a finite number, if any
};

void read_record(const Record& rec, const char* end, ReadRecord& out) {
    out.t.id.assign(rec.id_begin, rec.id_end);
    Tokens tokens(rec.samples, end);
    const char *b, *e;
    double v[3];
    out.t.samples.reserve(static_cast<size_t>(rec.tokens / 3));
    for (long long k = 0; k * 3 < rec.tokens; ++k) {
        for (int role = 0; role < 3; ++role) {
            if (k * 3 + role >= rec.tokens || !tokens.next(b, e)) return;
            v[role] = token_value(b, e);
            if (!std::isfinite(v[role])) {
                out.bad_token.assign(b, e);
                return;
            }
        }
        out.t.samples.push_back({v[0], v[1], v[2]});
    }
}

}  // namespace

// The records are found in one pass over the tokens; their values are then read, record by record,
// in parallel, and gathered in file order.
namespace {

// The records of `text`, numbered from `first` in the messages. `offsets` (when given) receives the
// byte offset of every record kept; `cut` (when given) is set when the fault is a record the text
// cuts short, with `cut_offset` where that record starts.
TrackFile parse_tracks(const std::string& text, const std::string& name, std::vector<uint64_t>* offsets,
                       size_t first = 0, bool* cut_fault = nullptr, uint64_t* cut_offset = nullptr) {
    TrackFile result;
    result.opened = true;
    const char* end = text.c_str() + text.size();
    const char* file_name = name.c_str();

    std::vector<Record> records;
    std::string cut;          // the error of the record that the file cuts short, if it does
    size_t cut_at = SIZE_MAX;  // and that record's position
    const char* cut_begin = nullptr;  // where that record starts
    bool ends_early = false;  // the cut is the end of the text (not a bad sample count)
    {
        Tokens tokens(text.c_str(), end);
        const char *b, *e;
        while (tokens.next(b, e)) {
            const char* id_begin = b;
            const char* id_end = e;
            if (!tokens.next(b, e)) {
                cut_at = records.size();
                cut_begin = id_begin;
                ends_early = true;
                cut = record_error(file_name, first + cut_at, "ends before its sample count");
                break;
            }
            int n = 0;
            if (!read_count(b, e, n)) {
                cut_at = records.size();
                cut_begin = id_begin;
                cut = record_error(file_name, first + cut_at,
                                   ("has a sample count that does not start with a digit: \"" + std::string(b, e) + "\"")
                                       .c_str());
                break;
            }
            Record rec{id_begin, id_end, nullptr, n, 0};
            rec.samples = tokens.position();
            const long long want = 3LL * (rec.n > 0 ? rec.n : 0);
            while (rec.tokens < want && tokens.next(b, e)) ++rec.tokens;
            records.push_back(rec);
            if (rec.tokens < want) {
                std::ostringstream w;
                w << "ends inside its samples: it declares " << rec.n << " samples and holds " << rec.tokens / 3;
                cut_at = records.size() - 1;
                cut_begin = id_begin;
                ends_early = true;
                cut = record_error(file_name, first + cut_at, w.str().c_str());
                break;
            }
        }
    }

    std::vector<ReadRecord> read(records.size());
    parallel_for(records.size(), [&](size_t r) { read_record(records[r], end, read[r]); });

    // The file is read up to its first fault: a value that is not a finite number, or the cut.
    size_t keep = records.size();
    if (!cut.empty()) {
        keep = cut_at;
        result.error = cut;
        if (cut_fault) *cut_fault = ends_early;
        if (cut_offset) *cut_offset = static_cast<uint64_t>(cut_begin - text.c_str());
    }
    for (size_t r = 0; r < read.size(); ++r) {
        if (read[r].bad_token.empty()) continue;
        if (r <= keep) {
            keep = r;
            if (cut_fault) *cut_fault = false;
            result.error = record_error(
                file_name, first + r, ("holds a value that is not a finite number: \"" + read[r].bad_token + "\"").c_str());
        }
        break;
    }
    result.tracks.reserve(keep);
    for (size_t r = 0; r < keep; ++r) result.tracks.push_back(std::move(read[r].t));
    if (offsets) {
        offsets->clear();
        for (size_t r = 0; r < keep; ++r) offsets->push_back(static_cast<uint64_t>(records[r].id_begin - text.c_str()));
    }
    return result;
}

// The whole file as text; false, with errno telling why, when it cannot be opened or is a folder.
bool read_text(const std::string& path, std::string& text) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    struct stat st;
    const bool measured = ::fstat(fileno(in), &st) == 0;
    if (measured && S_ISDIR(st.st_mode)) {
        std::fclose(in);
        errno = EISDIR;
        return false;
    }
    // A regular file is read into a buffer of its size, which is then never copied.
    if (measured && S_ISREG(st.st_mode) && std::fseek(in, 0, SEEK_END) == 0) {
        const long size = std::ftell(in);
        if (size > 0) text.reserve(static_cast<size_t>(size));
        std::rewind(in);
    }
    char chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, got);
    std::fclose(in);
    return true;
}

}  // namespace

TrackFile load_tracks_from_text(const std::string& text, const std::string& name) {
    return parse_tracks(text, name, nullptr);
}

TrackFile load_track_file(const std::string& path) {
    std::string text;
    if (!read_text(path, text)) return TrackFile();
    return parse_tracks(text, path, nullptr);
}

TrackFile load_track_file_at(const std::string& path, std::vector<uint64_t>& offsets, uint64_t& size) {
    std::string text;
    if (!read_text(path, text)) return TrackFile();
    size = text.size();
    return parse_tracks(text, path, &offsets);
}

TrackFile load_track_bytes(const std::string& path, uint64_t begin, uint64_t end) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return TrackFile();
    std::string text;
    bool ok = end >= begin && std::fseek(in, static_cast<long>(begin), SEEK_SET) == 0;
    if (ok) {
        text.resize(static_cast<size_t>(end - begin));
        ok = text.empty() || std::fread(&text[0], 1, text.size(), in) == text.size();
    }
    std::fclose(in);
    if (!ok) {
        TrackFile f;
        f.opened = true;
        f.error = path + ": the run's processes could not read their part of it\n";
        return f;
    }
    return parse_tracks(text, path, nullptr);
}

TrackIndex scan_track_file(const std::string& path, size_t piece,
                           const std::function<void(const Tracks& tracks, size_t first)>& take) {
    TrackIndex index;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return index;
    index.opened = true;
    std::string text;
    uint64_t pos = 0;  // the file's offset of text[0]
    size_t first = 0;  // the position of its first record
    std::vector<uint64_t> offsets;
    char byte[4096];
    bool at_end = false;
    std::string carry;  // the bytes after the last whole record of the previous piece
    while (true) {
        // A piece of about `piece` bytes after what the previous one left, extended to the end of
        // the token it stops in, so that every token in it is whole.
        text.swap(carry);
        carry.clear();
        while (!at_end && text.size() < piece) {
            const size_t got = std::fread(byte, 1, sizeof byte, in);
            if (got == 0) at_end = true;
            text.append(byte, got);
        }
        while (!at_end && !text.empty() && !is_space(text.back())) {
            const int c = std::fgetc(in);
            if (c == EOF) {
                at_end = true;
                break;
            }
            text += static_cast<char>(c);
        }
        bool cut = false;
        uint64_t cut_offset = 0;
        TrackFile f = parse_tracks(text, path, &offsets, first, &cut, &cut_offset);
        if (!f.tracks.empty()) take(f.tracks, first);
        for (uint64_t o : offsets) index.offsets.push_back(pos + o);
        first += f.tracks.size();
        if (f.error.empty()) {
            pos += text.size();
            if (at_end) break;
            continue;
        }
        if (at_end || !cut) {
            // A fault of the file itself: the records before it are kept, as the whole-file
            // loader keeps them.
            index.error = f.error;
            break;
        }
        // The piece ended inside a record: the next piece starts with it (twice the bytes when the
        // record alone is longer than a piece).
        carry.assign(text, static_cast<size_t>(cut_offset), std::string::npos);
        pos += cut_offset;
        if (cut_offset == 0) piece *= 2;
    }
    index.size = pos;
    std::fclose(in);
    return index;
}

Tracks read_tracks(const std::string& path) {
    std::string text;
    errno = 0;
    if (!read_text(path, text))
        throw Error(Status::FileNotFound,
                    "cannot open the file " + path + ": " + system_reason(errno ? errno : ENOENT) + "\n");
    TrackFile f = parse_tracks(text, path, nullptr);
    if (!f.error.empty()) throw Error(Status::BadInput, f.error);
    return std::move(f.tracks);
}

// The extent takes a value only when it is strictly beyond the current one, in input order.
void take_extent(db& d, const Tracks& tracks) {
    for (const Track& tr : tracks) {
        for (const Track::Sample& s : tr.samples) {
            if (s.t > d.max_t) d.max_t = s.t;
            if (s.t < d.min_t) d.min_t = s.t;
            if (s.x > d.max_x) d.max_x = s.x;
            if (s.x < d.min_x) d.min_x = s.x;
            if (s.y > d.max_y) d.max_y = s.y;
            if (s.y < d.min_y) d.min_y = s.y;
        }
    }
}

std::unique_ptr<db> db_from_tracks(const Tracks& tracks) {
    auto d = std::make_unique<db>();
    d->max_x = d->max_y = d->max_t = -DBL_MAX;
    d->min_x = d->min_y = d->min_t = DBL_MAX;
    d->side = 0.0;
    d->trajectories.resize(tracks.size());
    parallel_for(tracks.size(), [&](size_t n) {
        auto t = std::make_unique<Trajectory>();
        t->id = static_cast<int>(n);
        t->n_points = static_cast<int>(tracks[n].samples.size());
        t->points.reserve(tracks[n].samples.size());
        for (const Track::Sample& s : tracks[n].samples) {
            auto p = std::make_unique<point>(s.x, s.y);
            p->t = s.t;
            t->points.push_back(std::move(p));
        }
        d->trajectories[n] = std::move(t);
    });
    take_extent(*d, tracks);
    return d;
}

Tracks to_tracks(const db& d) {
    Tracks out(d.trajectories.size());
    for (size_t n = 0; n < out.size(); ++n) {
        out[n].id = std::to_string(d.trajectories[n]->id);
        for (const auto& p : d.trajectories[n]->points) out[n].samples.push_back({p->t, p->x, p->y});
    }
    return out;
}

db::db() = default;
db::~db() = default;

db::db(const char* file_name) {
    TrackFile f = load_track_file(file_name ? file_name : "");
    std::unique_ptr<db> d = db_from_tracks(f.tracks);
    trajectories = std::move(d->trajectories);
    max_x = d->max_x, min_x = d->min_x, max_y = d->max_y, min_y = d->min_y, max_t = d->max_t, min_t = d->min_t;
    side = 0.0;
    load_error = f.error;
}

std::unique_ptr<db> copy_loaded(const db& loaded) {
    auto d = std::make_unique<db>();
    d->max_x = loaded.max_x;
    d->min_x = loaded.min_x;
    d->max_y = loaded.max_y;
    d->min_y = loaded.min_y;
    d->max_t = loaded.max_t;
    d->min_t = loaded.min_t;
    d->side = loaded.side;
    d->trajectories.reserve(loaded.trajectories.size());
    for (const auto& t : loaded.trajectories) {
        auto c = std::make_unique<Trajectory>();
        c->id = t->id;
        c->n_points = t->n_points;
        c->points.reserve(t->points.size());
        for (const auto& p : t->points) c->points.push_back(std::make_unique<point>(*p));
        d->trajectories.push_back(std::move(c));
    }
    return d;
}

namespace {

// A time truncated toward zero, in plain decimal.
void append_time(std::string& out, double t) {
    double w = std::trunc(t);
    if (std::fabs(w) < 9.0e18) {
        append_int(out, static_cast<long long>(w));
    } else {
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.0f", w);
        out += buf;
    }
}

const point& sample_at(const std::vector<std::unique_ptr<point>>& pts, size_t k) { return *pts[k]; }
const Track::Sample& sample_at(const std::vector<Track::Sample>& pts, size_t k) { return pts[k]; }

template <class Samples>
void append_linestring(std::string& out, const Samples& pts) {
    if (pts.empty()) return;
    out += "LINESTRING (";
    for (size_t k = 0; k < pts.size(); ++k) {
        append_fixed6(out, sample_at(pts, k).x);
        out += ' ';
        append_fixed6(out, sample_at(pts, k).y);
        out += k + 1 < pts.size() ? ", " : ")\n\n";
    }
}

template <class Samples>
void append_data(std::string& out, int id, const Samples& pts) {
    append_int(out, id);
    out += ' ';
    append_int(out, static_cast<long long>(pts.size()));
    out += ' ';
    for (size_t k = 0; k < pts.size(); ++k) {
        append_time(out, sample_at(pts, k).t);
        out += ' ';
        append_fixed6(out, sample_at(pts, k).x);
        out += ' ';
        append_fixed6(out, sample_at(pts, k).y);
        out += ' ';
    }
    out += '\n';
}

}  // namespace

void Trajectory::append_wkt(std::string& out) const { append_linestring(out, points); }
void append_wkt(std::string& out, const Track& t) { append_linestring(out, t.samples); }

void Trajectory::print(int index, const char* name, FileSink& sink) {
    std::string out;
    append_wkt(out);
    write_file(sink, std::string(name ? name : "") + "_traj.wkt", out, index != 0);
}

void Trajectory::append_data_line(std::string& out) const { append_data(out, id, points); }
void append_data_line(std::string& out, int id, const Track& t) { append_data(out, id, t.samples); }

void Trajectory::printData(int index, const char* name, FileSink& sink) {
    std::string out;
    append_data_line(out);
    write_file(sink, name ? name : "", out, index != 0);
}

}  // namespace untra
