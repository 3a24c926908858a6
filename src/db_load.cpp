// The trajectory file loader, the trajectory echo file and the data-line writer.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "db.h"
#include "utilities.h"

namespace untra {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a text into white-space separated tokens, one at a time.
class Tokens {
public:
    explicit Tokens(const std::string& text) : s_(text) {}
    // The next token, or false at the end of the text.
    bool next(std::string& token) {
        while (pos_ < s_.size() && is_space(s_[pos_])) ++pos_;
        if (pos_ >= s_.size()) return false;
        size_t start = pos_;
        while (pos_ < s_.size() && !is_space(s_[pos_])) ++pos_;
        token.assign(s_, start, pos_ - start);
        return true;
    }

private:
    const std::string& s_;
    size_t pos_ = 0;
};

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
    std::ifstream in(file_name ? file_name : "", std::ios::binary);
    if (!in) return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    // The echo file is written in one go after the records are read; it is started only when the
    // file holds a trajectory.
    std::string echo;
    Tokens tokens(text);
    std::string tok;
    while (tokens.next(tok)) {
        auto t = std::make_unique<Trajectory>();
        t->id = static_cast<int>(trajectories.size());
        if (!tokens.next(tok)) {
            load_error = record_error(file_name, trajectories.size(), "ends before its sample count");
            break;
        }
        t->n_points = std::atoi(tok.c_str());
        double v[3];
        for (int k = 0; k < t->n_points && load_error.empty(); ++k) {
            for (int role = 0; role < 3; ++role) {
                if (!tokens.next(tok)) {
                    std::ostringstream w;
                    w << "ends inside its samples: it declares " << t->n_points << " samples and holds " << k;
                    load_error = record_error(file_name, trajectories.size(), w.str().c_str());
                    break;
                }
                v[role] = std::atof(tok.c_str());
                if (!std::isfinite(v[role])) {
                    std::string w = "holds a value that is not a finite number: \"" + tok + "\"";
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
