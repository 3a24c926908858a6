// The trajectory file loader, the trajectory echo file and the data-line writer.
#include <cctype>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <cstdio>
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
    explicit Tokens(const std::string& text) : s_(text.c_str()), end_(text.c_str() + text.size()) {}
    // The next token, or false at the end of the text.
    bool next(const char*& begin, const char*& end) {
        while (p_ < end_ && is_space(*p_)) ++p_;
        if (p_ >= end_) return false;
        begin = p_;
        while (p_ < end_ && !is_space(*p_)) ++p_;
        end = p_;
        return true;
    }

private:
    const char* s_;
    const char* end_;
    const char* p_ = s_;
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

    // The echo file is written in one go after the records are read; it is started only when the
    // file holds a trajectory.
    std::string echo;
    Tokens tokens(text);
    const char *b, *e;
    while (tokens.next(b, e)) {
        auto t = std::make_unique<Trajectory>();
        t->id = static_cast<int>(trajectories.size());
        if (!tokens.next(b, e)) {
            load_error = record_error(file_name, trajectories.size(), "ends before its sample count");
            break;
        }
        t->n_points = std::atoi(std::string(b, e).c_str());
        double v[3];
        for (int k = 0; k < t->n_points && load_error.empty(); ++k) {
            for (int role = 0; role < 3; ++role) {
                if (!tokens.next(b, e)) {
                    std::ostringstream w;
                    w << "ends inside its samples: it declares " << t->n_points << " samples and holds " << k;
                    load_error = record_error(file_name, trajectories.size(), w.str().c_str());
                    break;
                }
                v[role] = token_value(b, e);
                if (!std::isfinite(v[role])) {
                    std::string w = "holds a value that is not a finite number: \"" + std::string(b, e) + "\"";
                    load_error = record_error(file_name, trajectories.size(), w.c_str());
                    break;
                }
            }
            if (!load_error.empty()) break;
            if (v[0] > max_t) max_t = v[0];
            if (v[0] < min_t) min_t = v[0];
            if (v[1] > max_x) max_x = v[1];
            if (v[1] < min_x) min_x = v[1];
            if (v[2] > max_y) max_y = v[2];
            if (v[2] < min_y) min_y = v[2];
            auto p = std::make_unique<point>();
            p->x = v[1];
            p->y = v[2];
            p->t = v[0];
            t->points.push_back(std::move(p));
        }
        if (!load_error.empty()) break;
        t->append_wkt(echo);
        trajectories.push_back(std::move(t));
    }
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
