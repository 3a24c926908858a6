// The trajectory file loader, the trajectory echo file and the data-line writer.
#include <cctype>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "db.h"
#include "utilities.h"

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
    const char* samples;
    int n;
    long long tokens;
};

// The samples of one record, read from their tokens, with their extent and echo text.
struct ReadRecord {
    std::unique_ptr<Trajectory> t;
    double max_x = -DBL_MAX, min_x = DBL_MAX, max_y = -DBL_MAX, min_y = DBL_MAX, max_t = -DBL_MAX, min_t = DBL_MAX;
    std::string echo;
    std::string bad_token;  // the first value that is not a finite number, if any
};

void read_record(const Record& rec, const char* end, int id, ReadRecord& out) {
    out.t = std::make_unique<Trajectory>();
    out.t->id = id;
    out.t->n_points = rec.n;
    Tokens tokens(rec.samples, end);
    const char *b, *e;
    double v[3];
    const long long whole = rec.tokens / 3;
    out.t->points.reserve(static_cast<size_t>(whole));
    for (long long k = 0; k * 3 < rec.tokens; ++k) {
        for (int role = 0; role < 3; ++role) {
            if (k * 3 + role >= rec.tokens || !tokens.next(b, e)) return;
            v[role] = token_value(b, e);
            if (!std::isfinite(v[role])) {
                out.bad_token.assign(b, e);
                return;
            }
        }
        if (v[0] > out.max_t) out.max_t = v[0];
        if (v[0] < out.min_t) out.min_t = v[0];
        if (v[1] > out.max_x) out.max_x = v[1];
        if (v[1] < out.min_x) out.min_x = v[1];
        if (v[2] > out.max_y) out.max_y = v[2];
        if (v[2] < out.min_y) out.min_y = v[2];
        auto p = std::make_unique<point>();
        p->x = v[1];
        p->y = v[2];
        p->t = v[0];
        out.t->points.push_back(std::move(p));
    }
    out.t->append_wkt(out.echo);
}

}  // namespace

// The records are found in one pass over the tokens; their values are then read, record by record,
// in parallel, and gathered in file order. The extent takes a value only when it is strictly beyond
// the current one, in file order, as a single pass would.
db::db(const char* file_name) {
    max_x = max_y = max_t = -DBL_MAX;
    min_x = min_y = min_t = DBL_MAX;
    side = 0.0;
    std::FILE* in = std::fopen(file_name ? file_name : "", "rb");
    if (!in) return;
    std::string text;
    char chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, in)) > 0;) text.append(chunk, got);
    std::fclose(in);
    const char* end = text.c_str() + text.size();

    std::vector<Record> records;
    std::string cut;          // the error of the record that the file cuts short, if it does
    size_t cut_at = SIZE_MAX;  // and that record's position
    {
        Tokens tokens(text.c_str(), end);
        const char *b, *e;
        while (tokens.next(b, e)) {
            if (!tokens.next(b, e)) {
                cut_at = records.size();
                cut = record_error(file_name, cut_at, "ends before its sample count");
                break;
            }
            Record rec{nullptr, std::atoi(std::string(b, e).c_str()), 0};
            rec.samples = tokens.position();
            const long long want = 3LL * (rec.n > 0 ? rec.n : 0);
            while (rec.tokens < want && tokens.next(b, e)) ++rec.tokens;
            records.push_back(rec);
            if (rec.tokens < want) {
                std::ostringstream w;
                w << "ends inside its samples: it declares " << rec.n << " samples and holds " << rec.tokens / 3;
                cut_at = records.size() - 1;
                cut = record_error(file_name, cut_at, w.str().c_str());
                break;
            }
        }
    }

    std::vector<ReadRecord> read(records.size());
    parallel_for(records.size(), [&](size_t r) { read_record(records[r], end, static_cast<int>(r), read[r]); });

    // The file is read up to its first fault: a value that is not a finite number, or the cut.
    size_t keep = records.size();
    if (!cut.empty()) {
        keep = cut_at;
        load_error = cut;
    }
    for (size_t r = 0; r < read.size(); ++r) {
        if (read[r].bad_token.empty()) continue;
        if (r <= keep) {
            keep = r;
            load_error = record_error(file_name, r,
                                      ("holds a value that is not a finite number: \"" + read[r].bad_token + "\"").c_str());
        }
        break;
    }

    std::string echo;
    for (size_t r = 0; r < keep; ++r) {
        ReadRecord& rr = read[r];
        if (rr.max_t > max_t) max_t = rr.max_t;
        if (rr.min_t < min_t) min_t = rr.min_t;
        if (rr.max_x > max_x) max_x = rr.max_x;
        if (rr.min_x < min_x) min_x = rr.min_x;
        if (rr.max_y > max_y) max_y = rr.max_y;
        if (rr.min_y < min_y) min_y = rr.min_y;
        echo += rr.echo;
        trajectories.push_back(std::move(rr.t));
    }
    // The echo file is started only when the file holds a trajectory.
    if (!trajectories.empty()) write_file(std::string(file_name) + "_traj.wkt", echo, false);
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

void Trajectory::append_wkt(std::string& out) const {
    if (points.empty()) return;
    out += "LINESTRING (";
    for (size_t k = 0; k < points.size(); ++k) {
        append_fixed6(out, points[k]->x);
        out += ' ';
        append_fixed6(out, points[k]->y);
        out += k + 1 < points.size() ? ", " : ")\n\n";
    }
}

void Trajectory::print(int index, const char* name) {
    std::string out;
    append_wkt(out);
    write_file(std::string(name ? name : "") + "_traj.wkt", out, index != 0);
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

}  // namespace

void Trajectory::append_data_line(std::string& out) const {
    append_int(out, id);
    out += ' ';
    append_int(out, static_cast<long long>(points.size()));
    out += ' ';
    for (const auto& p : points) {
        append_time(out, p->t);
        out += ' ';
        append_fixed6(out, p->x);
        out += ' ';
        append_fixed6(out, p->y);
        out += ' ';
    }
    out += '\n';
}

void Trajectory::printData(int index, const char* name) {
    std::string out;
    append_data_line(out);
    write_file(name ? name : "", out, index != 0);
}

}  // namespace untra
