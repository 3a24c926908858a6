/*
 * Turns a table or vector layer of timed positions into the one-line-per-trip text that untra
 * loads, with an optional .prj file naming the coordinate system. prepare runs the whole path: it
 * checks the options, lets read_delimited or read_ogr fill a Data, sorts and cleans each track,
 * splits it into trips, projects longitude and latitude to a plane, writes the result and returns
 * a report. Data is the state both readers share with prepare; it groups samples by key and words
 * the error messages. Bad input is thrown as InputError and bad options as UsageError. The order
 * matters: projection and time rescaling work on trips already sorted by time and freed of
 * repeated times.
 */
#include "prep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>
#include <proj.h>

#include "timeparse.h"

namespace untra_prep {

namespace {

// ---------------------------------------------------------------------------------------------
// Small helpers

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// For a string of nothing but white space, b runs up to e and the result is empty, which is how
// callers recognise a field without content.
std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && is_space(s[b])) ++b;
    while (e > b && is_space(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// Only the ASCII letters change, whatever the locale, so the bytes of accented UTF-8 letters pass
// through untouched and must match exactly when names are compared.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// An identifier untra can read as one token: white space becomes '_'.
std::string token_id(const std::string& s) {
    // The output separates its values with single spaces, so an id such as "Storm 12" would be
    // read as two values and shift the rest of the line; it becomes "Storm_12".
    std::string t = s;
    for (char& c : t)
        if (is_space(c)) c = '_';
    return t;
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// An empty list gives "none", so that a message ends in "(columns: none)" rather than in empty
// brackets.
std::string join(const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i ? ", " : "") + names[i];
    return out.empty() ? "none" : out;
}

// A number as the output writes it: six decimals, never "-0.000000".
std::string fixed6(double v) {
    // printf keeps the sign of a negative value that rounds to zero: -0.0000004 would come out as
    // "-0.000000". Setting it to plain zero first gives "0.000000".
    if (std::fabs(v) < 5e-7) v = 0.0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// A number in the report: as short as it reads back.
std::string shortest(double v) {
    char buf[64];
    // Fifteen significant digits hide the binary tail of a decimal number, so 0.1 is shown as 0.1
    // and not as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

// Names the single track of a text file without an id column. Only the last suffix goes:
// "data/run.tar.gz" gives "run.tar". A leading dot is part of the name, so ".log" stays whole, and
// a path ending in a slash gives "track".
std::string file_stem(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0) name = name.substr(0, dot);
    return name.empty() ? "track" : name;
}

// Returns the suffix in lower case and without its dot, so "A.CSV" gives "csv". A dot that belongs
// to a directory does not count: "v1.2/points" has no extension.
std::string extension(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return lower(path.substr(dot + 1));
}

std::string plural(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// ---------------------------------------------------------------------------------------------
// What the readers gather

struct Sample {
    // prepare overwrites a and b in place when it projects, so from that step on they are planar x
    // and y even where the source was geographic.
    double t, a, b;  // time; x and y, or longitude and latitude
    long long row;   // line number (text files) or feature id
};

// The samples stay in reading order until prepare sorts them by time. The id is the text written
// out, already free of white space; it is not what tells tracks apart, which is the key in
// Data::index.
struct Track {
    std::string id;
    std::vector<Sample> samples;
};

// One reader fills this for one input. It has to set row_word and field_word before anything can
// call fail, because the message is built from them.
struct Data {
    std::string file;             // the input as named on the command line
    std::string row_word;         // "line" or "feature", in messages
    std::string record_word;      // "row" or "feature", in the report
    std::string field_word;       // "column" or "field"
    std::string what;             // the kind of source, for the report
    bool geographic = false;      // a, b are longitude and latitude
    std::string source_crs;       // the CRS of (a, b) when geographic, as PROJ reads it
    std::string planar_crs_wkt;   // the CRS of a planar layer, when it has one
    std::string planar_crs_name;
    long long records = 0;        // rows or features read
    long long empty = 0;          // rows or features skipped for an empty field
    std::vector<Track> tracks;    // in order of first appearance
    // Maps a track's key to its position in tracks. Positions stay valid when the vector grows and
    // moves its elements, which pointers would not.
    std::unordered_map<std::string, size_t> index;

    // Finds the track of a key or appends a new one. The id is used only on first appearance;
    // later calls with the same key ignore it. The returned reference lasts only until the next
    // call that appends a track, so use it at once or make no further call while holding it.
    Track& track(const std::string& key, const std::string& id) {
        auto it = index.find(key);
        if (it != index.end()) return tracks[it->second];
        index.emplace(key, tracks.size());
        tracks.push_back(Track{id, {}});
        return tracks.back();
    }

    [[noreturn]] void fail(long long row, const std::string& field, const std::string& what_wrong) const {
        std::string msg = file + ": " + row_word + " " + std::to_string(row);
        if (!field.empty()) msg += ", " + field_word + " " + quoted(field);
        throw InputError(msg + ": " + what_wrong);
    }
};

// Stops the run instead of skipping the row. Both bounds are allowed, so the poles pass. Longitude
// has no such check here; a pair that cannot be projected is caught later in prepare.
void check_latitude(const Data& d, long long row, const std::string& field, double lat) {
    if (lat < -90.0 || lat > 90.0)
        d.fail(row, field, "latitude " + shortest(lat) + " is out of range [-90, 90]");
}

// ---------------------------------------------------------------------------------------------
// CSV and TSV

bool read_whole_file(const std::string& path, std::string& text, std::string& error) {
    // Binary mode keeps the line breaks as they are in the file, since Delimited handles CR, LF
    // and CR LF itself.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    // A zero count from fread means either the end of the file or an error, and ferror tells
    // which. errno is copied before fclose, which may change it.
    const bool bad = std::ferror(f) != 0;
    const int err = errno;
    std::fclose(f);
    if (bad) {
        error = std::strerror(err);
        return false;
    }
    return true;
}

// Splits delimited text into records of fields (RFC 4180 quoting: "a ""b""", quoted line breaks).
class Delimited {
public:
    // Keeps references to the text and to the Data, so both must outlive the reader. A nonzero
    // start skips a byte order mark while line counting still begins at 1.
    Delimited(const std::string& text, size_t start, char sep, const Data& d) : s_(text), pos_(start), sep_(sep), d_(d) {}

    // The next record; false at the end. `line` is the line the record starts on.
    bool next(std::vector<std::string>& fields, long long& line, bool& blank) {
        // A line break at the very end of the text has already been consumed with its record, so
        // it does not produce one more empty record.
        if (pos_ >= s_.size()) return false;
        // Every record starts with one empty field, so fields.back() is valid from the first
        // character on, and an empty line yields one empty field rather than none.
        fields.assign(1, std::string());
        line = line_;
        // A record stays blank only while it holds nothing but white space. A separator or a quote
        // ends that, so the line ",," is a row of three empty fields and not a blank line. With
        // tab as separator, a line of tabs is a row too, because the separator test comes first.
        blank = true;
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == '\n' || c == '\r') {
                consume_line_break();
                return true;
            }
            if (c == sep_) {
                fields.emplace_back();
                blank = false;
                ++pos_;
                continue;
            }
            // A quote opens a quoted field only when nothing but white space precedes it, and that
            // white space is dropped. In 5"x the quote is an ordinary character. Text after a
            // closing quote is appended to the same field by the code below.
            if (c == '"' && trim(fields.back()).empty()) {
                fields.back().clear();
                blank = false;
                read_quoted(fields.back(), line);
                continue;
            }
            if (!is_space(c)) blank = false;
            fields.back() += c;
            ++pos_;
        }
        // Reached when the text ends without a final line break; the last record still counts.
        return true;
    }

private:
    // Takes CR LF as one break and a lone CR or LF as one each, so line numbers in messages match
    // what an editor shows.
    void consume_line_break() {
        if (s_[pos_] == '\r' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') ++pos_;
        ++pos_;
        ++line_;
    }

    // Appends the field's content to out and leaves pos_ just past the closing quote. Separators
    // and line breaks inside are plain content. If the text ends first, the error names the line
    // on which the record started, since the end of the file would say little about where the
    // quote was opened.
    void read_quoted(std::string& out, long long start_line) {
        ++pos_;  // the opening quote
        for (;;) {
            if (pos_ >= s_.size()) d_.fail(start_line, "", "a quoted field is not closed");
            char c = s_[pos_];
            if (c == '"') {
                // Two quotes in a row stand for one, so "a ""b""" yields a "b". This is tested
                // before the field is closed, otherwise the first of the pair would end it.
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '"') {
                    out += '"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return;
            }
            // Within a quoted CR LF the CR is passed over and the LF counted, so the pair adds one
            // line. Without this count, messages for later rows would name too small a line.
            if (c == '\n' || (c == '\r' && !(pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n'))) ++line_;
            out += c;
            ++pos_;
        }
    }

    const std::string& s_;
    size_t pos_;
    char sep_;
    const Data& d_;
    long long line_ = 1;
};

// The separator of a text file: tab for .tsv and .tab, otherwise whichever of comma, tab and
// semicolon the header line holds most often (comma on a tie).
char detect_separator(const std::string& text, size_t start, const std::string& ext) {
    if (ext == "tsv" || ext == "tab") return '\t';
    size_t comma = 0, tab = 0, semi = 0;
    bool in_quotes = false;
    for (size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        // Separators inside quotes are part of a column name and are not counted. A doubled quote
        // flips the flag twice and so changes nothing.
        if (c == '"') in_quotes = !in_quotes;
        if (in_quotes) continue;
        if (c == '\n' || c == '\r') break;
        comma += c == ',';
        tab += c == '\t';
        semi += c == ';';
    }
    // For the header id;time;lon,lat there are two semicolons and one comma, so the semicolon is
    // chosen. A tab that beats the comma also wins a tie with the semicolon.
    if (tab > comma && tab >= semi) return '\t';
    if (semi > comma && semi > tab) return ';';
    return ',';
}

// The index of the column named `name`: an exact match, else the only one equal but for case.
int find_column(const std::vector<std::string>& names, const std::string& name) {
    // The exact pass runs over all names first, so with columns "Lat" and "lat" a request for
    // "lat" finds the second one although both match without case.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return int(i);
    int found = -1;
    for (size_t i = 0; i < names.size(); ++i)
        if (lower(names[i]) == lower(name)) {
            // Two names that differ only in case leave the request undecided. The -1 makes the
            // caller report a missing column with the full list, rather than pick one of them
            // silently.
            if (found >= 0) return -1;
            found = int(i);
        }
    return found;
}

void read_delimited(const Options& o, Data& d) {
    std::string text, error;
    if (!read_whole_file(o.input, text, error)) throw InputError(o.input + ": cannot open the file: " + error);
    size_t start = 0;
    // A UTF-8 byte order mark would otherwise stick to the first column name and keep it from
    // being found.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    if (text.find_first_not_of(" \t\r\n\f\v", start) == std::string::npos)
        throw InputError(o.input + ": the file is empty");

    const char sep = detect_separator(text, start, extension(o.input));
    d.row_word = "line";
    d.record_word = "row";
    d.field_word = "column";
    d.what = sep == '\t' ? "tab-separated text" : sep == ';' ? "semicolon-separated text" : "comma-separated text";

    // The words above are set before the reader is used, because an unclosed quote makes it call
    // d.fail.
    Delimited reader(text, start, sep, d);
    std::vector<std::string> header, fields;
    long long line = 0;
    bool blank = true;
    // Skips blank lines ahead of the header. The text is known to hold something other than white
    // space, so the loop stops at a record with content.
    while (reader.next(header, line, blank) && blank) {
    }
    for (auto& h : header) h = trim(h);

    auto column = [&](const std::string& name) {
        const int i = find_column(header, name);
        if (i < 0)
            throw InputError(o.input + ": no column " + quoted(name) + " (columns: " + join(header) + ")");
        return i;
    };
    // -1 means that no id column was named; each row then goes to one track called after the file.
    const int id_col = o.id.empty() ? -1 : column(o.id);
    const int t_col = column(o.time);
    d.geographic = !o.lon.empty();
    const std::string a_name = d.geographic ? o.lon : o.x;
    const std::string b_name = d.geographic ? o.lat : o.y;
    // check_options lets the coordinate names be absent because a vector layer can supply them as
    // geometry. A text file cannot, so their absence is an error here.
    if (a_name.empty())
        throw UsageError("name the coordinate columns of " + o.input + " with --lon/--lat or --x/--y");
    const int a_col = column(a_name);
    const int b_col = column(b_name);
    if (d.geographic) d.source_crs = "EPSG:4326";
    const std::string default_id = token_id(file_stem(o.input));

    while (reader.next(fields, line, blank)) {
        if (blank) continue;
        ++d.records;
        // A row shorter than the header gives an empty string for the columns it lacks, so it is
        // counted with the empty fields and does not read past the vector.
        auto field = [&](int col) { return col >= 0 && size_t(col) < fields.size() ? trim(fields[size_t(col)]) : std::string(); };
        const std::string id = id_col >= 0 ? field(id_col) : default_id;
        const std::string ts = field(t_col), as = field(a_col), bs = field(b_col);
        // A missing value skips the row and is counted for the report, while a value that is
        // present but unreadable stops the run below.
        if (id.empty() || ts.empty() || as.empty() || bs.empty()) {
            ++d.empty;
            continue;
        }
        // The line is kept with the sample so that a failed projection, long after reading, can
        // still name where the point came from.
        Sample s{0, 0, 0, line};
        std::string why;
        if (!parse_time(ts, o.time_format, s.t, why)) d.fail(line, header[size_t(t_col)], "bad time " + quoted(ts) + ": " + why);
        if (!parse_number(as, s.a)) d.fail(line, header[size_t(a_col)], "not a number: " + quoted(as));
        if (!parse_number(bs, s.b)) d.fail(line, header[size_t(b_col)], "not a number: " + quoted(bs));
        if (d.geographic) check_latitude(d, line, header[size_t(b_col)], s.b);
        // The key is the id as it stands in the file and only the written id has its white space
        // replaced, so "a b" and "a_b" are gathered as separate tracks.
        d.track(id, token_id(id)).samples.push_back(s);
    }
}

// ---------------------------------------------------------------------------------------------
// GDAL/OGR sources

struct DatasetCloser {
    void operator()(GDALDatasetH ds) const { GDALClose(ds); }
};
struct FeatureDestroyer {
    void operator()(OGRFeatureH f) const { OGR_F_Destroy(f); }
};
using DatasetPtr = std::unique_ptr<std::remove_pointer_t<GDALDatasetH>, DatasetCloser>;
using FeaturePtr = std::unique_ptr<std::remove_pointer_t<OGRFeatureH>, FeatureDestroyer>;

// GDAL keeps an empty message when no error is on record; the fallback then fills the brackets of
// the error text.
std::string gdal_message(const char* fallback) {
    const char* m = CPLGetLastErrorMsg();
    return m && *m ? std::string(m) : std::string(fallback);
}

std::vector<std::string> field_names(OGRFeatureDefnH defn) {
    std::vector<std::string> names;
    for (int i = 0; i < OGR_FD_GetFieldCount(defn); ++i) names.emplace_back(OGR_Fld_GetNameRef(OGR_FD_GetFieldDefn(defn, i)));
    return names;
}

// Returns an empty string when the CRS cannot be expressed in the asked format, which callers take
// as the sign to try something else. GDAL allocates the text, so it is copied and then freed with
// CPLFree, which accepts null.
std::string srs_wkt(OGRSpatialReferenceH srs, const char* format) {
    char* wkt = nullptr;
    const char* opts[] = {format, nullptr};
    std::string out;
    if (OSRExportToWktEx(srs, &wkt, opts) == OGRERR_NONE && wkt) out = wkt;
    CPLFree(wkt);
    return out;
}

// A time field of a feature; false when it is not set.
bool feature_time(const Data& d, OGRFeatureH f, int idx, const std::string& name, const std::string& layout,
                  long long row, double& t) {
    // An unset field returns false and the caller counts the feature as skipped; an unreadable one
    // ends the run through d.fail.
    if (!OGR_F_IsFieldSetAndNotNull(f, idx)) return false;
    const OGRFieldType type = OGR_Fld_GetType(OGR_F_GetFieldDefnRef(f, idx));
    if (type == OFTDateTime || type == OFTDate) {
        int y = 0, mo = 0, dd = 0, h = 0, mi = 0, tz = 0;
        float sec = 0;
        if (!OGR_F_GetFieldAsDateTimeEx(f, idx, &y, &mo, &dd, &h, &mi, &sec, &tz))
            d.fail(row, name, "bad time");
        // Milliseconds are what OGR keeps; the float it hands over is rounded back to them.
        const double second = std::round(double(sec) * 1000.0) / 1000.0;
        const int offset = tz >= 100 ? (tz - 100) * 15 : 0;  // unknown or local time: taken as UTC
        t = civil_to_seconds(y, mo, dd, h, mi, second, offset);
        return true;
    }
    // A numeric field is taken as the time itself, and the layout given for text times plays no
    // part.
    if (type == OFTInteger || type == OFTInteger64 || type == OFTReal) {
        t = OGR_F_GetFieldAsDouble(f, idx);
        if (!std::isfinite(t)) d.fail(row, name, "bad time");
        return true;
    }
    const std::string text = trim(OGR_F_GetFieldAsString(f, idx));
    if (text.empty()) return false;
    std::string why;
    if (!parse_time(text, layout, t, why)) d.fail(row, name, "bad time " + quoted(text) + ": " + why);
    return true;
}

// A coordinate field of a feature; false when it is not set.
bool feature_number(const Data& d, OGRFeatureH f, int idx, const std::string& name, long long row, double& v) {
    // Follows the pattern of feature_time: false for a field that is unset or only white space, an
    // exception for one that holds something other than a finite number.
    if (!OGR_F_IsFieldSetAndNotNull(f, idx)) return false;
    const OGRFieldType type = OGR_Fld_GetType(OGR_F_GetFieldDefnRef(f, idx));
    if (type == OFTInteger || type == OFTInteger64 || type == OFTReal) {
        v = OGR_F_GetFieldAsDouble(f, idx);
        if (!std::isfinite(v)) d.fail(row, name, "not a finite number");
        return true;
    }
    const std::string text = trim(OGR_F_GetFieldAsString(f, idx));
    if (text.empty()) return false;
    if (!parse_number(text, v)) d.fail(row, name, "not a number: " + quoted(text));
    return true;
}

// GDAL's messages are kept from the terminal while it reads: a failure is reported as one line.
struct QuietGdal {
    // The quiet handler suppresses the printing, but CPLError still records the last message,
    // which is what gdal_message picks up. The destructor restores the former handler also when an
    // exception leaves read_ogr. A copy would pop it twice, hence the deleted copy operations.
    QuietGdal() { CPLPushErrorHandler(CPLQuietErrorHandler); }
    ~QuietGdal() { CPLPopErrorHandler(); }
    QuietGdal(const QuietGdal&) = delete;
    QuietGdal& operator=(const QuietGdal&) = delete;
};

// Chooses a layer, works out where id, time and position come from, then turns each feature into
// samples: one for a point or a row of fields, one per vertex for a measured line string.
void read_ogr(const Options& o, Data& d) {
    GDALAllRegister();
    QuietGdal quiet;
    CPLErrorReset();
    // Declared after quiet, so the dataset is closed while GDAL's messages are still held back.
    // The error state was reset just before, so a failure quotes this open and not an earlier
    // call.
    DatasetPtr ds(GDALOpenEx(o.input.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr));
    if (!ds) throw InputError(o.input + ": not a format untra-prep can read (" +
                              gdal_message("no GDAL/OGR vector driver recognises it") + ")");
    const std::string driver = GDALGetDriverShortName(GDALGetDatasetDriver(ds.get()));
    d.row_word = d.record_word = "feature";
    d.field_word = "field";

    // The layer: the one named, the only one, or for GPX the track points (route points when
    // there are no tracks).
    const int n_layers = GDALDatasetGetLayerCount(ds.get());
    std::vector<std::string> layer_names;
    for (int i = 0; i < n_layers; ++i) layer_names.emplace_back(OGR_L_GetName(GDALDatasetGetLayer(ds.get(), i)));
    OGRLayerH layer = nullptr;
    if (!o.layer.empty()) {
        layer = GDALDatasetGetLayerByName(ds.get(), o.layer.c_str());
        if (!layer) throw InputError(o.input + ": no layer " + quoted(o.layer) + " (layers: " + join(layer_names) + ")");
    } else if (driver == "GPX") {
        layer = GDALDatasetGetLayerByName(ds.get(), "track_points");
        // A track layer that exists but has no features counts as having no tracks. If there are
        // no route points either, the empty track layer stays chosen and prepare reports that
        // there are no samples.
        OGRLayerH routes = GDALDatasetGetLayerByName(ds.get(), "route_points");
        if ((!layer || OGR_L_GetFeatureCount(layer, TRUE) == 0) && routes && OGR_L_GetFeatureCount(routes, TRUE) > 0)
            layer = routes;
    } else if (n_layers == 1) {
        layer = GDALDatasetGetLayer(ds.get(), 0);
    } else if (n_layers == 0) {
        throw InputError(o.input + ": no layers");
    } else {
        throw InputError(o.input + ": " + std::to_string(n_layers) + " layers (" + join(layer_names) +
                         "): choose one with --layer");
    }
    if (!layer) throw InputError(o.input + ": no track points");
    const std::string layer_name = OGR_L_GetName(layer);
    d.what = driver + " layer " + quoted(layer_name);

    OGRFeatureDefnH defn = OGR_L_GetLayerDefn(layer);
    const std::vector<std::string> names = field_names(defn);
    // Looks a field up or stops with the list of those the layer has, so the indices it returns
    // are valid for every feature of this layer.
    auto field = [&](const std::string& name) {
        const int i = OGR_FD_GetFieldIndex(defn, name.c_str());
        if (i < 0)
            throw InputError(o.input + ": layer " + quoted(layer_name) + " has no field " + quoted(name) +
                             " (fields: " + join(names) + ")");
        return i;
    };

    // GPX points: each track segment (or route) is a trajectory, named after its track.
    const bool gpx_tracks = driver == "GPX" && o.id.empty() && OGR_FD_GetFieldIndex(defn, "track_fid") >= 0 &&
                            OGR_FD_GetFieldIndex(defn, "track_seg_id") >= 0;
    const bool gpx_routes = driver == "GPX" && o.id.empty() && !gpx_tracks && OGR_FD_GetFieldIndex(defn, "route_fid") >= 0;
    // Both maps are keyed by the feature id of the track or route, which is what track_fid and
    // route_fid of the points refer to.
    std::unordered_map<long long, std::string> gpx_names;
    std::unordered_map<long long, long long> gpx_segments;  // segments per track
    if (gpx_tracks || gpx_routes) {
        OGRLayerH owners = GDALDatasetGetLayerByName(ds.get(), gpx_tracks ? "tracks" : "routes");
        if (owners) {
            const int name_idx = OGR_FD_GetFieldIndex(OGR_L_GetLayerDefn(owners), "name");
            OGR_L_ResetReading(owners);
            while (FeaturePtr f{OGR_L_GetNextFeature(owners)}) {
                std::string n = name_idx >= 0 && OGR_F_IsFieldSetAndNotNull(f.get(), name_idx)
                                    ? trim(OGR_F_GetFieldAsString(f.get(), name_idx))
                                    : std::string();
                gpx_names[OGR_F_GetFID(f.get())] = n;
                OGRGeometryH g = OGR_F_GetGeometryRef(f.get());
                // A track's geometry is a multi line string with one part per segment. A route is
                // a plain line string, for which the count is 0, so the maximum makes it 1.
                gpx_segments[OGR_F_GetFID(f.get())] = g ? std::max(1, OGR_G_GetGeometryCount(g)) : 1;
            }
        }
    }
    const int gpx_owner_idx = gpx_tracks ? field("track_fid") : gpx_routes ? field("route_fid") : -1;
    const int gpx_seg_idx = gpx_tracks ? field("track_seg_id") : -1;

    const int id_idx = o.id.empty() ? -1 : field(o.id);
    // Named coordinate columns take precedence over the geometry, even when the layer has one.
    const bool from_fields = !o.lon.empty() || !o.x.empty();
    int a_idx = -1, b_idx = -1;
    std::string a_name, b_name;
    if (from_fields) {
        d.geographic = !o.lon.empty();
        a_name = d.geographic ? o.lon : o.x;
        b_name = d.geographic ? o.lat : o.y;
        a_idx = field(a_name);
        b_idx = field(b_name);
        if (d.geographic) d.source_crs = "EPSG:4326";
    } else {
        // Three cases follow: a geographic CRS means the points must be projected, another CRS is
        // only passed on to the .prj file, and a layer without one leaves both texts empty and its
        // coordinates are used as they are.
        OGRSpatialReferenceH srs = OGR_L_GetSpatialRef(layer);
        if (srs && OSRIsGeographic(srs)) {
            d.geographic = true;
            d.source_crs = srs_wkt(srs, "FORMAT=WKT2_2019");
            if (d.source_crs.empty()) d.source_crs = "EPSG:4326";
        } else if (srs) {
            // The ESRI form comes first because .prj files customarily hold it; the GDAL form is
            // the fallback when the export yields nothing.
            d.planar_crs_wkt = srs_wkt(srs, "FORMAT=WKT1_ESRI");
            if (d.planar_crs_wkt.empty()) d.planar_crs_wkt = srs_wkt(srs, "FORMAT=WKT1_GDAL");
            const char* name = OSRGetName(srs);
            d.planar_crs_name = name && *name ? name : "unnamed";
        }
        a_name = b_name = "geometry";
    }
    // The time field is looked up when a point needs it: line strings carry their times as M.
    int t_idx = -2;
    auto time_field = [&]() {
        if (t_idx == -2) t_idx = field(o.time);
        return t_idx;
    };
    // With coordinates in fields each feature needs the time, so a wrong name is reported before
    // any feature is read.
    if (from_fields) time_field();

    OGR_L_ResetReading(layer);
    // Clears what the lookups above may have left, because the check after the loop takes a
    // recorded failure as a sign that reading broke off.
    CPLErrorReset();
    while (FeaturePtr fp{OGR_L_GetNextFeature(layer)}) {
        OGRFeatureH f = fp.get();
        const long long fid = OGR_F_GetFID(f);
        ++d.records;

        std::string key, id;
        if (gpx_owner_idx >= 0) {
            const long long owner = OGR_F_GetFieldAsInteger64(f, gpx_owner_idx);
            const long long seg = gpx_seg_idx >= 0 ? OGR_F_GetFieldAsInteger64(f, gpx_seg_idx) : 0;
            auto it = gpx_names.find(owner);
            // An unnamed track with feature id 0 becomes "track1". If it has several segments, the
            // one numbered 1 becomes "track1_seg2", so the pieces stay distinct in the output; a
            // single segment gets no suffix.
            id = it != gpx_names.end() && !it->second.empty() ? it->second
                                                             : (gpx_tracks ? "track" : "route") + std::to_string(owner + 1);
            auto segs = gpx_segments.find(owner);
            if (gpx_tracks && segs != gpx_segments.end() && segs->second > 1) id += "_seg" + std::to_string(seg + 1);
            // The key is built from the numbers and not from the name, so two tracks that share a
            // name are not merged, nor are two segments of one track.
            key = std::string("\x01") + std::to_string(owner) + "/" + std::to_string(seg);
        } else if (id_idx >= 0) {
            id = OGR_F_IsFieldSetAndNotNull(f, id_idx) ? trim(OGR_F_GetFieldAsString(f, id_idx)) : std::string();
            if (id.empty()) {
                ++d.empty;
                continue;
            }
            key = id;
        }

        if (from_fields) {
            Sample s{0, 0, 0, fid};
            // The tests run left to right and stop at the first unset field, so a feature that
            // lacks a time is skipped before its coordinates are looked at.
            const bool ok = feature_time(d, f, time_field(), o.time, o.time_format, fid, s.t) &&
                            feature_number(d, f, a_idx, a_name, fid, s.a) && feature_number(d, f, b_idx, b_name, fid, s.b);
            if (!ok) {
                ++d.empty;
                continue;
            }
            if (d.geographic) check_latitude(d, fid, b_name, s.b);
            // Without an id field all features belong to one track named after the layer.
            if (key.empty()) key = id = layer_name;
            d.track(key, token_id(id)).samples.push_back(s);
            continue;
        }

        OGRGeometryH g = OGR_F_GetGeometryRef(f);
        if (!g || OGR_G_IsEmpty(g)) {
            ++d.empty;
            continue;
        }
        // Flattening drops the Z and M variants of the type, so a point with height is handled as
        // a point.
        const OGRwkbGeometryType type = wkbFlatten(OGR_G_GetGeometryType(g));
        if (type == wkbPoint) {
            Sample s{0, OGR_G_GetX(g, 0), OGR_G_GetY(g, 0), fid};
            if (!feature_time(d, f, time_field(), o.time, o.time_format, fid, s.t)) {
                ++d.empty;
                continue;
            }
            if (!std::isfinite(s.a) || !std::isfinite(s.b)) d.fail(fid, "geometry", "a coordinate is not a finite number");
            if (d.geographic) check_latitude(d, fid, "geometry", s.b);
            if (key.empty()) key = id = layer_name;
            d.track(key, token_id(id)).samples.push_back(s);
        } else if (type == wkbLineString || type == wkbMultiLineString) {
            // The measure is the only source of time for a line's vertices; without it they could
            // not be ordered or written.
            if (!OGR_G_IsMeasured(g)) d.fail(fid, "geometry", "a line string without measures (M = time)");
            if (key.empty()) {
                // Without an id each line is a track of its own, named after the layer and its
                // feature id, such as "ships_5". The leading control character keeps the key apart
                // from the bare layer name, which is the key of points without an id.
                key = std::string("\x02") + std::to_string(fid);
                id = layer_name + "_" + std::to_string(fid);
            }
            // The reference stays valid through the loops below because they add samples but no
            // tracks. Features with the same id, and the parts of a multi line string, all add to
            // one track.
            Track& tr = d.track(key, token_id(id));
            const int parts = type == wkbLineString ? 1 : OGR_G_GetGeometryCount(g);
            for (int k = 0; k < parts; ++k) {
                OGRGeometryH line = type == wkbLineString ? g : OGR_G_GetGeometryRef(g, k);
                for (int i = 0; i < OGR_G_GetPointCount(line); ++i) {
                    double x = 0, y = 0, z = 0, m = 0;
                    OGR_G_GetPointZM(line, i, &x, &y, &z, &m);
                    if (!std::isfinite(x) || !std::isfinite(y)) d.fail(fid, "geometry", "a coordinate is not a finite number");
                    if (!std::isfinite(m)) d.fail(fid, "geometry", "a measure (time) is not a finite number");
                    if (d.geographic) check_latitude(d, fid, "geometry", y);
                    tr.samples.push_back(Sample{m, x, y, fid});
                }
            }
        } else {
            d.fail(fid, "geometry",
                   std::string("a ") + OGRGeometryTypeToName(type) + " is neither a point nor a line string with measures");
        }
    }
    // OGR_L_GetNextFeature returns null both at the end of the layer and on an error, so only the
    // recorded error type shows that the data is incomplete.
    if (CPLGetLastErrorType() >= CE_Failure)
        throw InputError(o.input + ": reading failed after " + d.row_word + " " + std::to_string(d.records) + " (" +
                         gdal_message("GDAL error") + ")");
}

// ---------------------------------------------------------------------------------------------
// Coordinate reference systems

// PROJ's messages are not printed: failures reach the user as one line of this program's.
struct ProjContext {
    // Created by the member initialiser, so the context exists when the constructor body sets its
    // log level. PROJ objects made with it must be destroyed before it.
    PJ_CONTEXT* ctx = proj_context_create();
    ProjContext() { proj_log_level(ctx, PJ_LOG_NONE); }
    ~ProjContext() { proj_context_destroy(ctx); }
    ProjContext(const ProjContext&) = delete;
    ProjContext& operator=(const ProjContext&) = delete;
};
struct PjDeleter {
    void operator()(PJ* p) const { proj_destroy(p); }
};
using PjPtr = std::unique_ptr<PJ, PjDeleter>;

// A CRS from "EPSG:32650", WKT or a PROJ string ("+proj=utm +zone=50 +datum=WGS84").
PjPtr make_crs(PJ_CONTEXT* ctx, const std::string& text) {
    std::string t = trim(text);
    // PROJ reads a bare "+proj=..." string as a coordinate operation; "+type=crs" makes it a CRS.
    // Names such as EPSG:32650 and WKT are passed on unchanged.
    if ((t.rfind("+", 0) == 0 || t.rfind("proj=", 0) == 0) && t.find("type=crs") == std::string::npos) t += " +type=crs";
    PjPtr crs(proj_create(ctx, t.c_str()));
    // proj_create also accepts things that are not a CRS, such as a pipeline or an ellipsoid. They
    // are turned into null, the same answer as for text PROJ cannot read.
    if (crs && !proj_is_crs(crs.get())) crs.reset();
    return crs;
}

// Looks through the wrappers: a bound CRS carries a datum shift around another CRS, and a compound
// one pairs a horizontal CRS, at index 0, with a vertical one. The inner CRS decides, and the
// recursion handles a bound CRS inside a compound one.
bool is_projected(PJ_CONTEXT* ctx, PJ* crs) {
    PJ_TYPE type = proj_get_type(crs);
    if (type == PJ_TYPE_BOUND_CRS) {
        PjPtr base(proj_get_source_crs(ctx, crs));
        return base && is_projected(ctx, base.get());
    }
    if (type == PJ_TYPE_COMPOUND_CRS) {
        PjPtr horizontal(proj_crs_get_sub_crs(ctx, crs, 0));
        return horizontal && is_projected(ctx, horizontal.get());
    }
    return type == PJ_TYPE_PROJECTED_CRS;
}

// The WKT of the .prj: ESRI's flavour where it can express the CRS, else WKT1 or WKT2.
std::string prj_text(PJ_CONTEXT* ctx, PJ* crs) {
    for (PJ_WKT_TYPE type : {PJ_WKT1_ESRI, PJ_WKT1_GDAL, PJ_WKT2_2019}) {
        const char* opts[] = {"MULTILINE=NO", nullptr};
        // PROJ owns the returned text and may replace it on a later call for the same object, so
        // it is copied into the result at once. Null means that this flavour cannot express the
        // CRS and the next is tried; if none can, the empty result means no .prj is written.
        const char* wkt = proj_as_wkt(ctx, crs, type, opts);
        if (wkt && *wkt) return wkt;
    }
    return "";
}

// ---------------------------------------------------------------------------------------------
// Output

// Writes `text` to a new temporary file beside `path`; returns its name.
std::string write_temporary(const std::string& path, const std::string& text) {
    // The temporary file sits in the same directory as the target, because rename cannot move a
    // file to another file system.
    std::string tmpl = path + ".tmpXXXXXX";
    // mkstemp replaces the six X characters in place, so it needs a writable buffer with a
    // terminating zero.
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) throw InputError(path + ": cannot write the file: " + std::strerror(errno));
    // mkstemp creates the file readable by its owner alone. The process mask can only be read by
    // setting it, so it is set to 0 and put back at once. With a mask of 022 the file then gets
    // mode 0644, as a normally created file would.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    size_t done = 0;
    int err = 0;
    // write may take only part of the data, so the loop goes on from what was accepted, and a call
    // interrupted by a signal is repeated.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        done += size_t(n);
    }
    // Some file systems report a failed write only on close, so its result counts too, but an
    // earlier error is kept because it names the first cause.
    if (::close(fd) != 0 && !err) err = errno;
    if (err) {
        ::unlink(name.data());
        throw InputError(path + ": cannot write the file: " + std::strerror(err));
    }
    return name.data();
}

// Renames the temporary file into place (removing it when that fails).
void rename_into_place(const std::string& temporary, const std::string& path) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first because unlink may change errno.
        const int err = errno;
        ::unlink(temporary.c_str());
        throw InputError(path + ": cannot write the file: " + std::strerror(err));
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void check_options(const Options& o) {
    if (o.input.empty()) throw UsageError("no input file given");
    if (o.output.empty()) throw UsageError("no output file given (-o OUTPUT)");
    // The two negations turn each name into a bool, so the test is true when exactly one of the
    // pair is given.
    if (!o.x.empty() != !o.y.empty()) throw UsageError("--x and --y go together");
    if (!o.lon.empty() != !o.lat.empty()) throw UsageError("--lon and --lat go together");
    if (!o.x.empty() && !o.lon.empty()) throw UsageError("give either --x/--y or --lon/--lat, not both");
    if (o.time.empty()) throw UsageError("--time needs a column name");
    // Written as the negation of a valid value so that NaN is refused as well: it fails the
    // comparison with 0.
    if (o.has_split_gap && !(o.split_gap > 0 && std::isfinite(o.split_gap)))
        throw UsageError("--split-gap must be a positive number of seconds");
    if (o.min_samples < 1) throw UsageError("--min-samples must be at least 1");
    if (o.has_time_span && !(o.time_span > 0 && std::isfinite(o.time_span)))
        throw UsageError("--time-span must be a positive number");
}

// Returns the report text and leaves printing to the caller. Until the output section no file is
// touched, so an error in reading, cleaning or projecting leaves earlier results as they were.
std::string prepare(const Options& o) {
    check_options(o);
    // Declared before every PROJ object in this function, so it is destroyed after them.
    ProjContext proj;
    PjPtr given_crs;
    if (!o.crs.empty()) {
        given_crs = make_crs(proj.ctx, o.crs);
        if (!given_crs) throw UsageError("--crs " + quoted(o.crs) + " is not a coordinate reference system PROJ knows");
        // With --x/--y the CRS is only a label for coordinates that are already planar, so its
        // kind is not checked. In the other cases longitude and latitude may have to be projected
        // into it. The check comes before reading, so a wrong --crs is reported without waiting
        // for a large input.
        if (o.x.empty() && !is_projected(proj.ctx, given_crs.get())) {
            const char* name = proj_get_name(given_crs.get());
            throw UsageError("--crs " + quoted(o.crs) + " (read by PROJ as " + quoted(name ? name : "?") +
                             ") is not a projected CRS: longitude and latitude need one in metres");
        }
    }

    // Read.
    Data d;
    d.file = o.input;
    struct stat st;
    // Gives a missing or unreachable file the system's own reason, where GDAL would only say that
    // it does not recognise the source.
    if (::stat(o.input.c_str(), &st) != 0)
        throw InputError(o.input + ": cannot open the file: " + std::strerror(errno));
    const std::string ext = extension(o.input);
    const bool text = ext == "csv" || ext == "tsv" || ext == "tab" || ext == "txt";
    if (text)
        read_delimited(o, d);
    else
        read_ogr(o, d);

    long long read_samples = 0;
    for (const Track& t : d.tracks) read_samples += (long long)t.samples.size();
    if (read_samples == 0) {
        // Readers skip a record only for an empty field, so when there were records but no
        // samples, the number of skipped ones explains it.
        std::string why = d.records == 0 ? std::string(text ? "a header line and no rows" : "no features")
                                         : plural(d.empty, d.record_word.c_str(), (d.record_word + "s").c_str()) + " with an empty field";
        throw InputError(o.input + ": no samples (" + why + ")");
    }

    // Clean and split.
    long long duplicates = 0, same_time = 0, pieces = 0, short_trips = 0, short_samples = 0;
    struct Trip {
        std::string id;
        std::vector<Sample> samples;
    };
    std::vector<Trip> trips;
    for (Track& tr : d.tracks) {
        // Stable, so samples with equal times keep their reading order and the one kept below is
        // the first that was read.
        std::stable_sort(tr.samples.begin(), tr.samples.end(), [](const Sample& p, const Sample& q) { return p.t < q.t; });
        std::vector<Sample> kept;
        kept.reserve(tr.samples.size());
        for (const Sample& s : tr.samples) {
            // Comparing with the last kept sample is enough because equal times are adjacent after
            // sorting. Three samples at time 5, at positions P, P and Q, leave the first and add
            // one to duplicates and one to same_time. The kept times are strictly increasing,
            // which the rescaling further down relies on.
            if (!kept.empty() && kept.back().t == s.t) {
                if (kept.back().a == s.a && kept.back().b == s.b)
                    ++duplicates;
                else
                    ++same_time;
                continue;
            }
            kept.push_back(s);
        }
        // Starts with one empty part so that parts.back() is valid for the first sample.
        std::vector<std::vector<Sample>> parts(1);
        for (const Sample& s : kept) {
            // Only a gap larger than the limit splits. With a limit of 60, the times 0, 60, 130
            // give the parts {0, 60} and {130}.
            if (o.has_split_gap && !parts.back().empty() && s.t - parts.back().back().t > o.split_gap) parts.emplace_back();
            parts.back().push_back(s);
        }
        pieces += (long long)parts.size();
        for (size_t k = 0; k < parts.size(); ++k) {
            if ((long long)parts[k].size() < o.min_samples) {
                ++short_trips;
                short_samples += (long long)parts[k].size();
                continue;
            }
            std::string id = tr.id;
            // Pieces are numbered before the short ones are left out: if the second of three is
            // too short, the trips are called _1 and _3. A track that was not split keeps its
            // plain id.
            if (parts.size() > 1) id += "_" + std::to_string(k + 1);
            trips.push_back(Trip{id, std::move(parts[k])});
        }
    }
    if (trips.empty())
        throw InputError(o.input + ": no trip has " + std::to_string(o.min_samples) +
                         " samples or more (--min-samples); nothing written");

    // Project.
    std::string crs_label, prj;
    if (d.geographic) {
        if (given_crs) {
            crs_label = o.crs;
        } else {
            double sum_lon = 0, sum_lat = 0;
            long long n = 0;
            for (const Trip& t : trips)
                for (const Sample& s : t.samples) {
                    sum_lon += s.a;
                    sum_lat += s.b;
                    ++n;
                }
            // The same text goes to PROJ and into the report, so the rounded centre that the user
            // reads is exactly the one used.
            crs_label = "+proj=aeqd +lat_0=" + fixed6(sum_lat / double(n)) + " +lon_0=" + fixed6(sum_lon / double(n)) +
                        " +datum=WGS84 +units=m +no_defs";
            given_crs = make_crs(proj.ctx, crs_label);
            if (!given_crs) throw InputError("PROJ cannot make the CRS " + crs_label);
        }
        PjPtr source = make_crs(proj.ctx, d.source_crs);
        if (!source) throw InputError(o.input + ": PROJ cannot read the CRS of the data");
        PjPtr op(proj_create_crs_to_crs_from_pj(proj.ctx, source.get(), given_crs.get(), nullptr, nullptr));
        if (!op) throw InputError(o.input + ": PROJ finds no way from longitude/latitude to " + crs_label);
        // EPSG:4326 defines latitude as its first axis. Normalising makes the operation take
        // longitude, latitude and return easting, northing, which is the order of a and b here;
        // without it the two would be swapped.
        PjPtr norm(proj_normalize_for_visualization(proj.ctx, op.get()));
        if (!norm) throw InputError(o.input + ": PROJ cannot set the axis order for " + crs_label);
        for (Trip& t : trips)
            for (Sample& s : t.samples) {
                PJ_COORD c = proj_coord(s.a, s.b, 0, 0);
                PJ_COORD r = proj_trans(norm.get(), PJ_FWD, c);
                // PROJ marks a point it cannot transform with infinite coordinates. The test comes
                // before s.a and s.b are overwritten, so the message can still show the original
                // position and its row.
                if (!std::isfinite(r.xy.x) || !std::isfinite(r.xy.y))
                    d.fail(s.row, "", "cannot project longitude " + shortest(s.a) + ", latitude " + shortest(s.b) +
                                          " to " + crs_label);
                s.a = r.xy.x;
                s.b = r.xy.y;
            }
        prj = prj_text(proj.ctx, given_crs.get());
    } else if (given_crs) {
        // Planar coordinates are never transformed: --crs only names the system they are in, and
        // it takes precedence over the CRS of the layer.
        crs_label = o.crs;
        prj = prj_text(proj.ctx, given_crs.get());
    } else if (!d.planar_crs_wkt.empty()) {
        crs_label = "the layer's CRS, " + d.planar_crs_name;
        prj = d.planar_crs_wkt;
    }

    // Rescale and write.
    std::string out;
    long long written = 0;
    for (Trip& t : trips) {
        // The samples are sorted, so these are the earliest and latest times. A trip has at least
        // one sample because check_options refuses a --min-samples below 1.
        const double t0 = t.samples.front().t, t1 = t.samples.back().t;
        out += t.id;
        out += ' ';
        out += std::to_string(t.samples.size());
        for (const Sample& s : t.samples) {
            double time = s.t;
            // Maps the trip's own duration onto the span: with a span of 100 the times 10, 15, 30
            // become 0, 25, 100. A single sample would divide zero by zero, so it gets time 0.
            if (o.has_time_span) time = t.samples.size() < 2 ? 0.0 : o.time_span * ((s.t - t0) / (t1 - t0));
            out += ' ';
            out += fixed6(time);
            out += ' ';
            out += fixed6(s.a);
            out += ' ';
            out += fixed6(s.b);
        }
        out += '\n';
        written += (long long)t.samples.size();
    }
    // Both files are written under temporary names first, so that a failure leaves neither half-written.
    const std::string prj_path = o.output + ".prj";
    // If this throws, no existing output has been changed yet, and write_temporary has removed its
    // own file.
    const std::string out_tmp = write_temporary(o.output, out);
    if (!prj.empty()) {
        std::string prj_tmp;
        // From here on the finished data file exists under its temporary name, so each failure
        // with the .prj has to remove it before passing the exception on.
        try {
            prj_tmp = write_temporary(prj_path, prj + "\n");
        } catch (...) {
            ::unlink(out_tmp.c_str());
            throw;
        }
        try {
            rename_into_place(prj_tmp, prj_path);
        } catch (...) {
            ::unlink(out_tmp.c_str());
            throw;
        }
    } else {
        ::unlink(prj_path.c_str());  // an older one would name a CRS these coordinates are not in
    }
    rename_into_place(out_tmp, o.output);

    // Report.
    const std::string rows = d.record_word + "s";
    std::string r;
    // The sample count here is taken before cleaning. Subtracting the duplicates, the samples at a
    // repeated time and those in short trips gives the number written, so the lines of the report
    // add up.
    r += "read " + o.input + " (" + d.what + "): " + plural(d.records, d.record_word.c_str(), rows.c_str()) + ", " +
         std::to_string(read_samples) + " samples, " + plural((long long)d.tracks.size(), "trajectory", "trajectories") + "\n";
    r += "skipped " + plural(d.empty, d.record_word.c_str(), rows.c_str()) + " with an empty field\n";
    r += "dropped " + plural(duplicates, "exact duplicate", "exact duplicates") + " (same time and position) and " +
         plural(same_time, "sample", "samples") + " at the time of an earlier sample with another position (the first kept)\n";
    if (o.has_split_gap)
        r += "split at gaps over " + shortest(o.split_gap) + " s: " +
             plural((long long)d.tracks.size(), "trajectory", "trajectories") + " into " + plural(pieces, "trip", "trips") + "\n";
    r += "dropped " + plural(short_trips, "trip", "trips") + " of fewer than " + std::to_string(o.min_samples) + " samples (" +
         plural(short_samples, "sample", "samples") + ")\n";
    if (d.geographic)
        r += "projected longitude/latitude to " + crs_label + "\n";
    else
        r += "coordinates used as they are\n";
    r += "wrote " + o.output + ": " + plural((long long)trips.size(), "trip", "trips") + ", " + std::to_string(written) +
         " samples" + (o.has_time_span ? ", times rescaled to [0, " + shortest(o.time_span) + "] per trip" : std::string()) + "\n";
    if (!prj.empty())
        r += "wrote " + prj_path + ": the CRS (" + crs_label + ")\n";
    else
        r += "no CRS known (give --crs to name it): no " + prj_path + " written\n";
    return r;
}

}  // namespace untra_prep
